// GpuRef: one reference to a reference-counted WebGPU object, released when the holder goes.
#pragma once
#include <utility>

#include "platform/gpu/webgpu.h"

namespace gpu {

template <typename Handle>
struct GpuRefTraits;

#define GPU_REF_TRAITS(Handle, Name)                                    \
  template <>                                                           \
  struct GpuRefTraits<Handle> {                                         \
    static void add_ref(Handle handle) { wgpu##Name##AddRef(handle); }  \
    static void release(Handle handle) { wgpu##Name##Release(handle); } \
  };
GPU_REF_TRAITS(WGPUInstance, Instance)
GPU_REF_TRAITS(WGPUSurface, Surface)
GPU_REF_TRAITS(WGPUAdapter, Adapter)
GPU_REF_TRAITS(WGPUDevice, Device)
GPU_REF_TRAITS(WGPUQueue, Queue)
GPU_REF_TRAITS(WGPUBuffer, Buffer)
GPU_REF_TRAITS(WGPUTexture, Texture)
GPU_REF_TRAITS(WGPUTextureView, TextureView)
GPU_REF_TRAITS(WGPUSampler, Sampler)
GPU_REF_TRAITS(WGPUBindGroup, BindGroup)
GPU_REF_TRAITS(WGPUBindGroupLayout, BindGroupLayout)
GPU_REF_TRAITS(WGPUPipelineLayout, PipelineLayout)
GPU_REF_TRAITS(WGPURenderPipeline, RenderPipeline)
GPU_REF_TRAITS(WGPUShaderModule, ShaderModule)
#undef GPU_REF_TRAITS

// Copying takes another reference (the library counts them), so a bind group shared by several meshes lives
// as long as the last of them; moving hands the reference over.
template <typename Handle>
class GpuRef {
 public:
  GpuRef() = default;
  // Takes over the one reference that a create call returned.
  explicit GpuRef(Handle handle) : handle_(handle) {}
  GpuRef(const GpuRef& other) : handle_(other.handle_) {
    if (handle_) GpuRefTraits<Handle>::add_ref(handle_);
  }
  GpuRef(GpuRef&& other) noexcept : handle_(std::exchange(other.handle_, nullptr)) {}
  GpuRef& operator=(const GpuRef& other) {
    if (this != &other) reset(other.handle_ ? (GpuRefTraits<Handle>::add_ref(other.handle_), other.handle_) : nullptr);
    return *this;
  }
  GpuRef& operator=(GpuRef&& other) noexcept {
    if (this != &other) reset(std::exchange(other.handle_, nullptr));
    return *this;
  }
  ~GpuRef() { reset(); }

  // A new reference to a handle someone else keeps (for example the window's device).
  static GpuRef share(Handle handle) {
    if (handle) GpuRefTraits<Handle>::add_ref(handle);
    return GpuRef(handle);
  }

  Handle get() const { return handle_; }
  explicit operator bool() const { return handle_ != nullptr; }
  // Hands the reference over to a holder of raw handles, which releases it itself.
  Handle release() { return std::exchange(handle_, nullptr); }
  void reset(Handle handle = nullptr) {
    if (handle_) GpuRefTraits<Handle>::release(handle_);
    handle_ = handle;
  }
  friend bool operator==(const GpuRef& a, const GpuRef& b) { return a.handle_ == b.handle_; }

 private:
  Handle handle_ = nullptr;
};

}  // namespace gpu
