// The event-loop handler and the fixed frame step.
#pragma once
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

// Handles one window event after the loop handler's own steps; the one place the program's end is requested.
void window_event(App& app, platform::WindowId id, const platform::WindowEvent& event, platform::EventLoop& loop);
// The game set-up, run once by the first window event of a known window.
void init_game(App& app, WindowState& window);

}  // namespace ulvena
