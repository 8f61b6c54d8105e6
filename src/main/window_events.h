// The one handler of window events: focus and keyboard mute, the set-up, keys, resizes, wheel, mouse, close
// requests and redraws.
#pragma once
#include <chrono>

#include "platform/window/event_loop.h"
#include "src/main/app.h"

namespace ulvena {

inline constexpr std::chrono::milliseconds kKeyboardMuteAfterFocus{50};
inline constexpr float kWheelPixelFactor = 0.1f;  // a wheel delta in pixels counts this many lines per pixel

// Handles one event of window `id`; the one place where the program's end is requested.
void window_event(App& app, platform::WindowId id, const platform::WindowEvent& event, platform::EventLoop& loop);

}  // namespace ulvena
