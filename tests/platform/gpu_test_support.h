// Shared set-up of the GPU tests: one headless device and raw-handle shorthands over the platform builders.
#pragma once

#include <chrono>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "platform/gpu/builders.h"
#include "platform/gpu/device.h"
#include "platform/gpu/gpu.h"
#include "platform/gpu/readback.h"

namespace gpu_test {

struct Device {
  WGPUInstance instance = nullptr;
  WGPUAdapter adapter = nullptr;
  WGPUDevice device = nullptr;
  WGPUQueue queue = nullptr;
  std::string error;
};

// One device for the whole test program, made like the game makes its own (without a surface). It lives as
// long as the program.
inline Device& shared_device() {
  static Device d = [] {
    Device made;
    gpu::Connection connection;
    gpu::BringUpStep failed;
    if (!gpu::connect(nullptr, connection, failed, made.error)) return made;
    made.instance = connection.instance.release();
    made.adapter = connection.adapter.release();
    made.device = connection.device.release();
    made.queue = connection.queue.release();
    return made;
  }();
  return d;
}

// The caller owns the one reference each of these returns.
inline WGPUShaderModule shader(WGPUDevice device, const char* label, const char* wgsl) {
  return gpu::create_shader(device, label, wgsl).release();
}

// A buffer created with its contents (mapped at creation, filled, unmapped).
inline WGPUBuffer buffer_with(WGPUDevice device, const char* label, WGPUBufferUsage usage, const void* data,
                              size_t size) {
  return gpu::create_buffer_with_data(device, label, usage, data, size).release();
}

inline WGPUTexture texture(WGPUDevice device, const char* label, uint32_t width, uint32_t height,
                           WGPUTextureFormat format, WGPUTextureUsage usage) {
  return gpu::create_texture(device, label, width, height, format, usage).release();
}

// The texels of mip level 0, rows packed tightly (bytes_per_texel x width each). Empty when the read fails.
inline std::vector<uint8_t> read_texture(const Device& d, WGPUTexture source_texture, uint32_t bytes_per_texel) {
  return gpu::read_texture(d.instance, d.device, d.queue, source_texture, bytes_per_texel, std::chrono::seconds(10))
      .texels;
}

// One render pass over a new 4 x 4 RGBA8 target cleared to `clear`, with `draw` recording into it (nothing when
// empty); the target's texels once the pass has run.
inline std::vector<uint8_t> pass_over_small_target(const Device& d, const char* label, WGPUColor clear,
                                                   const std::function<void(WGPURenderPassEncoder)>& draw = {}) {
  auto target = gpu::create_texture(d.device, label, 4, 4, WGPUTextureFormat_RGBA8Unorm,
                                    WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  auto view = gpu::create_view(target.get());
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(d.device, nullptr);
  WGPURenderPassColorAttachment color{.view = view.get(),
                                      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
                                      .loadOp = WGPULoadOp_Clear,
                                      .storeOp = WGPUStoreOp_Store,
                                      .clearValue = clear};
  WGPURenderPassDescriptor pass_desc{.colorAttachmentCount = 1, .colorAttachments = &color};
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_desc);
  if (draw) draw(pass);
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
  gpu::submit(d.queue, encoder);
  return read_texture(d, target.get(), 4);
}

inline float half_to_float(uint16_t half) {
  const int sign = (half >> 15) ? -1 : 1;
  const int exponent = (half >> 10) & 0x1F;
  const int mantissa = half & 0x3FF;
  if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
  if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
  return sign * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

}  // namespace gpu_test
