// Input actions: key edges, the evaluation of the default bindings, and gamepads through SDL's virtual pads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <deque>
#include <string>

#include "platform/gamepad.h"
#include "src/main/gamepad.h"
#include "src/main/input.h"

namespace ulvena {
namespace {

using K = KeyCode;

// Default bindings with no gamepad service started, so only the key bindings can add to the
// result.
InputState keyboard_only() {
  InputState input;
  input.bindings = default_bindings();
  return input;
}

// A fresh `FrameInput` makes sure no flag left from an earlier step leaks into the result.
FrameInput evaluate(const InputState& input) {
  FrameInput frame;
  evaluate_actions(input, frame);
  return frame;
}

// One frame step as the shell runs it around the mode update.
void finish_step(InputState& input, FrameInput& frame) {
  // Both resets are needed. Without them, a press seen in this step would fire again in the next,
  // as the zero expected after the second evaluation shows.
  clear_frame_flags(frame);
  end_input_frame(input);
}

// A press edge is recorded only for a key that was not already held. A release is recorded only
// for a key that was held.
TEST(InputKeys, EdgesIgnoreAutoRepeatAndUnseenReleases) {
  InputState input;
  set_key(input, K::Space, true);
  set_key(input, K::Space, true);  // auto-repeat
  EXPECT_EQ(input.held_keys, KeySet{K::Space});
  EXPECT_EQ(input.pressed_keys, KeySet{K::Space});
  // Ending the frame clears the edge sets but not the held set. A repeated down for Space then
  // adds no new edge.
  end_input_frame(input);
  set_key(input, K::Space, true);  // still held: no new edge
  EXPECT_TRUE(input.pressed_keys.empty());

  set_key(input, K::KeyQ, false);  // pressed before the window had focus
  EXPECT_TRUE(input.released_keys.empty());
  set_key(input, K::Space, false);
  EXPECT_TRUE(input.held_keys.empty());
  EXPECT_EQ(input.released_keys, KeySet{K::Space});
  end_input_frame(input);
  EXPECT_TRUE(input.released_keys.empty());
}

// The press edge outlives the release in the same step, so jump fires. Movement reads only held
// keys, and W is already up, so it stays zero.
TEST(InputKeys, PressAndReleaseBetweenStepsFiresOnceAndNeverMoves) {
  InputState input = keyboard_only();
  FrameInput frame;
  set_key(input, K::Space, true);
  set_key(input, K::Space, false);
  set_key(input, K::KeyW, true);
  set_key(input, K::KeyW, false);
  evaluate_actions(input, frame);
  EXPECT_EQ(frame.jump_pressed, 1);
  EXPECT_EQ(frame.movement, (std::array<float, 2>{0.0f, 0.0f}));
  finish_step(input, frame);
  evaluate_actions(input, frame);
  EXPECT_EQ(frame.jump_pressed, 0);

  // Held across many steps: one firing, while the movement lasts.
  set_key(input, K::KeyJ, true);
  set_key(input, K::KeyS, true);
  // Each repeated down for J finds J held and adds no edge, so attack fires once in ten steps
  // while held S keeps the movement at (0, −1).
  int fired = 0;
  for (int step = 0; step < 10; ++step) {
    evaluate_actions(input, frame);
    fired += frame.attack_pressed;
    EXPECT_EQ(frame.movement, (std::array<float, 2>{0.0f, -1.0f}));
    set_key(input, K::KeyJ, true);  // auto-repeat between steps
    finish_step(input, frame);
  }
  EXPECT_EQ(fired, 1);
}

TEST(InputKeys, MovementFromKeys) {
  struct Case {
    std::vector<KeyCode> keys;
    float x, y;
  };
  const float d = 0.70710677f;
  // Opposite keys cancel, and a sum longer than 1 is cut to unit length. W plus the up arrow gives
  // (0, 2) and ends as (0, 1). The value d is 1/√2.
  const Case cases[] = {
      {{K::KeyW, K::KeyD}, d, d},
      {{K::KeyW, K::KeyD, K::ArrowUp, K::ArrowRight}, d, d},
      {{K::KeyS}, 0.0f, -1.0f},
      {{K::KeyW, K::ArrowUp}, 0.0f, 1.0f},
      {{K::KeyA, K::KeyD}, 0.0f, 0.0f},
      {{K::ArrowLeft, K::ArrowDown}, -d, -d},
      {{K::KeyA, K::ArrowUp}, -d, d},
      // Each binding is cut to unit length before the sum: W+D gives (0.707, 0.707), not (1, 1), so adding
      // the left arrow leaves (-0.293, 0.707) rather than (0, 1).
      {{K::KeyW, K::KeyD, K::ArrowLeft}, -0.29289323f, d},
  };
  for (const Case& c : cases) {
    InputState input = keyboard_only();
    for (KeyCode k : c.keys) set_key(input, k, true);
    FrameInput frame = evaluate(input);
    // The streamed key count tells which case failed.
    EXPECT_NEAR(frame.movement[0], c.x, 1e-6) << c.keys.size();
    EXPECT_NEAR(frame.movement[1], c.y, 1e-6) << c.keys.size();
  }
}

TEST(InputKeys, CameraAxesAndFlags) {
  InputState input = keyboard_only();
  set_key(input, K::KeyQ, true);
  set_key(input, K::KeyE, true);
  set_key(input, K::BracketRight, true);
  FrameInput frame = evaluate(input);
  // Q and E cancel, so the turn is 0 while the zoom key still reads 1.
  EXPECT_EQ(frame.camera_turn, 0.0f);
  EXPECT_EQ(frame.camera_zoom, 1.0f);

  // Every digital key reaches its own flag, and nothing else.
  struct Case {
    // A pointer to a member lets each case name the one flag it expects.
    KeyCode key;
    uint8_t FrameInput::*flag;
  };
  const Case cases[] = {
      {K::Space, &FrameInput::jump_pressed},           {K::ShiftLeft, &FrameInput::dodge_pressed},
      {K::KeyJ, &FrameInput::attack_pressed},          {K::KeyX, &FrameInput::attack_pressed},
      {K::KeyK, &FrameInput::shoot_pressed},           {K::KeyL, &FrameInput::shield_pressed},
      {K::Tab, &FrameInput::switch_character_pressed}, {K::KeyV, &FrameInput::camera_preset_pressed},
      {K::Escape, &FrameInput::pause_pressed},
  };
  for (const Case& c : cases) {
    InputState keys = keyboard_only();
    set_key(keys, c.key, true);
    FrameInput f = evaluate(keys);
    EXPECT_EQ(f.*c.flag, 1) << static_cast<int>(c.key);
    // Summing all twelve flags to exactly 1 proves no key sets a second action. For example,
    // Escape sets pause but not `menu_back`, and J and X each give only attack.
    int set = f.jump_pressed + f.dodge_pressed + f.attack_pressed + f.shoot_pressed + f.shield_pressed +
              f.switch_character_pressed + f.camera_preset_pressed + f.pause_pressed + f.menu_up_pressed +
              f.menu_down_pressed + f.menu_confirm_pressed + f.menu_back_pressed;
    EXPECT_EQ(set, 1) << static_cast<int>(c.key);
  }
}

TEST(InputKeys, FlagsSetByWindowEventsSurviveTheEvaluation) {
  // Flags already set before evaluation, such as a mouse click or wheel turn, are kept by it, and
  // only `finish_step` clears them.
  InputState input = keyboard_only();
  FrameInput frame;
  frame.attack_pressed = 1;  // the left mouse button
  frame.wheel_delta = 2.0f;
  evaluate_actions(input, frame);
  EXPECT_EQ(frame.attack_pressed, 1);
  EXPECT_EQ(frame.wheel_delta, 2.0f);
  finish_step(input, frame);
  EXPECT_EQ(frame.attack_pressed, 0);
  EXPECT_EQ(frame.wheel_delta, 0.0f);
}

TEST(InputKeys, PadBindingsWithoutAServiceContributeNothing) {
  InputState input = keyboard_only();
  input.pads.push_back(PadState{});  // a slot, but no service behind it
  add_button(input.pads[0].just_pressed, GameButton::South);
  FrameInput frame = evaluate(input);
  EXPECT_EQ(frame.movement, (std::array<float, 2>{0.0f, 0.0f}));
  EXPECT_EQ(frame.camera_turn, 0.0f);
  // A slot with no service behind it reads 0, and so does slot 5, which does not exist at all.
  EXPECT_EQ(button_axis(input, 0, GameButton::DPadDown, GameButton::DPadUp), 0.0f);
  EXPECT_EQ(button_axis(input, 5, GameButton::DPadDown, GameButton::DPadUp), 0.0f);
  EXPECT_FALSE(action_pressed(input, Action::MenuUp));
  EXPECT_FALSE(action_pressed(input, Action::Move));  // not a digital action: no list
}

TEST(InputKeys, ClampUnitLength) {
  // A vector no longer than 1 passes through unchanged: (0.3, 0.4) has length 0.5. A longer one is
  // scaled to length 1, so (3, −4), of length 5, becomes (0.6, −0.8).
  EXPECT_EQ(clamp_unit_length({0.3f, 0.4f}), (std::array<float, 2>{0.3f, 0.4f}));
  EXPECT_EQ(clamp_unit_length({0.0f, 2.0f}), (std::array<float, 2>{0.0f, 1.0f}));
  auto v = clamp_unit_length({3.0f, -4.0f});
  EXPECT_FLOAT_EQ(v[0], 0.6f);
  EXPECT_FLOAT_EQ(v[1], -0.8f);
}

TEST(InputKeys, DefaultBindingsFollowTheTable) {
  InputBindings b = default_bindings();
  // Move is the only two-axis action. Its first binding lists W, S, A, D, and its third reads the
  // stick.
  ASSERT_EQ(b.axes_2d.size(), 1u);
  const auto& move = b.axes_2d.at(Action::Move);
  ASSERT_EQ(move.size(), 3u);
  EXPECT_EQ(move[0].keys, (std::array<KeyCode, 4>{K::KeyW, K::KeyS, K::KeyA, K::KeyD}));
  EXPECT_EQ(move[2].kind, binding_kind::Stick);
  EXPECT_EQ(b.axes.at(Action::CameraZoom)[1].axis, PadAxis::RightY);
  EXPECT_EQ(b.digital.at(Action::Attack).size(), 3u);
  EXPECT_EQ(b.digital.at(Action::MenuConfirm).size(), 1u);
  EXPECT_EQ(b.digital.at(Action::MenuConfirm)[0].buttons[0], GameButton::South);
  EXPECT_EQ(b.digital.at(Action::Pause)[1].buttons[0], GameButton::Start);
  // There are twelve digital actions, the same twelve flags summed in the flag test.
  EXPECT_EQ(b.digital.size(), 12u);
}

// Gamepads: SDL's virtual joysticks stand in for real pads. Raw buttons and axes follow the virtual pad's
// layout (see platform/gamepad.h); pads of kRemappedProduct get their mapping from SDL_GAMECONTROLLERCONFIG.
constexpr uint16_t kVendor = 0x1209, kProduct = 0x0001, kRemappedProduct = 0x0002;
// The enumerator values are the virtual pad's raw button indices. `RawDPadUp` is 11 and
// `RawDPadDown` is 12, matching `dpup:b11` and `dpdown:b12` in the mapping below.
enum Raw {
  RawA,
  RawB,
  RawX,
  RawY,
  RawBack,
  RawGuide,
  RawStart,
  RawLeftStick,
  RawRightStick,
  RawLeftShoulder,
  RawRightShoulder,
  RawDPadUp,
  RawDPadDown,
  RawDPadLeft,
  RawDPadRight
};
// `stick()` addresses a stick's y axis as its x axis plus 1, so each y must directly follow its x.
enum RawAxis { RawLeftX, RawLeftY, RawRightX, RawRightY, RawLeftTrigger, RawRightTrigger };

class Gamepads : public ::testing::Test {
 protected:
  void SetUp() override {
    // Face buttons turned around (a on raw 3 and so on), no triggers: proves the variable is read.
    std::string mapping = platform::virtual_pad_guid(kVendor, kRemappedProduct) +
                          ",Remapped Pad,a:b3,b:b2,x:b1,y:b0,back:b4,guide:b5,start:b6,dpup:b11,dpdown:b12,"
                          "leftx:a0,lefty:a1,rightx:a2,righty:a3,platform:Linux,";
    // The variable is set before `start_gamepads` initializes SDL's controller support, so the
    // mapping is in place when the pad is opened.
    setenv("SDL_GAMECONTROLLERCONFIG", mapping.c_str(), 1);
    input.bindings = default_bindings();
    start_gamepads(input, nullptr);
    // A failed assertion in `SetUp` stops the test before it runs against a missing service.
    ASSERT_TRUE(input.gamepads) << "the gamepad service did not start";
  }
  void TearDown() override {
    // Pads are detached while the service still exists, and only then is it released.
    for (platform::VirtualPad& pad : attached) platform::detach_virtual_pad(pad);
    input.gamepads.reset();
    unsetenv("SDL_GAMECONTROLLERCONFIG");
  }
  // `attached` is a deque, so pushing another pad leaves the references returned by earlier calls
  // valid.
  platform::VirtualPad& attach(uint16_t product = kProduct) {
    std::string error;
    auto pad = platform::attach_virtual_pad("Ulvena Test Pad", kVendor, product, error);
    EXPECT_TRUE(pad) << error;
    attached.push_back(*pad);
    return attached.back();
  }
  // Stick values as SDL takes them: raw y grows downwards.
  void stick(platform::VirtualPad& pad, RawAxis x_axis, float x, float y) {
    // Stick values in −1 to 1 are scaled to the int16 range: 1.0 becomes 32767.
    platform::set_virtual_pad_axis(pad, x_axis, static_cast<int16_t>(x * 32767.0f));
    platform::set_virtual_pad_axis(pad, x_axis + 1, static_cast<int16_t>(-y * 32767.0f));
  }
  // One frame as the shell runs it: poll, evaluate, then copy the flags before `finish_step`
  // clears them.
  FrameInput step() {
    poll_gamepads(input);
    evaluate_actions(input, frame);
    FrameInput result = frame;
    finish_step(input, frame);
    return result;
  }
  std::vector<platform::PadId> slots() const {
    std::vector<platform::PadId> ids;
    for (const PadState& pad : input.pads) ids.push_back(pad.id);
    return ids;
  }

