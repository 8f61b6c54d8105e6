// Uploading CPU models: material images, meshes, levels and character models with their joint textures.
#include "src/renderer/model_upload.h"

#include "platform/gpu/builders.h"
#include "src/renderer/joint_texture.h"

namespace ulvena {

std::vector<PreparedTexture> prepare_images(std::span<const ImageData> images, uint32_t max_dimension) {
  std::vector<ModelImage> sources;
  sources.reserve(images.size());
  for (const ImageData& image : images) sources.push_back({image.pixels, image.width, image.height});
  return prepare_model_textures(sources, max_dimension);
}

std::vector<GpuRef<WGPUBindGroup>> upload_images(WGPUDevice device, WGPUQueue queue,
                                                 WGPUBindGroupLayout material_layout,
                                                 std::span<const ImageData> images,
                                                 std::span<const PreparedTexture> prepared,
                                                 gpu::StagingBuffer* staging) {
  // A `prepared` of any other length than one per image, the empty default included, is ignored
  // and the chains are built here against the device's largest texture side; prepared_here owns
  // them while `prepared` views them.
  std::vector<PreparedTexture> prepared_here;
  if (prepared.size() != images.size()) {
    prepared_here = prepare_images(images, gpu::max_texture_side(device));
    prepared = prepared_here;
  }
  // One group per prepared texture, in order, so group i belongs to image i and upload_mesh can
  // index the result by a mesh's image number.
  std::vector<GpuRef<WGPUBindGroup>> groups;
  groups.reserve(prepared.size());
  for (const PreparedTexture& texture : prepared)
    groups.push_back(upload_model_texture(device, queue, material_layout, texture, staging));
  return groups;
}

std::optional<GpuMesh> upload_mesh(WGPUDevice device, const MeshData& mesh,
                                   std::span<const GpuRef<WGPUBindGroup>> materials, gpu::StagingBuffer* staging) {
  GpuRef<WGPUBindGroup> material;
  // A mesh with no image, or with an index past the end (image 5 with three materials), keeps an
  // empty `material` and is passed on without a group.
  if (mesh.image && *mesh.image < materials.size()) material = materials[*mesh.image];
  // Whatever create_gpu_mesh refuses comes back as nullopt, which upload_mesh_parts drops.
  return create_gpu_mesh(device, mesh.vertices, mesh.indices, std::move(material), mesh.opacity, mesh.outfit_category,
                         staging);
}

namespace {

// The room an upload of these meshes and textures takes in a staging batch.
uint64_t staging_room(std::span<const MeshData* const> meshes, std::span<const PreparedTexture> textures) {
  // The sum of one buffer room per vertex array and per index array, plus one texture level room
  // for every level of every chain: a 4x2 image adds three terms, for 4x2, 2x1 and 1x1.
  uint64_t room = 0;
  for (const MeshData* mesh : meshes)
    room += gpu::StagingBuffer::buffer_room(mesh->vertices.size() * sizeof(Vertex)) +
            gpu::StagingBuffer::buffer_room(mesh->indices.size() * sizeof(uint32_t));
  for (const PreparedTexture& texture : textures)
    for (const MipLevel& level : texture.chain)
      room += gpu::StagingBuffer::texture_level_room(level.width, level.height);
  return room;
}

}  // namespace

std::vector<GpuMesh> upload_mesh_parts(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout material_layout,
                                       std::span<const MeshData* const> meshes, std::span<const ImageData> images,
                                       std::span<const PreparedTexture> prepared, gpu::StagingBuffer* staging) {
  // Made here once, when not given, so that the batch's room can count the mip levels.
  std::vector<PreparedTexture> prepared_here;
  if (prepared.size() != images.size()) {
    prepared_here = prepare_images(images, gpu::max_texture_side(device));
    prepared = prepared_here;
  }
  // When begin fails the pointer is cleared, so every copy below goes through the queue and
  // CloseBatch does not end a batch that never began.
  if (staging && !staging->begin(device, queue, staging_room(meshes, prepared))) staging = nullptr;
  // The batch is closed however this ends, so that a failure here leaves the buffer to the next upload.
  struct CloseBatch {
    gpu::StagingBuffer* staging;
    ~CloseBatch() {
      if (staging) staging->end();
    }
  } close_batch{staging};
  // Images go first because the meshes look up their materials in these groups; with a batch open,
  // both land in the same batch.
  const std::vector<GpuRef<WGPUBindGroup>> materials =
      upload_images(device, queue, material_layout, images, prepared, staging);
  std::vector<GpuMesh> uploaded;
  uploaded.reserve(meshes.size());
  for (const MeshData* mesh : meshes)
    if (auto gpu = upload_mesh(device, *mesh, materials, staging)) uploaded.push_back(std::move(*gpu));
  return uploaded;
}

std::vector<PreparedTexture> prepare_level_textures(const Level& level, uint32_t max_dimension) {
  return prepare_images(level.images, max_dimension);
}

std::vector<GpuMesh> upload_level(WGPUDevice device, WGPUQueue queue, const Renderer& renderer, const Level& level,
                                  std::span<const PreparedTexture> prepared) {
  // Only level uploads go through the renderer's staging buffer; upload_character_model passes
  // none, so its copies go through the queue.
  return upload_meshes<LevelMesh>(device, queue, renderer.material_bind_group_layout.get(), level.meshes, level.images,
                                  prepared, renderer.level_staging.get());
}

std::vector<PreparedTexture> prepare_character_textures(const CharacterData& data, uint32_t max_dimension) {
  return prepare_images(data.images, max_dimension);
}

CharacterModel upload_character_model(CharacterData data, WGPUDevice device, WGPUQueue queue, const Renderer& renderer,
                                      std::span<const PreparedTexture> prepared) {
  CharacterModel model;
  model.meshes = upload_meshes<MeshData>(device, queue, renderer.material_bind_group_layout.get(), data.primitives,
                                         data.images, prepared);
  // This must follow the mesh upload: `data` is moved into the posable half here, and
  // upload_meshes read its primitives and images through spans.
  model.posable = posable_model(std::move(data));
  // The joint texture is sized by the posable model's joint count, so it can only be made after
  // posable_model.
  JointTexture joints =
      create_joint_texture(device, queue, renderer.joint_bind_group_layout.get(), model.posable.joint_count);
  model.joint_texture = std::move(joints.texture);
  model.joint_bind_group = std::move(joints.bind_group);
  return model;
}

std::optional<CharacterModel> load_character_model(uint64_t slot, WGPUDevice device, WGPUQueue queue,
                                                   const Renderer& renderer) {
  auto data = read_character_slot(slot);
  // With an unreadable slot nothing reaches the GPU; otherwise the default empty `prepared` makes
  // the upload build the mip chains itself.
  if (!data) return std::nullopt;
  return upload_character_model(std::move(*data), device, queue, renderer);
}

}  // namespace ulvena
