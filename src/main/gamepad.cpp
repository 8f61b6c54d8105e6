// Gamepad start-up and the per-frame poll of the service's events into PadStates.
#include "src/main/gamepad.h"

#include <algorithm>
#include <exception>
#include <string>

#include "src/base/log.h"

namespace ulvena {

namespace {
// One row per service button the game uses; game_button and service_button both search this table
// linearly and return the first match.
struct ButtonPair {
  platform::PadButton service;
  GameButton game;
};
constexpr ButtonPair kButtons[] = {
    {platform::PadButton::South, GameButton::South},
    {platform::PadButton::East, GameButton::East},
    {platform::PadButton::West, GameButton::West},
    {platform::PadButton::North, GameButton::North},
    {platform::PadButton::LeftShoulder, GameButton::LeftBumper},
    {platform::PadButton::RightShoulder, GameButton::RightBumper},
    {platform::PadButton::LeftTrigger, GameButton::LeftTrigger},
    {platform::PadButton::RightTrigger, GameButton::RightTrigger},
    {platform::PadButton::DPadUp, GameButton::DPadUp},
    {platform::PadButton::DPadDown, GameButton::DPadDown},
    {platform::PadButton::DPadLeft, GameButton::DPadLeft},
    {platform::PadButton::DPadRight, GameButton::DPadRight},
    {platform::PadButton::Start, GameButton::Start},
    {platform::PadButton::Back, GameButton::Select},
};

// Pads are found by their service id, not by slot; null when no slot tracks that id.
PadState* pad_with_id(InputState& input, platform::PadId id) {
  for (PadState& pad : input.pads)
    if (pad.id == id) return &pad;
  return nullptr;
}

// Adds a slot only when the id is absent, so a repeated Connected event or the connected_pads pass
// never gives one pad two slots. A new slot starts with empty pressed and released sets.
void track_pad(InputState& input, platform::PadId id) {
  if (!pad_with_id(input, id)) input.pads.push_back(PadState{{}, {}, id});
}
}  // namespace

// Buttons without a row (the guide button, stick presses and the like) give nothing, and their
// events are dropped in poll_gamepads.
std::optional<GameButton> game_button(platform::PadButton button) {
  for (const ButtonPair& pair : kButtons)
    if (pair.service == button) return pair.game;
  return std::nullopt;
}

// A GameButton without a row answers PadButton::Other.
platform::PadButton service_button(GameButton button) {
  for (const ButtonPair& pair : kButtons)
    if (pair.game == button) return pair.service;
  return platform::PadButton::Other;
}

// A failure reported through `error` and an exception thrown by the service both end with no
// service and one printed line; the catch also resets input.gamepads in case the throw came after
// it was set.
void start_gamepads(InputState& input, platform::EventLoop* loop) {
  try {
    std::string error;
    platform::GamepadServiceHandle service = platform::open_gamepad_service(loop, error);
    if (!service) {
      log_line("Gamepad service failed to initialize: " + error);
      return;
    }
    input.gamepads = std::move(service);
  } catch (...) {
    input.gamepads.reset();
    log_line("Gamepad support unavailable: the gamepad service failed during start-up");
  }
}

void poll_gamepads(InputState& input) {
  if (!input.gamepads) return;
  // Everything pending is taken first, so that events are applied in the order they arrived.
  std::vector<platform::PadEvent> events;
  platform::PadEvent event;
  while (platform::next_pad_event(*input.gamepads, event)) events.push_back(event);

  using Kind = platform::PadEvent::Kind;
  for (const platform::PadEvent& e : events) {
    switch (e.kind) {
      case Kind::ButtonPressed:
      case Kind::ButtonReleased: {
        std::optional<GameButton> button = game_button(e.button);
        PadState* pad = pad_with_id(input, e.pad);
        // A press from a pad that has no slot yet is dropped: slots are added only by Connected
        // events and by the pass after this loop.
        if (!button || !pad) break;
        add_button(e.kind == Kind::ButtonPressed ? pad->just_pressed : pad->just_released, *button);
        break;
      }
      case Kind::Connected: track_pad(input, e.pad); break;
      // Erasing from the vector shifts every later pad down one slot, so a binding's slot index
      // can then refer to a different pad.
      case Kind::Disconnected: std::erase_if(input.pads, [&](const PadState& pad) { return pad.id == e.pad; }); break;
      case Kind::Other: break;
    }
  }
  // A pad the service reports connected but that had no slot gets one at the end of the list; its
  // presses from this step were already dropped above.
  for (platform::PadId id : platform::connected_pads(*input.gamepads)) track_pad(input, id);
}

}  // namespace ulvena