  InputState input;
  FrameInput frame;
  std::deque<platform::VirtualPad> attached;
};

TEST_F(Gamepads, SlotsFollowFirstSeenOrderAndCloseUpOnDisconnect) {
  platform::VirtualPad& first = attach();
  platform::VirtualPad& second = attach();
  step();
  EXPECT_EQ(slots(), (std::vector<platform::PadId>{first.id, second.id}));

  // The first pad drives the default bindings; once it is gone the second one does.
  platform::set_virtual_pad_button(second, RawA, true);
  // The second pad's South press does not jump while it sits in slot 1.
  EXPECT_EQ(step().jump_pressed, 0);
  platform::set_virtual_pad_button(second, RawA, false);
  platform::set_virtual_pad_button(first, RawA, true);
  EXPECT_EQ(step().jump_pressed, 1);

  // Detaching the first pad moves the second into slot 0, where its East button (raw B) now
  // dodges.
  platform::detach_virtual_pad(first);
  step();
  EXPECT_EQ(slots(), (std::vector<platform::PadId>{second.id}));
  platform::set_virtual_pad_button(second, RawB, true);
  EXPECT_EQ(step().dodge_pressed, 1);

  platform::VirtualPad& third = attach();
  // A pad attached later joins at the end of the list.
  step();
  EXPECT_EQ(slots(), (std::vector<platform::PadId>{second.id, third.id}));
}

TEST_F(Gamepads, PadPresentAtStartIsSlotZeroAtTheFirstStep) {
  platform::VirtualPad& pad = attach();
  // A second service, as a fresh program start would open it, finds the pad already plugged in.
  InputState fresh;
  // This fresh service finds the pad on its first poll, without any connect step. Raw X then reads
  // as attack.
  fresh.bindings = default_bindings();
  start_gamepads(fresh, nullptr);
  ASSERT_TRUE(fresh.gamepads);
  poll_gamepads(fresh);
  ASSERT_EQ(fresh.pads.size(), 1u);
  EXPECT_EQ(fresh.pads[0].id, pad.id);
  platform::set_virtual_pad_button(pad, RawX, true);
  poll_gamepads(fresh);
  EXPECT_TRUE(action_pressed(fresh, Action::Attack));
}

// Both edges land in one poll, and the press still fires jump once. The following step reads 0.
TEST_F(Gamepads, PressAndReleaseWithinOneStepFiresOnce) {
  platform::VirtualPad& pad = attach();
  step();
  platform::set_virtual_pad_button(pad, RawA, true);
  platform::set_virtual_pad_button(pad, RawA, false);
  poll_gamepads(input);
  ASSERT_EQ(input.pads.size(), 1u);
  EXPECT_TRUE(has_button(input.pads[0].just_pressed, GameButton::South));
  EXPECT_TRUE(has_button(input.pads[0].just_released, GameButton::South));
  evaluate_actions(input, frame);
  EXPECT_EQ(frame.jump_pressed, 1);
  EXPECT_EQ(frame.menu_confirm_pressed, 1);  // South serves both
  finish_step(input, frame);
  EXPECT_EQ(step().jump_pressed, 0);
}

TEST_F(Gamepads, GuideAndStickPressesChangeNothing) {
  platform::VirtualPad& pad = attach();
  step();
  // Guide and the stick clicks have no game button, so they leave `just_pressed` empty, while Back
  // maps to Select.
  for (int raw : {RawGuide, RawLeftStick, RawRightStick}) platform::set_virtual_pad_button(pad, raw, true);
  poll_gamepads(input);
  ASSERT_EQ(input.pads.size(), 1u);
  EXPECT_TRUE(input.pads[0].just_pressed.none());
  EXPECT_EQ(game_button(platform::PadButton::Guide), std::nullopt);
  EXPECT_EQ(game_button(platform::PadButton::Back), GameButton::Select);
}

TEST_F(Gamepads, StickDeadZoneRescalesRadially) {
  platform::VirtualPad& pad = attach();
  step();
  struct Case {
    float x, y, want_x, want_y;
  };
  // The dead zone is radial at 0.15. Lengths below it give zero, and longer ones rescale as
  // (length − 0.15) / 0.85, so 0.5 becomes about 0.4118.
  const Case cases[] = {
      {0.1f, 0.1f, 0.0f, 0.0f},                                    // length 0.141: inside the dead zone
      {1.0f, 0.0f, 1.0f, 0.0f},      {0.5f, 0.0f, 0.4118f, 0.0f},  // (0.5 - 0.15) / 0.85
      {0.0f, 1.0f, 0.0f, 1.0f},                                    // pushed up is forward
      {0.0f, -0.5f, 0.0f, -0.4118f},
  };
  for (const Case& c : cases) {
    stick(pad, RawLeftX, c.x, c.y);
    FrameInput f = step();
    EXPECT_NEAR(f.movement[0], c.want_x, 2e-4) << c.x << "," << c.y;
    EXPECT_NEAR(f.movement[1], c.want_y, 2e-4) << c.x << "," << c.y;
  }
}

TEST_F(Gamepads, KeyboardAndPadSumsAreClamped) {
  platform::VirtualPad& pad = attach();
  step();
  stick(pad, RawLeftX, 0.0f, 1.0f);
  stick(pad, RawRightX, 1.0f, 0.0f);
  set_key(input, K::KeyW, true);
  set_key(input, K::KeyE, true);
  // The stick up plus W would give (0, 2) and is clamped to (0, 1). E and the right stick at 1
  // each give 1, and their sum is clamped to 1.
  FrameInput f = step();
  EXPECT_NEAR(f.movement[0], 0.0f, 1e-6);
  EXPECT_NEAR(f.movement[1], 1.0f, 1e-6);  // not 2
  EXPECT_EQ(f.camera_turn, 1.0f);          // not 2

  // The right stick's vertical axis zooms, through the same dead zone as a single axis.
  stick(pad, RawRightX, 0.0f, -0.1f);
  // Setting the right stick's x to 0 also clears the turn, and a vertical value of 0.1 falls
  // inside the dead zone.
  EXPECT_EQ(step().camera_zoom, 0.0f);
  stick(pad, RawRightX, 0.0f, -0.5f);
  EXPECT_NEAR(step().camera_zoom, -0.4118f, 2e-4);
}

TEST_F(Gamepads, TriggersPressAt075AndReleaseAt065) {
  platform::VirtualPad& pad = attach();
  step();
  auto trigger = [&](float v) {
    // A trigger value v in 0 to 1 maps onto the full int16 range: 0.7 becomes 13106.
    platform::set_virtual_pad_axis(pad, RawLeftTrigger, static_cast<int16_t>(v * 65535.0f - 32768.0f));
    poll_gamepads(input);
    bool pressed = has_button(input.pads[0].just_pressed, GameButton::LeftTrigger);
    bool released = has_button(input.pads[0].just_released, GameButton::LeftTrigger);
    // Clearing the edges after each poll makes every call report only its own change.
    end_input_frame(input);
    return std::pair{pressed, released};
  };
  // With DPad-left as the negative button and the trigger as the positive one, the axis reads 1
  // exactly while the trigger counts as down.
  auto held = [&] { return button_axis(input, 0, GameButton::DPadLeft, GameButton::LeftTrigger); };
  EXPECT_EQ(trigger(0.7f), std::pair(false, false));
  EXPECT_EQ(held(), 0.0f);
  EXPECT_EQ(trigger(0.8f), std::pair(true, false));
  EXPECT_EQ(held(), 1.0f);
  // The trigger presses above 0.75 and releases below 0.65. At 0.7 after a press it stays down.
  EXPECT_EQ(trigger(0.7f), std::pair(false, false));  // between the thresholds: still down
  EXPECT_EQ(held(), 1.0f);
  EXPECT_EQ(trigger(0.6f), std::pair(false, true));
  EXPECT_EQ(held(), 0.0f);
  // The analog value stays readable as an axis.
  std::optional<float> value = platform::pad_axis(*input.gamepads, pad.id, platform::PadAxisKind::LeftTrigger);
  ASSERT_TRUE(value);
  EXPECT_NEAR(*value, 0.6f, 1e-3);
}

TEST_F(Gamepads, MappingFromTheEnvironmentIsUsed) {
  platform::VirtualPad& pad = attach(kRemappedProduct);
  step();
  ASSERT_EQ(input.pads.size(), 1u);
  platform::set_virtual_pad_button(pad, RawY, true);  // raw 3 is the bottom button on this pad
  FrameInput f = step();
  // On this pad raw 3 is mapped as `a`, so it counts as South and jumps.
  EXPECT_EQ(f.jump_pressed, 1);
  EXPECT_EQ(f.shoot_pressed, 0);
  // Its mapping has no triggers: the service has no value, and the trigger reads as released.
  EXPECT_EQ(platform::pad_axis(*input.gamepads, pad.id, platform::PadAxisKind::RightTrigger), std::nullopt);
  // The mapping has no triggers, so a turn bound to the right trigger reads 0 rather than failing.
  input.bindings.axes[Action::CameraTurn] = {axis_binding(PadAxis::RightTrigger, 0)};
  EXPECT_EQ(step().camera_turn, 0.0f);
}

TEST_F(Gamepads, ButtonQuadAndAxisBindingsReadHeldButtons) {
  platform::VirtualPad& pad = attach();
  input.bindings.axes_2d[Action::Move] = {
      button_quad_binding(GameButton::DPadUp, GameButton::DPadDown, GameButton::DPadLeft, GameButton::DPadRight, 0)};
  // West gives −1 and East gives +1. Slot 1 has no pad, so only slot 0 counts.
  input.bindings.axes[Action::CameraTurn] = {button_axis_binding(GameButton::West, GameButton::East, 0),
                                             button_axis_binding(GameButton::West, GameButton::East, 1)};
  step();
  platform::set_virtual_pad_button(pad, RawDPadUp, true);
  platform::set_virtual_pad_button(pad, RawDPadLeft, true);
  platform::set_virtual_pad_button(pad, RawB, true);
  FrameInput f = step();
  EXPECT_NEAR(f.movement[0], -0.70710677f, 1e-6);
  // Up plus left gives (−1, 1), clamped to unit length as (−0.707, 0.707).
  EXPECT_NEAR(f.movement[1], 0.70710677f, 1e-6);
  EXPECT_EQ(f.camera_turn, 1.0f);  // slot 1 has no pad and adds nothing
  f = step();                      // held, not just pressed: the value stays
  EXPECT_EQ(f.camera_turn, 1.0f);
  // The held buttons keep the axes steady, while the edge flag `menu_up` stays 0 on this step.
  EXPECT_EQ(f.menu_up_pressed, 0);
}

}  // namespace
}  // namespace ulvena
