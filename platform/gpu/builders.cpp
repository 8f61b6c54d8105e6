// GPU object builders: zero-initialised descriptors with only the fields the game sets.
#include "platform/gpu/builders.h"

#include <chrono>
#include <cstring>
#include <mutex>

#include "platform/gpu/gpu.h"

namespace gpu {

// The worker's answer, shared by the waiter and the callback: a callback after the waiter gave up releases what
// it received.
struct PendingPipeline {
  // Guards abandoned and pipeline, which both the library's worker thread and the waiting thread
  // touch.
  std::mutex lock;
  // Set by finish_pipeline once it stops waiting; after that the callback stores nothing.
  bool abandoned = false;
  WGPURenderPipeline pipeline = nullptr;  // set on success
  // Fulfilled by on_pipeline whatever the status, so the waiter wakes on failure as well as on
  // success.
  std::promise<void> answered;
};

namespace {

void on_pipeline(WGPUCreatePipelineAsyncStatus status, WGPURenderPipeline pipeline, WGPUStringView, void* userdata1,
                 void*) {
  // The callback owns the heap shared_ptr made by begin_pipeline; moving it out and deleting the
  // holder keeps PendingPipeline alive until this function returns, even if the waiter has already
  // dropped its reference.
  auto* holder = static_cast<std::shared_ptr<PendingPipeline>*>(userdata1);
  std::shared_ptr<PendingPipeline> pending = std::move(*holder);
  delete holder;
  std::lock_guard guard(pending->lock);
  // A pipeline answered after finish_pipeline gave up on it is let go unreleased: this is one of the GPU
  // library's threads, and releasing it here could race the game's own use of the device.
  if (!pending->abandoned && status == WGPUCreatePipelineAsyncStatus_Success) pending->pipeline = pipeline;
  // Signalled on failure too, so finish_pipeline stops waiting at once and falls back to the
  // ordinary creation.
  pending->answered.set_value();
}

// Far beyond any pipeline's making; reached only if the library never answers.
constexpr std::chrono::seconds kPipelineTimeout{30};

}  // namespace

PipelineOrder begin_pipeline(WGPUDevice device, const WGPURenderPipelineDescriptor* descriptor) {
  PipelineOrder order{descriptor, std::make_shared<PendingPipeline>()};
  // Spontaneous: the worker that made the pipeline answers at once, with nobody processing events.
  WGPUCreateRenderPipelineAsyncCallbackInfo callback{};
  callback.mode = WGPUCallbackMode_AllowSpontaneous;
  callback.callback = on_pipeline;
  // A second owner for the callback, freed by on_pipeline; the returned order holds the first.
  callback.userdata1 = new std::shared_ptr<PendingPipeline>(order.pending);
  // The order keeps the descriptor pointer, because finish_pipeline may need it again for the
  // ordinary creation.
  wgpuDeviceCreateRenderPipelineAsync(device, descriptor, callback);
  return order;
}

GpuRef<WGPURenderPipeline> finish_pipeline(WGPUDevice device, PipelineOrder& order) {
  WGPURenderPipeline made = nullptr;
  if (order.pending) {
    // get_future may be called only once per promise; a second finish_pipeline on the same order
    // finds pending already reset and skips this block.
    std::future<void> answer = order.pending->answered.get_future();
    // Waits up to 30 seconds; a timeout is then handled exactly like a failed answer.
    const bool answered = answer.wait_for(kPipelineTimeout) == std::future_status::ready;
    std::lock_guard guard(order.pending->lock);
    // Taking the pipeline and marking abandoned happen under one lock, so a callback that has not
    // yet run will see abandoned and keep nothing.
    if (answered) made = std::exchange(order.pending->pipeline, nullptr);
    order.pending->abandoned = true;
    order.pending.reset();
  }
  // Reached after a timeout, a failed answer or a second call on the same order; the blocking
  // creation reports any error the way every other call does.
  if (!made) made = wgpuDeviceCreateRenderPipeline(device, order.descriptor);
  return GpuRef<WGPURenderPipeline>(made);
}

GpuRef<WGPUShaderModule> create_shader(WGPUDevice device, std::string_view label, std::string_view wgsl) {
  WGPUShaderSourceWGSL source{.chain = {.next = nullptr, .sType = WGPUSType_ShaderSourceWGSL}, .code = sv(wgsl)};
  WGPUShaderModuleDescriptor descriptor{.nextInChain = &source.chain, .label = sv(label)};
  return GpuRef<WGPUShaderModule>(wgpuDeviceCreateShaderModule(device, &descriptor));
}

GpuRef<WGPUBuffer> create_buffer(WGPUDevice device, std::string_view label, WGPUBufferUsage usage, uint64_t size) {
  WGPUBufferDescriptor descriptor{.label = sv(label), .usage = usage, .size = size, .mappedAtCreation = 0};
  return GpuRef<WGPUBuffer>(wgpuDeviceCreateBuffer(device, &descriptor));
}

GpuRef<WGPUBuffer> create_buffer_with_data(WGPUDevice device, std::string_view label, WGPUBufferUsage usage,
                                           const void* bytes, size_t size) {
  // Rounds up to a multiple of 4: size 10 gives 13 & ~3 = 12, size 12 stays 12, and size 0 stays
  // 0.
  const uint64_t padded = (static_cast<uint64_t>(size) + 3) & ~uint64_t{3};
  WGPUBufferDescriptor descriptor{.label = sv(label), .usage = usage, .size = padded, .mappedAtCreation = 1};
  GpuRef<WGPUBuffer> buffer(wgpuDeviceCreateBuffer(device, &descriptor));
  // A failed creation is returned empty, without mapping or unmapping.
  if (!buffer) return buffer;
  if (void* mapped = wgpuBufferGetMappedRange(buffer.get(), 0, static_cast<size_t>(padded))) {
    // Zeroing the whole range first makes the up to 3 padding bytes past size zero.
    std::memset(mapped, 0, static_cast<size_t>(padded));
    // Skipped for size 0, so bytes may then be null.
    if (size) std::memcpy(mapped, bytes, size);
  }
  // Unmapped even when no range came back, so the buffer never leaves here still mapped.
  wgpuBufferUnmap(buffer.get());
  return buffer;
}

GpuRef<WGPUTexture> create_texture(WGPUDevice device, std::string_view label, uint32_t width, uint32_t height,
                                   WGPUTextureFormat format, WGPUTextureUsage usage, uint32_t mip_levels) {
  WGPUTextureDescriptor descriptor{.label = sv(label),
                                   .usage = usage,
                                   .dimension = WGPUTextureDimension_2D,
                                   .size = {width, height, 1},
                                   .format = format,
                                   .mipLevelCount = mip_levels,
                                   .sampleCount = 1};
  return GpuRef<WGPUTexture>(wgpuDeviceCreateTexture(device, &descriptor));
}

GpuRef<WGPUTextureView> create_view(WGPUTexture texture) {
  return GpuRef<WGPUTextureView>(wgpuTextureCreateView(texture, nullptr));
}

void write_texture(WGPUQueue queue, WGPUTexture texture, uint32_t mip_level, const void* data, size_t size,
                   uint32_t bytes_per_row, uint32_t width, uint32_t height, uint32_t first_row) {
  WGPUTexelCopyTextureInfo destination{
      .texture = texture, .mipLevel = mip_level, .origin = {0, first_row, 0}, .aspect = WGPUTextureAspect_All};
  // rowsPerImage equals height because a single layer is written.
  WGPUTexelCopyBufferLayout layout{.offset = 0, .bytesPerRow = bytes_per_row, .rowsPerImage = height};
  WGPUExtent3D extent{width, height, 1};
  wgpuQueueWriteTexture(queue, &destination, data, size, &layout, &extent);
}

GpuRef<WGPUSampler> create_sampler(WGPUDevice device, std::string_view label, const SamplerSettings& settings) {
  WGPUSamplerDescriptor descriptor{.label = sv(label),
                                   .addressModeU = settings.address,
                                   .addressModeV = settings.address,
                                   .addressModeW = WGPUAddressMode_ClampToEdge,
                                   .magFilter = settings.filter,
                                   .minFilter = settings.filter,
                                   .mipmapFilter = settings.mipmap_filter,
                                   .lodMinClamp = 0.0f,
                                   .lodMaxClamp = 32.0f,
                                   .compare = settings.compare,
                                   .maxAnisotropy = settings.max_anisotropy};
  return GpuRef<WGPUSampler>(wgpuDeviceCreateSampler(device, &descriptor));
}

uint32_t max_texture_side(WGPUDevice device) {
  WGPULimits limits{};
  // A failed query falls back to 8192, the WebGPU default limit.
  if (wgpuDeviceGetLimits(device, &limits) != WGPUStatus_Success) return 8192;
  return limits.maxTextureDimension2D;
}

uint32_t min_uniform_alignment(WGPUDevice device) {
  WGPULimits limits{};
  // A failed query falls back to 256, the WebGPU default; with it, an offset of 300 would have to
  // be rounded up to 512 by the caller.
  if (wgpuDeviceGetLimits(device, &limits) != WGPUStatus_Success) return 256;
  return limits.minUniformBufferOffsetAlignment;
}

}  // namespace gpu
