// Uploading CPU meshes and their RGBA8 material images (a level's) as GpuMeshes sharing one group per image.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/game/level.h"
#include "src/mesh/gpu_mesh.h"
#include "src/mesh/model_texture.h"
#include "src/renderer/renderer.h"

namespace ulvena {

struct MeshData {
  std::span<const Vertex> vertices;
  std::span<const uint32_t> indices;
  std::optional<uint32_t> image;  // index into the images; none, or past the end: the default white texture
  float opacity = 1.0f;           // below 1: drawn translucent with this blend constant
};

struct ImageData {
  std::span<const uint8_t> pixels;  // width x height x 4 bytes, row 0 first
  uint32_t width = 0;
  uint32_t height = 0;
};

// Every image becomes one mip-mapped material group (create_model_texture), shared by the meshes that name it;
// every mesh with vertices and indices becomes a GpuMesh with 32-bit indices, in order (a mesh that cannot be
// drawn is left out). `prepared`, when it holds one entry per image, are the images' textures made ready
// beforehand (prepare_model_textures); otherwise they are prepared here, side by side.
std::vector<GpuMesh> upload_meshes(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout material_layout,
                                   std::span<const MeshData> meshes, std::span<const ImageData> images,
                                   std::span<const PreparedTexture> prepared = {});

// The level's images made ready for upload_level, on any thread (the mip chains, side by side).
std::vector<PreparedTexture> prepare_level_textures(const Level& level, uint32_t max_dimension);

// The GPU meshes of a loaded level, against the Renderer's material layout, with its textures as
// prepare_level_textures made them (or made here when `prepared` does not hold one per image).
std::vector<GpuMesh> upload_level(WGPUDevice device, WGPUQueue queue, const Renderer& renderer, const Level& level,
                                  std::span<const PreparedTexture> prepared = {});

}  // namespace ulvena
