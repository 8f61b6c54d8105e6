// render_frame: draws one frame of one window, takes a requested screenshot and presents.
#pragma once
#include "src/main/app.h"
#include "src/renderer/draw_list.h"
#include "src/renderer/overlay.h"

namespace ulvena {

// An outdated or lost surface gives no texture until it is configured again; nothing but a resize would do that.
bool needs_reconfigure(WGPUSurfaceGetCurrentTextureStatus status);

// What this frame's 3D passes draw, taken from App; `enemies` holds the enemies' part for the frame.
FrameScene frame_scene(const App& app, std::vector<EnemyDraw>& enemies);
// What this frame's overlay shows, taken from App and the window's surface size.
OverlayInputs overlay_inputs(const App& app, const WindowState& window);

// Acquire (an outdated or lost surface is configured once again and the frame skipped), the shadow, main and
// post passes, the overlay, the screenshot when one was requested, present.
void render_frame(App& app, WindowState& window);

}  // namespace ulvena
