// render_frame: draws one frame of one window, takes a requested screenshot and presents.
#pragma once
#include "src/renderer/draw_list.h"
#include "src/renderer/overlay.h"
#include "src/renderer/overlay_canvas.h"
#include "src/renderer/renderer.h"
#include "src/renderer/scene_passes.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {

// An outdated or lost surface gives no texture until it is configured again; nothing but a resize would do that.
bool needs_reconfigure(WGPUSurfaceGetCurrentTextureStatus status);

// Everything one frame draws onto a window, as records.
struct FrameDraw {
  Renderer* renderer = nullptr;     // absent before the set-up: the frame is the clear colour alone
  SceneFrameInput scene;            // camera, shake and scene of the 3D passes (the wall clock is filled in)
  OverlayCanvas* canvas = nullptr;  // absent: no overlay
  const UiFonts* fonts = nullptr;
  OverlayInputs overlay;    // the overlay's screen
  bool screenshot = false;  // save this frame as a screenshot
};

// Acquire (an outdated or lost surface is configured once again and the frame skipped), the shadow, main and
// post passes, the overlay, the screenshot when one was requested, present. False when the frame was skipped
// (nothing drawn, no screenshot taken).
bool render_frame(WindowState& window, const FrameDraw& frame);

}  // namespace ulvena
