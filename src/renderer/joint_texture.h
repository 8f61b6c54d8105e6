// Joint textures: a character's skinning matrices as rows of four Rgba32Float texels, read by the shaders.
#pragma once
#include <cstdint>
#include <span>

#include "platform/gpu/gpu_ref.h"
#include "src/renderer/matrix.h"

namespace ulvena {

using gpu::GpuRef;

struct JointTexture {
  GpuRef<WGPUTexture> texture;       // "joint matrices": 4 x max(joint count, 1)
  GpuRef<WGPUBindGroup> bind_group;  // "joint bind group" under the Renderer's joint layout
};

// A joint texture for `joint_count` joints with every row set to identity. A skin without joints still gets
// its one row written, so its vertices (all bound to joint 0) stay where they are instead of collapsing.
JointTexture create_joint_texture(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout joint_layout,
                                  uint32_t joint_count);

// Writes row j := matrix j for every matrix that has a row in the texture; with no matrices nothing is written.
void upload_joint_matrices(WGPUQueue queue, WGPUTexture texture, std::span<const Mat4> matrices);

}  // namespace ulvena
