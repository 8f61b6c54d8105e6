// Bind group layouts, bind groups and pipeline layouts: entries filled field by field on zeroed records.
#include "platform/gpu/bindings.h"

#include "platform/gpu/gpu.h"

namespace gpu {

// Always binding 0, and always with a dynamic offset, so the offset into the buffer is chosen each
// time the group is set rather than fixed in the bind group; min_binding_size is the least number
// of bytes that binding must cover.
WGPUBindGroupLayoutEntry uniform_entry(WGPUShaderStage visibility, uint64_t min_binding_size) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = 0;
  entry.visibility = visibility;
  entry.buffer = {.type = WGPUBufferBindingType_Uniform, .hasDynamicOffset = 1, .minBindingSize = min_binding_size};
  return entry;
}

WGPUBindGroupLayoutEntry texture_entry(uint32_t binding, WGPUShaderStage visibility, WGPUTextureSampleType type) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  entry.visibility = visibility;
  // The view must be 2D and single-sampled; a texture view of another dimension or sample count
  // will not match this entry.
  entry.texture = {.sampleType = type, .viewDimension = WGPUTextureViewDimension_2D, .multisampled = 0};
  return entry;
}

WGPUBindGroupLayoutEntry sampler_entry(uint32_t binding, WGPUSamplerBindingType type) {
  WGPUBindGroupLayoutEntry entry{};
  entry.binding = binding;
  // Samplers are visible only to the fragment stage, so a vertex shader that samples through one
  // will not match this layout.
  entry.visibility = WGPUShaderStage_Fragment;
  entry.sampler = {.type = type};
  return entry;
}

GpuRef<WGPUBindGroupLayout> create_bind_group_layout(WGPUDevice device, std::string_view label,
                                                     std::initializer_list<WGPUBindGroupLayoutEntry> entries) {
  // The descriptor points into the caller's initializer list, whose array lives until the end of
  // the full expression containing this call, so it outlasts the library call below.
  WGPUBindGroupLayoutDescriptor descriptor{
      .label = sv(label), .entryCount = entries.size(), .entries = entries.begin()};
  return GpuRef<WGPUBindGroupLayout>(wgpuDeviceCreateBindGroupLayout(device, &descriptor));
}

WGPUBindGroupEntry view_binding(uint32_t binding, WGPUTextureView view) {
  // Only the texture view is set; buffer and offset stay zero, and size is WGPU_WHOLE_SIZE as for
  // any entry that is not a buffer range.
  return {.binding = binding, .size = WGPU_WHOLE_SIZE, .textureView = view};
}

WGPUBindGroupEntry sampler_binding(uint32_t binding, WGPUSampler sampler) {
  return {.binding = binding, .size = WGPU_WHOLE_SIZE, .sampler = sampler};
}

WGPUBindGroupEntry buffer_binding(uint32_t binding, WGPUBuffer buffer, uint64_t size) {
  // The range starts at byte 0; with a dynamic-offset layout, the offset given when the group is
  // set moves this window along the buffer, e.g. size 256 at offset 512 reads bytes 512 to 767.
  return {.binding = binding, .buffer = buffer, .offset = 0, .size = size};
}

GpuRef<WGPUBindGroup> create_bind_group(WGPUDevice device, std::string_view label, WGPUBindGroupLayout layout,
                                        std::initializer_list<WGPUBindGroupEntry> entries) {
  WGPUBindGroupDescriptor descriptor{
      .label = sv(label), .layout = layout, .entryCount = entries.size(), .entries = entries.begin()};
  return GpuRef<WGPUBindGroup>(wgpuDeviceCreateBindGroup(device, &descriptor));
}

GpuRef<WGPUPipelineLayout> create_pipeline_layout(WGPUDevice device, std::string_view label,
                                                  std::initializer_list<WGPUBindGroupLayout> layouts) {
  WGPUPipelineLayoutDescriptor descriptor{.label = sv(label),
                                          .bindGroupLayoutCount = layouts.size(),
                                          .bindGroupLayouts = layouts.size() ? layouts.begin() : nullptr,
                                          .immediateSize = 0};
  return GpuRef<WGPUPipelineLayout>(wgpuDeviceCreatePipelineLayout(device, &descriptor));
}

}  // namespace gpu
