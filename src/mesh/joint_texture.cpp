// Joint textures: creation with identity rows and the per-frame upload of the skinning matrices.
#include "src/mesh/joint_texture.h"

#include <algorithm>
#include <vector>

namespace ulvena {

JointTexture create_joint_texture(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout joint_layout,
                                  uint32_t joint_count) {
  // A texture needs a height of at least 1, so a model with zero joints still gets one row.
  const uint32_t rows = std::max(joint_count, 1u);
  // Each row is 4 texels of 16 bytes, 64 bytes in all: one Mat4 per row, row k for joint k, with
  // texel 0 holding column 0.
  WGPUTextureDescriptor desc{.label = {"joint matrices", WGPU_STRLEN},
                             .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst,
                             .dimension = WGPUTextureDimension_2D,
                             .size = {4, rows, 1},
                             .format = WGPUTextureFormat_RGBA32Float,
                             .mipLevelCount = 1,
                             .sampleCount = 1};
  JointTexture joints;
  joints.texture = GpuRef<WGPUTexture>(wgpuDeviceCreateTexture(device, &desc));
  // Every row starts as identity, so a draw before the first per-frame upload leaves vertices
  // where they are.
  const std::vector<Mat4> identities(rows, mat4_identity());
  upload_joint_matrices(queue, joints.texture.get(), identities);
  GpuRef<WGPUTextureView> view(wgpuTextureCreateView(joints.texture.get(), nullptr));
  WGPUBindGroupEntry entry{.binding = 0, .size = WGPU_WHOLE_SIZE, .textureView = view.get()};
  WGPUBindGroupDescriptor group{
      .label = {"joint bind group", WGPU_STRLEN}, .layout = joint_layout, .entryCount = 1, .entries = &entry};
  joints.bind_group = GpuRef<WGPUBindGroup>(wgpuDeviceCreateBindGroup(device, &group));
  return joints;
}

void upload_joint_matrices(WGPUQueue queue, WGPUTexture texture, std::span<const Mat4> matrices) {
  // A null texture or no matrices is a no-op and leaves the previous rows in place.
  if (!texture || matrices.empty()) return;
  // More matrices than rows would be a write past the texture and an invalid copy: keep to the rows there are.
  const auto rows = static_cast<uint32_t>(std::min<size_t>(matrices.size(), wgpuTextureGetHeight(texture)));
  if (rows == 0) return;
  // The 64 bytes per row and the size of rows * 64 both depend on Mat4 being exactly 16 packed
  // floats.
  static_assert(sizeof(Mat4) == 64);
  WGPUTexelCopyTextureInfo dst{.texture = texture, .mipLevel = 0, .origin = {0, 0, 0}, .aspect = WGPUTextureAspect_All};
  WGPUTexelCopyBufferLayout layout{.offset = 0, .bytesPerRow = 64, .rowsPerImage = rows};
  WGPUExtent3D extent{4, rows, 1};
  wgpuQueueWriteTexture(queue, &dst, matrices.data(), static_cast<size_t>(rows) * 64, &layout, &extent);
}

}  // namespace ulvena
