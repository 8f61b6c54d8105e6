// GPU meshes: the two coloured cubes and meshes uploaded from CPU data, with their bounds.
#include "src/renderer/gpu_mesh.h"

#include <algorithm>
#include <cmath>

#include "platform/gpu/builders.h"

namespace ulvena {

namespace {

using Rgb = std::array<float, 3>;
constexpr Rgb kA{0.8f, 0.2f, 0.1f};
constexpr Rgb kB{0.9f, 0.5f, 0.1f};
constexpr Rgb kC{0.6f, 0.3f, 0.1f};
constexpr Rgb kD{0.5f, 0.1f, 0.05f};
constexpr Rgb kE{0.9f, 0.8f, 0.2f};
constexpr Rgb kF{0.8f, 0.6f, 0.4f};

}  // namespace

// Half the edge spans x and z (-h to h) while y runs from 0 to the full edge, which puts the
// origin at the centre of the bottom face. On the four side faces corners 0 and 1 lie at y = 0 and
// corners 2 and 3 at y = edge, so each side's colour pairs split into a bottom colour and a top
// colour.
std::array<Vertex, 24> cube_vertices(float edge) {
  const float h = edge / 2.0f, e = edge;
  struct Face {
    std::array<float, 3> normal;
    std::array<std::array<float, 3>, 4> positions;
    std::array<Rgb, 4> colors;
  };
  const Face faces[6] = {
      {{0, 0, 1}, {{{-h, 0, h}, {h, 0, h}, {h, e, h}, {-h, e, h}}}, {kA, kA, kB, kB}},
      {{0, 0, -1}, {{{h, 0, -h}, {-h, 0, -h}, {-h, e, -h}, {h, e, -h}}}, {kC, kC, kD, kD}},
      {{1, 0, 0}, {{{h, 0, h}, {h, 0, -h}, {h, e, -h}, {h, e, h}}}, {kB, kB, kE, kE}},
      {{-1, 0, 0}, {{{-h, 0, -h}, {-h, 0, h}, {-h, e, h}, {-h, e, -h}}}, {kC, kC, kD, kD}},
      {{0, 1, 0}, {{{-h, e, h}, {h, e, h}, {h, e, -h}, {-h, e, -h}}}, {kF, kF, kE, kE}},
      {{0, -1, 0}, {{{-h, 0, -h}, {h, 0, -h}, {h, 0, h}, {-h, 0, h}}}, {kD, kD, kC, kC}},
  };
  std::array<Vertex, 24> vertices{};
  for (int f = 0; f < 6; ++f)
    for (int k = 0; k < 4; ++k) {
      // Vertex f * 4 + k is corner k of face f, the layout that cube_indices relies on.
      Vertex& v = vertices[f * 4 + k];
      v.position = faces[f].positions[k];
      v.normal = faces[f].normal;
      v.color = faces[f].colors[k];
      v.uv = {0.0f, 0.0f};
      // Every vertex is bound wholly to joint 0 with weight 1, so an identity row 0 draws the cube
      // exactly as built.
      v.joints = {0, 0, 0, 0};
      v.weights = {1.0f, 0.0f, 0.0f, 0.0f};
    }
  return vertices;
}

std::array<uint16_t, 36> cube_indices() {
  std::array<uint16_t, 36> indices{};
  for (uint16_t f = 0; f < 6; ++f) {
    // Face f owns vertices 4f to 4f + 3 and becomes triangles (b, b+1, b+2) and (b, b+2, b+3). For
    // f = 2 that writes 8, 9, 10, 8, 10, 11 into slots 12 to 17. The largest index, 23, fits in 16
    // bits.
    const uint16_t b = static_cast<uint16_t>(4 * f);
    const uint16_t tri[6] = {b, static_cast<uint16_t>(b + 1), static_cast<uint16_t>(b + 2),
                             b, static_cast<uint16_t>(b + 2), static_cast<uint16_t>(b + 3)};
    std::copy(tri, tri + 6, indices.begin() + 6 * f);
  }
  return indices;
}

void set_mesh_bounds(GpuMesh& mesh, std::span<const Vertex> vertices) {
  // An empty span sets has_bounds to false and leaves the old box fields as they were. Otherwise
  // the box starts at vertex 0's position, which is one of the points the loop adds anyway.
  mesh.has_bounds = !vertices.empty();
  if (!mesh.has_bounds) return;
  std::array<float, 3> lo = vertices[0].position, hi = vertices[0].position;
  mesh.convex_weights = true;
  for (const Vertex& v : vertices) {
    // `all` sums every weight, and `first` sums only the weights whose joint is 0. A vertex at (2,
    // 0, 0) with weights 0.5 and 0.5 on joints 0 and 1 gives all = 1 and first = 0.5, so both x =
    // 2 and x = 1 go into the box.
    float all = 0.0f, first = 0.0f;
    for (int k = 0; k < 4; ++k) {
      all += v.weights[k];
      if (v.joints[k] == 0) first += v.weights[k];
      // The negated comparison also clears convex_weights for a NaN weight.
      if (!(v.weights[k] >= 0.0f)) mesh.convex_weights = false;
    }
    // Written the same way, so a NaN sum fails the 1e-3 tolerance too.
    if (!(std::abs(all - 1.0f) <= 1e-3f)) mesh.convex_weights = false;
    for (float scale : {1.0f, all, first})
      for (int c = 0; c < 3; ++c) {
        const float p = v.position[c] * scale;
        lo[c] = std::min(lo[c], p);
        hi[c] = std::max(hi[c], p);
      }
  }
  mesh.bounds_min = lo;
  mesh.bounds_max = hi;
}

GpuMesh build_cube_mesh(WGPUDevice device, float edge) {
  const auto vertices = cube_vertices(edge);
  const auto indices = cube_indices();
  GpuMesh mesh;
  // sizeof on the std::arrays gives their whole byte size: 24 vertices, and 72 bytes of indices.
  mesh.vertex_buffer =
      gpu::create_buffer_with_data(device, "vertex buffer", WGPUBufferUsage_Vertex, vertices.data(), sizeof(vertices));
  mesh.index_buffer =
      gpu::create_buffer_with_data(device, "index buffer", WGPUBufferUsage_Index, indices.data(), sizeof(indices));
  mesh.index_count = static_cast<uint32_t>(indices.size());
  mesh.opacity = 1.0f;
  mesh.index_format = IndexFormat::Uint16;
  mesh.outfit_category = OutfitCategory::AlwaysDrawn;
  // No material group is set. Every weight is 1 on joint 0, so the bounds come out as the plain
  // box (x and z in [-edge/2, edge/2], y in [0, edge]) with convex_weights true.
  set_mesh_bounds(mesh, vertices);
  return mesh;
}

std::optional<GpuMesh> create_gpu_mesh(WGPUDevice device, std::span<const Vertex> vertices,
                                       std::span<const uint32_t> indices, GpuRef<WGPUBindGroup> material, float opacity,
                                       OutfitCategory category, gpu::StagingBuffer* staging) {
  // Both checks come before max_element, which would dereference the end of an empty range.
  if (vertices.empty() || indices.empty()) return std::nullopt;
  // An index past the vertex buffer fails validation at draw time and loses the whole frame.
  if (*std::max_element(indices.begin(), indices.end()) >= vertices.size()) return std::nullopt;
  GpuMesh mesh;
  // The staging batch is used only when one is given and still open; otherwise each buffer is
  // created with its contents already in place.
  auto buffer = [&](std::string_view label, WGPUBufferUsage usage, const void* bytes, size_t size) {
    return staging && staging->open() ? staging->buffer_with_data(label, usage, bytes, size)
                                      : gpu::create_buffer_with_data(device, label, usage, bytes, size);
  };
  mesh.vertex_buffer = buffer("vertex buffer", WGPUBufferUsage_Vertex, vertices.data(), vertices.size_bytes());
  mesh.index_buffer = buffer("index buffer", WGPUBufferUsage_Index, indices.data(), indices.size_bytes());
  // The mesh takes over the caller's reference to the material group.
  mesh.material_bind_group = std::move(material);
  mesh.index_count = static_cast<uint32_t>(indices.size());
  mesh.opacity = opacity;
  mesh.index_format = IndexFormat::Uint32;
  mesh.outfit_category = category;
  set_mesh_bounds(mesh, vertices);
  return mesh;
}

}  // namespace ulvena
