// The event-loop handler and the fixed frame step.
#pragma once
#include <chrono>

#include "platform/window/event_loop.h"
#include "src/main/app.h"

namespace ulvena {

// The automatic screenshot run.
inline constexpr int32_t kAutoshotPlayStep = 29;
inline constexpr int32_t kAutoshotShotSteps[] = {59, 94, 129};
inline constexpr int32_t kAutoshotQuitStep = 139;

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

// With ULVENA_MODE_TRACE set: prints the mode, the menu selections and the outfit when any of them changed.
void trace_mode(App& app);

}  // namespace ulvena
