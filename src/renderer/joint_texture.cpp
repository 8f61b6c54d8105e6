// Joint textures: creation with identity rows and the per-frame upload of the skinning matrices.
#include "src/renderer/joint_texture.h"

#include <algorithm>
#include <vector>

#include "platform/gpu/bindings.h"
#include "platform/gpu/builders.h"

namespace ulvena {

JointTexture create_joint_texture(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout joint_layout,
                                  uint32_t joint_count) {
  const uint32_t rows = std::max(joint_count, 1u);
  JointTexture joints;
  joints.texture = gpu::create_texture(device, "joint matrices", 4, rows, WGPUTextureFormat_RGBA32Float,
                                       WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  const std::vector<Mat4> identities(rows, mat4_identity());
  upload_joint_matrices(queue, joints.texture.get(), identities);
  GpuRef<WGPUTextureView> view = gpu::create_view(joints.texture.get());
  joints.bind_group =
      gpu::create_bind_group(device, "joint bind group", joint_layout, {gpu::view_binding(0, view.get())});
  return joints;
}

void upload_joint_matrices(WGPUQueue queue, WGPUTexture texture, std::span<const Mat4> matrices) {
  if (!texture || matrices.empty()) return;
  // More matrices than rows would be a write past the texture and an invalid copy: keep to the rows there are.
  const auto rows = static_cast<uint32_t>(std::min<size_t>(matrices.size(), wgpuTextureGetHeight(texture)));
  if (rows == 0) return;
  static_assert(sizeof(Mat4) == 64);
  gpu::write_texture(queue, texture, 0, matrices.data(), static_cast<size_t>(rows) * 64, 64, 4, rows);
}

}  // namespace ulvena
