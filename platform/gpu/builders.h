// GPU object builders: shader modules, buffers, textures, views and samplers from a few plain settings.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <string_view>

#include "platform/gpu/gpu_ref.h"
#include "platform/gpu/webgpu.h"

namespace gpu {

// A WGSL module. The label names it in the library's error lines.
GpuRef<WGPUShaderModule> create_shader(WGPUDevice device, std::string_view label, std::string_view wgsl);

// A buffer of `size` bytes, zero at creation.
GpuRef<WGPUBuffer> create_buffer(WGPUDevice device, std::string_view label, WGPUBufferUsage usage, uint64_t size);

// A buffer holding `bytes`, filled while mapped at creation (so no queue is needed). Its size is rounded up to
// 4 bytes, as mapped creation needs, and the padding is zero.
GpuRef<WGPUBuffer> create_buffer_with_data(WGPUDevice device, std::string_view label, WGPUBufferUsage usage,
                                           const void* bytes, size_t size);

// A single-sampled 2D texture with `mip_levels` levels.
GpuRef<WGPUTexture> create_texture(WGPUDevice device, std::string_view label, uint32_t width, uint32_t height,
                                   WGPUTextureFormat format, WGPUTextureUsage usage, uint32_t mip_levels = 1);

// The texture's default view (every level, the texture's own format).
GpuRef<WGPUTextureView> create_view(WGPUTexture texture);

// Writes `width` x `height` texels of one mip level, starting at row `first_row`; rows are `bytes_per_row`
// apart in `data`.
void write_texture(WGPUQueue queue, WGPUTexture texture, uint32_t mip_level, const void* data, size_t size,
                   uint32_t bytes_per_row, uint32_t width, uint32_t height, uint32_t first_row = 0);

struct SamplerSettings {
  WGPUAddressMode address = WGPUAddressMode_ClampToEdge;  // along u and v; w always clamps
  WGPUFilterMode filter = WGPUFilterMode_Nearest;         // magnification and minification
  WGPUMipmapFilterMode mipmap_filter = WGPUMipmapFilterMode_Nearest;
  WGPUCompareFunction compare = WGPUCompareFunction_Undefined;  // set for a comparison sampler
  uint16_t max_anisotropy = 1;
};

// A sampler over levels 0 to 32.
GpuRef<WGPUSampler> create_sampler(WGPUDevice device, std::string_view label, const SamplerSettings& settings);

// A render pipeline being made on the GPU library's worker threads while the caller goes on with other work.
struct PendingPipeline;
struct PipelineOrder {
  const WGPURenderPipelineDescriptor* descriptor = nullptr;  // must outlive finish_pipeline
  std::shared_ptr<PendingPipeline> pending;
};
// Hands the pipeline over and returns at once.
PipelineOrder begin_pipeline(WGPUDevice device, const WGPURenderPipelineDescriptor* descriptor);
// Waits for it. A pipeline the workers could not make is made once more the ordinary way (wgpuDevice-
// CreateRenderPipeline), so that its error is reported like any other; the result is that of the ordinary way.
GpuRef<WGPURenderPipeline> finish_pipeline(WGPUDevice device, PipelineOrder& order);

// The largest side of a 2D texture the device takes; the WebGPU default 8192 should the query fail.
uint32_t max_texture_side(WGPUDevice device);

// The device's alignment of dynamic uniform offsets; the WebGPU default 256 should the query fail.
uint32_t min_uniform_alignment(WGPUDevice device);

}  // namespace gpu
