// Gamepads: starting the service, the per-frame poll into the pad slots, and the button table.
#pragma once
#include <optional>

#include "platform/gamepad.h"
#include "src/main/input.h"

namespace ulvena {

// Start-up: opens the service into input.gamepads. On failure prints one line and leaves it absent.
void start_gamepads(InputState& input, platform::EventLoop* loop);

// The game's button for a service button; nothing for the guide button, stick presses and extra buttons.
std::optional<GameButton> game_button(platform::PadButton button);
// The service button asked about for a GameButton.
platform::PadButton service_button(GameButton button);

// Once per frame step: applies the service's pending events in arrival order to the pads' per-frame button
// sets, adds and removes pads, then tracks every connected pad that has no slot yet.
void poll_gamepads(InputState& input);

}  // namespace ulvena
