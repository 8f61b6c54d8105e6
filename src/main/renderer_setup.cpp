// The renderer's parts of the game set-up and of the window events.
#include "src/main/renderer_setup.h"

#include <string>

#include "src/base/log.h"
#include "src/renderer/embedded_font.h"
#include "src/renderer/model_upload.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {

void init_renderer(App& app, WindowState& window) {
  app.renderer = create_renderer(window.device, window.queue, window.config);
  // App keeps its own handles to the window's device and queue, which upload_current_level and
  // resize_renderer check before use.
  app.device = GpuRef<WGPUDevice>::share(window.device);
  app.queue = GpuRef<WGPUQueue>::share(window.queue);
}

void init_cubes_and_canvas(App& app, WindowState& window) {
  app.enemy_cube = build_cube_mesh(window.device, 1.2f);
  app.small_cube = build_cube_mesh(window.device, 0.3f);
  app.canvas = create_overlay_canvas(window.device, window.config.format);
  std::string error;
  // When the font fails to load, primary is reset, so the overlay has no primary font and draws no
  // text.
  if (auto font = load_overlay_font(*app.canvas, embedded_ui_font(), error)) {
    app.ui_fonts.primary = *font;
  } else {
    log_line("Failed to load embedded font: " + error);
    app.ui_fonts.primary.reset();
  }
  // The heading font and the scale are reset whatever the result of the load.
  app.ui_fonts.heading.reset();
  app.ui_fonts.scale = 1.0f;
}

void upload_current_level(App& app, std::span<const PreparedTexture> prepared) {
  // The meshes are cleared first, so when any required part is missing no meshes of an earlier
  // level remain.
  app.level_meshes.clear();
  if (app.current_level && app.renderer && app.device && app.queue)
    app.level_meshes = upload_level(app.device.get(), app.queue.get(), *app.renderer, *app.current_level, prepared);
}

void resize_renderer(App& app, uint32_t width, uint32_t height) {
  // Before the renderer and device exist a resize is ignored.
  if (app.renderer && app.device) resize_render_targets(*app.renderer, app.device.get(), width, height);
}

void toggle_lighting(App& app) {
  // Each press flips the flag; before the renderer exists the key has no effect.
  if (app.renderer) app.renderer->lighting_disabled = !app.renderer->lighting_disabled;
}

}  // namespace ulvena
