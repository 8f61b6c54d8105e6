// Bind group layouts, bind groups and pipeline layouts from short lists of entries.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string_view>

#include "platform/gpu/gpu_ref.h"
#include "platform/gpu/webgpu.h"

namespace gpu {

// Layout entries: a uniform buffer at binding 0 read with a dynamic offset, a 2D texture, a sampler
// (visible to the fragment stage).
WGPUBindGroupLayoutEntry uniform_entry(WGPUShaderStage visibility, uint64_t min_binding_size);
WGPUBindGroupLayoutEntry texture_entry(uint32_t binding, WGPUShaderStage visibility, WGPUTextureSampleType type);
WGPUBindGroupLayoutEntry sampler_entry(uint32_t binding, WGPUSamplerBindingType type);

GpuRef<WGPUBindGroupLayout> create_bind_group_layout(WGPUDevice device, std::string_view label,
                                                     std::initializer_list<WGPUBindGroupLayoutEntry> entries);

// Group entries: a texture view, a sampler, `size` bytes of a buffer from its start.
WGPUBindGroupEntry view_binding(uint32_t binding, WGPUTextureView view);
WGPUBindGroupEntry sampler_binding(uint32_t binding, WGPUSampler sampler);
WGPUBindGroupEntry buffer_binding(uint32_t binding, WGPUBuffer buffer, uint64_t size);

// A bind group; it keeps what its entries name alive, so the caller's own references may go.
GpuRef<WGPUBindGroup> create_bind_group(WGPUDevice device, std::string_view label, WGPUBindGroupLayout layout,
                                        std::initializer_list<WGPUBindGroupEntry> entries);

// A pipeline layout of the given group layouts, in group order (none for a pipeline without bindings).
GpuRef<WGPUPipelineLayout> create_pipeline_layout(WGPUDevice device, std::string_view label,
                                                  std::initializer_list<WGPUBindGroupLayout> layouts);

}  // namespace gpu
