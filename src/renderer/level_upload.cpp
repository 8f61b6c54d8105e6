// Uploading CPU meshes and their RGBA8 material images as GpuMeshes.
#include "src/renderer/level_upload.h"

#include "src/mesh/model_texture.h"

namespace ulvena {

std::vector<GpuMesh> upload_meshes(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout material_layout,
                                   std::span<const MeshData> meshes, std::span<const ImageData> images) {
  std::vector<GpuRef<WGPUBindGroup>> groups;
  groups.reserve(images.size());
  for (const ImageData& image : images)
    groups.push_back(create_model_texture(device, queue, material_layout, image.pixels, image.width, image.height));
  std::vector<GpuMesh> uploaded;
  uploaded.reserve(meshes.size());
  for (const MeshData& mesh : meshes) {
    GpuRef<WGPUBindGroup> material;
    if (mesh.image && *mesh.image < groups.size()) material = groups[*mesh.image];
    if (auto gpu = create_gpu_mesh(device, mesh.vertices, mesh.indices, std::move(material), mesh.opacity,
                                   OutfitCategory::AlwaysDrawn))
      uploaded.push_back(std::move(*gpu));
  }
  return uploaded;
}

std::vector<GpuMesh> upload_level(WGPUDevice device, WGPUQueue queue, const Renderer& renderer, const Level& level) {
  std::vector<MeshData> meshes;
  meshes.reserve(level.meshes.size());
  for (const LevelMesh& mesh : level.meshes) meshes.push_back({mesh.vertices, mesh.indices, mesh.image, mesh.opacity});
  std::vector<ImageData> images;
  images.reserve(level.images.size());
  for (const LevelImage& image : level.images) images.push_back({image.pixels, image.width, image.height});
  return upload_meshes(device, queue, renderer.material_bind_group_layout.get(), meshes, images);
}

}  // namespace ulvena
