// The frame: acquire the surface texture, draw the 3D passes and the overlay, capture a screenshot, present.
#include "src/renderer/frame.h"

#include <chrono>

#include "src/base/log.h"
#include "src/renderer/screenshot.h"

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

bool render_frame(WindowState& window, const FrameDraw& frame) {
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
    return false;
  }
  WGPUTexture texture = surface_texture.texture;
  WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);

  if (frame.renderer && frame.scene.scene) {
    SceneFrameInput input = frame.scene;
    input.unix_seconds = unix_seconds_now();
    draw_scene(*frame.renderer, window.device, window.queue, input, view);
  } else {
    clear_only(window.device, window.queue, view);
  }

  if (frame.canvas && frame.fonts) {
    build_overlay(frame.canvas->frame, *frame.fonts, frame.overlay);
    flush_overlay(*frame.canvas, frame.canvas->frame, window.device, window.queue, view);
  }

  if (frame.screenshot) capture_screenshot(window, texture);
  wgpuSurfacePresent(window.surface);
  wgpuTextureViewRelease(view);
  wgpuTextureRelease(texture);
  return true;
}

}  // namespace ulvena
