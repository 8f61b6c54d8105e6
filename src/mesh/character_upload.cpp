// The mesh half of a character model on the GPU (material textures and meshes), and reading a slot's file.
#include <vector>

#include "platform/gpu/builders.h"
#include "src/base/assets.h"
#include "src/base/log.h"
#include "src/mesh/character_model.h"
#include "src/mesh/model_texture.h"

namespace ulvena {

std::vector<PreparedTexture> prepare_character_textures(const CharacterData& data, uint32_t max_dimension) {
  std::vector<ModelImage> images;
  images.reserve(data.images.size());
  for (const CharacterImage& image : data.images) images.push_back({image.pixels, image.width, image.height});
  return prepare_model_textures(images, max_dimension);
}

CharacterModel upload_character_meshes(CharacterData data, WGPUDevice device, WGPUQueue queue,
                                       WGPUBindGroupLayout material_layout, std::span<const PreparedTexture> prepared) {
  // One material group per image, shared by every mesh that uses it. An image that could not be decoded
  // (no pixels) gets the white fallback of prepare_model_texture.
  std::vector<PreparedTexture> prepared_here;
  if (prepared.size() != data.images.size()) {
    prepared_here = prepare_character_textures(data, gpu::max_texture_side(device));
    prepared = prepared_here;
  }
  std::vector<GpuRef<WGPUBindGroup>> images;
  images.reserve(prepared.size());
  for (const PreparedTexture& texture : prepared)
    images.push_back(upload_model_texture(device, queue, material_layout, texture));

  std::vector<GpuMesh> meshes;
  for (const SkinnedPrimitive& prim : data.primitives) {
    GpuRef<WGPUBindGroup> material;
    if (prim.image && *prim.image < images.size()) material = images[*prim.image];
    if (auto mesh =
            create_gpu_mesh(device, prim.vertices, prim.indices, std::move(material), 1.0f, prim.outfit_category))
      meshes.push_back(std::move(*mesh));
  }

  CharacterModel model = posable_model(std::move(data));
  model.meshes = std::move(meshes);
  return model;
}

std::variant<CharacterData, std::string> read_character_file(uint64_t slot) {
  if (slot >= kCharacterFiles.size()) return std::string();
  const char* path = kCharacterFiles[slot];
  auto bytes = load_asset(path);
  if (!bytes) return std::string();
  return read_character_data(path, *bytes);
}

std::optional<CharacterData> read_character_slot(uint64_t slot) {
  auto data = read_character_file(slot);
  if (auto* line = std::get_if<std::string>(&data)) {
    if (!line->empty()) log_line(*line);
    return std::nullopt;
  }
  return std::get<CharacterData>(std::move(data));
}

}  // namespace ulvena
