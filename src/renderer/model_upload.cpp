// Uploading CPU models: material images, meshes, levels and character models with their joint textures.
#include "src/renderer/model_upload.h"

#include "src/renderer/joint_texture.h"
#include "src/renderer/model_texture.h"

namespace ulvena {

std::vector<GpuRef<WGPUBindGroup>> upload_images(WGPUDevice device, WGPUQueue queue,
                                                 WGPUBindGroupLayout material_layout,
                                                 std::span<const ImageData> images) {
  std::vector<GpuRef<WGPUBindGroup>> groups;
  groups.reserve(images.size());
  for (const ImageData& image : images)
    groups.push_back(create_model_texture(device, queue, material_layout, image.pixels, image.width, image.height));
  return groups;
}

std::optional<GpuMesh> upload_mesh(WGPUDevice device, const MeshData& mesh,
                                   std::span<const GpuRef<WGPUBindGroup>> materials) {
  GpuRef<WGPUBindGroup> material;
  if (mesh.image && *mesh.image < materials.size()) material = materials[*mesh.image];
  return create_gpu_mesh(device, mesh.vertices, mesh.indices, std::move(material), mesh.opacity, mesh.outfit_category);
}

std::vector<GpuMesh> upload_level(WGPUDevice device, WGPUQueue queue, const Renderer& renderer, const Level& level) {
  return upload_meshes<LevelMesh>(device, queue, renderer.material_bind_group_layout.get(), level.meshes, level.images);
}

CharacterModel upload_character_model(CharacterData data, WGPUDevice device, WGPUQueue queue,
                                      const Renderer& renderer) {
  CharacterModel model;
  model.meshes =
      upload_meshes<MeshData>(device, queue, renderer.material_bind_group_layout.get(), data.primitives, data.images);
  model.posable = posable_model(std::move(data));
  JointTexture joints =
      create_joint_texture(device, queue, renderer.joint_bind_group_layout.get(), model.posable.joint_count);
  model.joint_texture = std::move(joints.texture);
  model.joint_bind_group = std::move(joints.bind_group);
  return model;
}

std::optional<CharacterModel> load_character_model(uint64_t slot, WGPUDevice device, WGPUQueue queue,
                                                   const Renderer& renderer) {
  auto data = read_character_slot(slot);
  if (!data) return std::nullopt;
  return upload_character_model(std::move(*data), device, queue, renderer);
}

}  // namespace ulvena
