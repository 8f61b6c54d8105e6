// The key presses of every mode: volume, lighting and screenshot keys first, then the keys of the current mode.
#pragma once
#include <string>

#include "platform/window/keys.h"
#include "src/main/app.h"

namespace ulvena {

inline constexpr float kVolumeStep = 0.1f;  // master volume per press, clamped to [0, 1]

// Volume, F5 and F2 in every mode (true: the handling of the event ends there), then the keys of the current
// mode: menu moves in the title and pause menus, Z, Enter and Escape in play (other keys are held for the
// bindings), the dialogue keys in a conversation.
bool handle_key_press(App& app, platform::KeyCode code);

// master_volume += step, clamped; prints "Master volume: {}%".
void change_master_volume(App& app, float step);
// An f32 in the shortest decimal that reads back as the same value, without exponent.
std::string volume_percent_text(float percent);

}  // namespace ulvena
