// GpuMesh: the one drawable of levels, characters and cubes; the two cubes.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "platform/gpu/gpu_ref.h"
#include "platform/gpu/staging.h"
#include "src/mesh/mesh_data.h"

namespace ulvena {

using gpu::GpuRef;

enum class IndexFormat : uint8_t { Uint16 = 0, Uint32 = 1 };

// One drawable. It owns its buffers and one reference to its material group; never changed once built.
struct GpuMesh {
  GpuRef<WGPUBuffer> vertex_buffer;           // "vertex buffer"
  GpuRef<WGPUBuffer> index_buffer;            // "index buffer"
  GpuRef<WGPUBindGroup> material_bind_group;  // empty: the renderer's default white texture
  uint32_t index_count = 0;
  float opacity = 1.0f;  // below 1: drawn translucent with this blend constant
  IndexFormat index_format = IndexFormat::Uint16;
  OutfitCategory outfit_category = OutfitCategory::AlwaysDrawn;
  // Model-space box around every vertex as the default joint texture places it, for skipping draws that
  // cannot reach the picture; meshes built elsewhere without it are always drawn.
  bool has_bounds = false;
  std::array<float, 3> bounds_min{0, 0, 0};
  std::array<float, 3> bounds_max{0, 0, 0};
  bool convex_weights = false;  // every vertex's weights are at least 0 and add up to 1 (within 1e-3)
};

// Fills the mesh's bounds from its vertices. An unskinned draw multiplies each position by the weights of
// the joints that read identity (all of them or joint 0 alone, depending on how the GPU treats rows past the
// end of the 1-row default joint texture), so both scalings count, and the plain position too.
void set_mesh_bounds(GpuMesh& mesh, std::span<const Vertex> vertices);

// The coloured box of a cube: origin at the centre of its bottom face, 24 vertices (four per face, faces
// +z, -z, +x, -x, +y, -y) and 36 indices, counter-clockwise from outside.
std::array<Vertex, 24> cube_vertices(float edge);
std::array<uint16_t, 36> cube_indices();

// A cube of the given edge (1.2 for enemies, 0.3 for shots and shield orbs); both buffers are created with
// their contents, so no queue is needed.
GpuMesh build_cube_mesh(WGPUDevice device, float edge);

// A level or character mesh from CPU data: 32-bit indices. Nothing when there is no vertex or no index (an
// empty buffer cannot be bound), or when an index points past the vertices. With an open `staging` batch the
// buffers are filled by its copies, otherwise while mapped at creation.
std::optional<GpuMesh> create_gpu_mesh(WGPUDevice device, std::span<const Vertex> vertices,
                                       std::span<const uint32_t> indices, GpuRef<WGPUBindGroup> material, float opacity,
                                       OutfitCategory category, gpu::StagingBuffer* staging = nullptr);

}  // namespace ulvena
