// Uploading CPU meshes and their RGBA8 material images as GpuMeshes.
#include "src/renderer/level_upload.h"

#include "platform/gpu/builders.h"

namespace ulvena {

namespace {

std::vector<PreparedTexture> prepare_images(std::span<const ImageData> images, uint32_t max_dimension) {
  std::vector<ModelImage> sources;
  sources.reserve(images.size());
  // Repackages each image's pixel view and size in the same order, so result i belongs to image i.
  for (const ImageData& image : images) sources.push_back({image.pixels, image.width, image.height});
  return prepare_model_textures(sources, max_dimension);
}

}  // namespace

std::vector<GpuMesh> upload_meshes(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout material_layout,
                                   std::span<const MeshData> meshes, std::span<const ImageData> images,
                                   std::span<const PreparedTexture> prepared) {
  std::vector<PreparedTexture> prepared_here;
  // Prepared textures are used only when there is exactly one per image; any other count,
  // including the empty default, prepares them here. prepared_here lives to the end of the
  // function, so the span pointed at it stays valid.
  if (prepared.size() != images.size()) {
    prepared_here = prepare_images(images, gpu::max_texture_side(device));
    prepared = prepared_here;
  }
  std::vector<GpuRef<WGPUBindGroup>> groups;
  groups.reserve(prepared.size());
  // One material group per image, built in order, so a mesh's image index can index groups
  // directly.
  for (const PreparedTexture& texture : prepared)
    groups.push_back(upload_model_texture(device, queue, material_layout, texture));
  std::vector<GpuMesh> uploaded;
  uploaded.reserve(meshes.size());
  for (const MeshData& mesh : meshes) {
    GpuRef<WGPUBindGroup> material;
    // Copying the GpuRef adds a reference, so meshes naming the same image share one group. An
    // index past the end leaves the material empty.
    if (mesh.image && *mesh.image < groups.size()) material = groups[*mesh.image];
    // A mesh with no vertices or indices, or with an index out of range, yields nothing and is
    // skipped. The result can therefore be shorter than `meshes`, and its positions need not
    // match.
    if (auto gpu = create_gpu_mesh(device, mesh.vertices, mesh.indices, std::move(material), mesh.opacity,
                                   OutfitCategory::AlwaysDrawn))
      uploaded.push_back(std::move(*gpu));
  }
  return uploaded;
}

namespace {

std::vector<ImageData> level_images(const Level& level) {
  std::vector<ImageData> images;
  images.reserve(level.images.size());
  for (const LevelImage& image : level.images) images.push_back({image.pixels, image.width, image.height});
  return images;
}

}  // namespace

std::vector<PreparedTexture> prepare_level_textures(const Level& level, uint32_t max_dimension) {
  return prepare_images(level_images(level), max_dimension);
}

std::vector<GpuMesh> upload_level(WGPUDevice device, WGPUQueue queue, const Renderer& renderer, const Level& level,
                                  std::span<const PreparedTexture> prepared) {
  std::vector<MeshData> meshes;
  meshes.reserve(level.meshes.size());
  // These MeshData entries only view the level's buffers, so the level must outlive this call.
  for (const LevelMesh& mesh : level.meshes) meshes.push_back({mesh.vertices, mesh.indices, mesh.image, mesh.opacity});
  return upload_meshes(device, queue, renderer.material_bind_group_layout.get(), meshes, level_images(level),
                       prepared);
}

}  // namespace ulvena
