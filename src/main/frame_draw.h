// What one frame draws, read from App: the 3D scene, the overlay inputs and the screenshot request.
#pragma once
#include <vector>

#include "src/main/app.h"
#include "src/renderer/frame.h"

namespace ulvena {

// What this frame's 3D passes draw; `enemies` holds the enemies' part for the frame.
FrameScene frame_scene(const App& app, std::vector<EnemyDraw>& enemies);
// What this frame's overlay shows, from App and the window's surface size.
OverlayInputs overlay_inputs(const App& app, const WindowState& window);

// Draws App's frame onto the window (render_frame) and takes the screenshot request with it.
void draw_app_frame(App& app, WindowState& window);

}  // namespace ulvena
