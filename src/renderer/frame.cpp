// The frame: acquire the surface texture, draw the 3D passes and the overlay, capture a screenshot, present.
#include "src/renderer/frame.h"

#include <chrono>

#include "src/base/log.h"
#include "src/main/screenshot.h"
#include "src/renderer/overlay_canvas.h"
#include "src/renderer/scene_passes.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {

namespace {

double unix_seconds_now() {
  const auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  const double seconds = std::chrono::duration<double>(since_epoch).count();
  return seconds > 0.0 ? seconds : 0.0;
}

// Without a renderer (a set-up that has not run) the frame is the clear colour alone.
void clear_only(WGPUDevice device, WGPUQueue queue, WGPUTextureView view) {
  WGPUCommandEncoderDescriptor encoder_desc{.label = {"frame", WGPU_STRLEN}};
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &encoder_desc);
  WGPURenderPassColorAttachment color{.view = view,
                                      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
                                      .loadOp = WGPULoadOp_Clear,
                                      .storeOp = WGPUStoreOp_Store,
                                      .clearValue = {0.0, 0.0, 0.0, 1.0}};
  WGPURenderPassDescriptor pass_desc{
      .label = {"post pass", WGPU_STRLEN}, .colorAttachmentCount = 1, .colorAttachments = &color};
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_desc);
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
  gpu::submit(queue, encoder);
}

}  // namespace

bool needs_reconfigure(WGPUSurfaceGetCurrentTextureStatus status) {
  return status == WGPUSurfaceGetCurrentTextureStatus_Outdated || status == WGPUSurfaceGetCurrentTextureStatus_Lost;
}

FrameScene frame_scene(const App& app, std::vector<EnemyDraw>& enemies) {
  FrameScene scene;
  scene.level_meshes = app.level_meshes;
  enemies.clear();
  for (const Enemy& enemy : app.enemies) enemies.push_back({enemy.position, enemy.orientation, enemy.health});
  scene.enemies = enemies;
  scene.player_position = app.player.position;
  scene.player_orientation = app.player.orientation;
  if (app.character_slot < app.characters.size() && app.characters[app.character_slot]) {
    const CharacterModel& model = *app.characters[app.character_slot];
    scene.character = CharacterDraw{model.meshes, model.skin_matrices, model.joint_texture.get(),
                                    model.joint_bind_group.get()};
  }
  // The player's shots and shield join here with the gameplay update (see FrameScene).
  scene.enemy_cube = app.enemy_cube ? &*app.enemy_cube : nullptr;
  scene.small_cube = app.small_cube ? &*app.small_cube : nullptr;
  scene.outfit_mode = app.outfit_mode;
  return scene;
}

OverlayInputs overlay_inputs(const App& app, const WindowState& window) {
  OverlayInputs inputs;
  inputs.mode = app.mode;
  inputs.width = window.config.width;
  inputs.height = window.config.height;
  inputs.title_menu = app.title_menu ? &*app.title_menu : nullptr;
  inputs.pause_menu = app.pause_menu ? &*app.pause_menu : nullptr;
  if (app.mode == GameMode::Dialogue) inputs.dialogue = dialogue_box_view(app.dialogue);
  return inputs;
}

void render_frame(App& app, WindowState& window) {
  WGPUSurfaceTexture surface_texture{};
  wgpuSurfaceGetCurrentTexture(window.surface, &surface_texture);
  const auto status = surface_texture.status;
  if (status != WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal &&
      status != WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal) {
    if (surface_texture.texture) wgpuTextureRelease(surface_texture.texture);
    log_line("Failed to get next swapchain texture");
    // An outdated or lost surface stays that way until it is configured again, and without a resize nothing
    // else would do it: configure it once with the stored configuration before skipping the frame.
    if (needs_reconfigure(status)) gpu::configure_surface(window.surface, window.device, window.config);
    return;
  }
  WGPUTexture texture = surface_texture.texture;
  WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);

  if (app.renderer) {
    static thread_local std::vector<EnemyDraw> enemies;  // kept between frames: no allocation once warm
    const FrameScene scene = frame_scene(app, enemies);
    SceneFrameInput input;
    input.camera = &app.camera;
    input.shake = 0.0f;  // the camera-shake amount joins here with the combat state
    input.unix_seconds = unix_seconds_now();
    input.scene = &scene;
    draw_scene(*app.renderer, window.device, window.queue, input, view);
  } else {
    clear_only(window.device, window.queue, view);
  }

  if (app.canvas) {
    build_overlay(app.canvas->frame, app.ui_fonts, overlay_inputs(app, window));
    flush_overlay(*app.canvas, app.canvas->frame, window.device, window.queue, view);
  }

  if (app.screenshot_requested) {
    app.screenshot_requested = false;
    capture_screenshot(window, texture);
  }
  wgpuSurfacePresent(window.surface);
  wgpuTextureViewRelease(view);
  wgpuTextureRelease(texture);
}

}  // namespace ulvena
