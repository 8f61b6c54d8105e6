// Every upload of CPU models to the GPU: one path for the meshes and material images of levels and character
// models, and the character model with its joint texture.
#pragma once
#include <concepts>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/game/level.h"
#include "src/mesh/character_model.h"
#include "src/mesh/mesh_data.h"
#include "src/renderer/gpu_mesh.h"
#include "src/renderer/model_texture.h"
#include "src/renderer/renderer.h"

namespace ulvena {

// A character model: its posable CPU half, the drawables of its primitives and the texture through which the
// vertex shader reads its skinning matrices.
struct CharacterModel {
  std::vector<GpuMesh> meshes;             // one per usable primitive, in file order
  PosableModel posable;                    // skeleton, clips, playback and skin_matrices
  GpuRef<WGPUTexture> joint_texture;       // "joint matrices": 4 x max(joints, 1)
  GpuRef<WGPUBindGroup> joint_bind_group;  // "joint bind group"
};

// The images' textures made ready for upload_images, on any thread: the mip chains, side by side
// (prepare_model_textures), in order.
std::vector<PreparedTexture> prepare_images(std::span<const ImageData> images, uint32_t max_dimension);

// Every image as one mip-mapped material group (upload_model_texture) under `material_layout`, in order; an image
// without usable pixels gets the white fallback texture. `prepared`, when it holds one entry per image, are the
// images' textures made ready beforehand (prepare_images); otherwise they are prepared here, side by side.
std::vector<GpuRef<WGPUBindGroup>> upload_images(WGPUDevice device, WGPUQueue queue,
                                                 WGPUBindGroupLayout material_layout,
                                                 std::span<const ImageData> images,
                                                 std::span<const PreparedTexture> prepared = {},
                                                 gpu::StagingBuffer* staging = nullptr);

// One mesh with 32-bit indices and the group of the image it names (none, or past the end of `materials`: the
// default white texture). Nothing when it cannot be drawn (see create_gpu_mesh).
std::optional<GpuMesh> upload_mesh(WGPUDevice device, const MeshData& mesh,
                                   std::span<const GpuRef<WGPUBindGroup>> materials,
                                   gpu::StagingBuffer* staging = nullptr);

// upload_meshes over the meshes' common part.
std::vector<GpuMesh> upload_mesh_parts(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout material_layout,
                                       std::span<const MeshData* const> meshes, std::span<const ImageData> images,
                                       std::span<const PreparedTexture> prepared, gpu::StagingBuffer* staging);

// The one upload of a model's meshes and images, for levels and characters alike: each image becomes one group
// shared by the meshes that name it; the meshes that can be drawn become GpuMeshes, in order. `prepared` as
// upload_images takes them. Given a `staging` buffer, the whole upload is one batch through it when it can
// take one (see StagingBuffer::begin).
template <std::derived_from<MeshData> Mesh>
std::vector<GpuMesh> upload_meshes(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout material_layout,
                                   std::span<const Mesh> meshes, std::span<const ImageData> images,
                                   std::span<const PreparedTexture> prepared = {},
                                   gpu::StagingBuffer* staging = nullptr) {
  std::vector<const MeshData*> parts;
  parts.reserve(meshes.size());
  for (const MeshData& mesh : meshes) parts.push_back(&mesh);
  return upload_mesh_parts(device, queue, material_layout, parts, images, prepared, staging);
}

// The level's images made ready for upload_level, on any thread (the mip chains, side by side).
std::vector<PreparedTexture> prepare_level_textures(const Level& level, uint32_t max_dimension);

// The GPU meshes of a loaded level, against the Renderer's material layout, with its textures as
// prepare_level_textures made them (or made here when `prepared` does not hold one per image). The upload goes
// through the renderer's `level_staging` when it can; its copies reach the GPU with the next frame (draw_scene).
std::vector<GpuMesh> upload_level(WGPUDevice device, WGPUQueue queue, const Renderer& renderer, const Level& level,
                                  std::span<const PreparedTexture> prepared = {});

// The model's images made ready for upload_character_model, on any thread (the mip chains, side by side).
std::vector<PreparedTexture> prepare_character_textures(const CharacterData& data, uint32_t max_dimension);

// A model's data on the GPU: meshes and material textures, and its joint texture "joint matrices" with
// identity rows under the renderer's joint layout. `prepared`: the images' textures as
// prepare_character_textures made them, or made here when it does not hold one per image.
CharacterModel upload_character_model(CharacterData data, WGPUDevice device, WGPUQueue queue, const Renderer& renderer,
                                      std::span<const PreparedTexture> prepared = {});

// A slot's model: its file read (load_asset), its meshes and material textures uploaded, and its joint texture
// "joint matrices" with identity rows under the renderer's joint layout. Nothing when the file cannot be read
// or used (the reader's one line printed).
std::optional<CharacterModel> load_character_model(uint64_t slot, WGPUDevice device, WGPUQueue queue,
                                                   const Renderer& renderer);

}  // namespace ulvena
