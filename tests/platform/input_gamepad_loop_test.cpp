// Pad events that the window event loop pulls off SDL's queue reach the frame step's gamepad poll, in order.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "platform/gamepad.h"
#include "platform/window/event_loop_impl.h"
#include "src/main/gamepad.h"
#include "src/main/input.h"

namespace ulvena {
namespace {

// Only AboutToWait wakes count as turns. Turn 1 attaches the pad, turn 2 polls the connection and
// then presses and releases, and every later turn polls once more and exits.
TEST(GamepadLoop, EventsHeldByTheLoopReachThePoll) {
  std::string error;
  auto loop = platform::create_event_loop(error);
  ASSERT_TRUE(loop) << error;
  InputState input;
  input.bindings = default_bindings();
  // Given the loop, the gamepad input polls the pad events that the loop holds.
  start_gamepads(input, loop.get());
  ASSERT_TRUE(input.gamepads);

  std::optional<platform::VirtualPad> pad;
  int turn = 0;
  size_t held_before_first_poll = 0, held_before_second_poll = 0;
  bool pressed = false, released = false, jumped = false;
  platform::run_event_loop(*loop, [&](platform::EventLoop& l, const platform::LoopEvent& e) {
    if (e.kind != platform::LoopEvent::Kind::AboutToWait) return;
    switch (++turn) {
      // When attaching fails, pad stays empty and error holds the reason, which the assertion
      // after the loop reports.
      case 1: pad = platform::attach_virtual_pad("Ulvena Loop Pad", 0x1209, 0x0003, error); break;
      case 2:
        // The attach must have left at least one event held for this poll.
        held_before_first_poll = l.pads->events.size();
        poll_gamepads(input);
        // Down and up before the next frame step: the loop holds both for the poll.
        if (pad) {
          platform::set_virtual_pad_button(*pad, 0, true);
          platform::set_virtual_pad_button(*pad, 0, false);
        }
        break;
      default:
        held_before_second_poll = l.pads->events.size();
        poll_gamepads(input);
        if (!input.pads.empty()) {
          pressed = has_button(input.pads[0].just_pressed, GameButton::South);
          released = has_button(input.pads[0].just_released, GameButton::South);
        }
        jumped = action_pressed(input, Action::Jump);
        // A poll takes every held event, so the queue is empty afterwards.
        EXPECT_TRUE(l.pads->events.empty());
        platform::exit_loop(l);
        break;
    }
  });
  ASSERT_TRUE(pad) << error;
  EXPECT_GT(held_before_first_poll, 0u);
  EXPECT_GT(held_before_second_poll, 0u);
  ASSERT_EQ(input.pads.size(), 1u);
  EXPECT_EQ(input.pads[0].id, pad->id);
  EXPECT_TRUE(pressed);
  EXPECT_TRUE(released);
  EXPECT_TRUE(jumped);
  platform::detach_virtual_pad(*pad);
  // The pad is detached before the gamepad input is reset.
  input.gamepads.reset();
}

}  // namespace
}  // namespace ulvena
