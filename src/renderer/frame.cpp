// The frame: acquire the surface texture, draw, capture a requested screenshot, present.
#include "src/renderer/frame.h"

#include "src/main/log.h"
#include "src/main/screenshot.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {

namespace {

// The colour the scene is cleared to, as it reaches the screen.
constexpr WGPUColor kClearColor{0.1337, 0.3255, 0.793, 1.0};

}  // namespace

void render_frame(App& app, WindowState& window) {
  WGPUSurfaceTexture surface_texture{};
  wgpuSurfaceGetCurrentTexture(window.surface, &surface_texture);
  if (surface_texture.status != WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal &&
      surface_texture.status != WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal) {
    if (surface_texture.texture) wgpuTextureRelease(surface_texture.texture);
    log_line("Failed to get next swapchain texture");
    return;
  }
  WGPUTexture texture = surface_texture.texture;
  WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
  WGPUCommandEncoderDescriptor encoder_desc{.label = {"frame", WGPU_STRLEN}};
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(window.device, &encoder_desc);

  WGPURenderPassColorAttachment color{
      .view = view,
      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
      .loadOp = WGPULoadOp_Clear,
      .storeOp = WGPUStoreOp_Store,
      .clearValue = kClearColor,
  };
  WGPURenderPassDescriptor pass_desc{
      .label = {"post pass", WGPU_STRLEN}, .colorAttachmentCount = 1, .colorAttachments = &color};
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_desc);
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);

  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
  wgpuQueueSubmit(window.queue, 1, &commands);
  wgpuCommandBufferRelease(commands);
  wgpuCommandEncoderRelease(encoder);

  if (app.screenshot_requested) {
    app.screenshot_requested = false;
    capture_screenshot(window, texture);
  }
  wgpuSurfacePresent(window.surface);
  wgpuTextureViewRelease(view);
  wgpuTextureRelease(texture);
}

}  // namespace ulvena
