// The mesh half of a character model on the GPU (material textures and meshes), and reading a slot's file.
#include <vector>

#include "src/base/assets.h"
#include "src/base/log.h"
#include "src/mesh/character_model.h"
#include "src/mesh/model_texture.h"

namespace ulvena {

CharacterModel upload_character_meshes(CharacterData data, WGPUDevice device, WGPUQueue queue,
                                       WGPUBindGroupLayout material_layout) {
  // One material group per image, shared by every mesh that uses it. An image that could not be decoded
  // (no pixels) gets the white fallback of create_model_texture.
  std::vector<GpuRef<WGPUBindGroup>> images;
  images.reserve(data.images.size());
  for (const CharacterImage& image : data.images)
    images.push_back(create_model_texture(device, queue, material_layout, image.pixels, image.width, image.height));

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

std::optional<CharacterData> read_character_slot(uint64_t slot) {
  if (slot >= kCharacterFiles.size()) return std::nullopt;
  const char* path = kCharacterFiles[slot];
  auto bytes = load_asset(path);
  if (!bytes) return std::nullopt;
  auto data = read_character_data(path, *bytes);
  if (auto* line = std::get_if<std::string>(&data)) {
    log_line(*line);
    return std::nullopt;
  }
  return std::get<CharacterData>(std::move(data));
}

}  // namespace ulvena
