// Vertex: the one vertex format of levels, characters and cubes, built on the CPU and uploaded as it is.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace ulvena {

// The GPU vertex: 76 bytes packed back to back, shader locations 0 to 5 in field order.
struct Vertex {
  std::array<float, 3> position;                         // model space
  std::array<float, 3> normal;                           // model space, unit length
  std::array<float, 3> color;                            // sRGB-encoded; the shader converts it to linear
  std::array<float, 2> uv;                               // material texture coordinate
  std::array<uint32_t, 4> joints{0, 0, 0, 0};            // indices into the model's joint matrices
  std::array<float, 4> weights{1.0f, 0.0f, 0.0f, 0.0f};  // unskinned: all on joint 0 (identity)
};
static_assert(sizeof(Vertex) == 76);
static_assert(offsetof(Vertex, normal) == 12 && offsetof(Vertex, color) == 24 && offsetof(Vertex, uv) == 36);
static_assert(offsetof(Vertex, joints) == 44 && offsetof(Vertex, weights) == 60);

}  // namespace ulvena
