// The event-loop handler and the fixed frame step.
#pragma once
#include <string>

#include "platform/window/event_loop.h"
#include "src/main/app.h"

namespace ulvena {

// The automatic screenshot run.
inline constexpr int32_t kAutoshotPlayStep = 29;
inline constexpr int32_t kAutoshotShotSteps[] = {59, 94, 129};
inline constexpr int32_t kAutoshotQuitStep = 139;
inline constexpr std::chrono::milliseconds kKeyboardMuteAfterFocus{50};

// The one handler of the event loop.
void handle_event(App& app, platform::EventLoop& loop, const platform::LoopEvent& event);
// One fixed frame step (only while app.ready).
void tick_frame(App& app);
void run_autoshot(App& app);
void update_title_screen(App& app, float dt);
void update_pause_menu(App& app);
// Sleeps out the rest of the frame period and requests a redraw of every window.
void pace_frame(App& app, platform::EventLoop& loop);

// The fixed step in seconds as f32 (16,666,666 ns -> 0.0166666657).
float frame_dt(const App& app);

inline constexpr float kVolumeStep = 0.1f;         // master volume per press, clamped to [0, 1]
inline constexpr float kWheelPixelFactor = 0.1f;   // a wheel delta in pixels counts this many lines per pixel
inline constexpr const char* kDefaultLevel = "ulvena";

// Handles one window event after the loop handler's own steps; the one place the program's end is requested.
void window_event(App& app, platform::WindowId id, const platform::WindowEvent& event, platform::EventLoop& loop);
// The game set-up, run once by the first window event of a known window.
void init_game(App& app, WindowState& window);

// The key-press routing: volume, F5 and F2 in every mode (true: the handling of the event ends there),
// then the keys of the current mode.
bool handle_key_press(App& app, platform::KeyCode code);
// master_volume += step, clamped; prints "Master volume: {}%".
void change_master_volume(App& app, float step);
// An f32 in the shortest decimal that reads back as the same value, without exponent.
std::string volume_percent_text(float percent);

// With ULVENA_MODE_TRACE set: prints the mode, the menu selections and the outfit when any of them changed.
void trace_mode(App& app);

}  // namespace ulvena
