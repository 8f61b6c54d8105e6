// The small math types every room shares: Vector, Quaternion and Mat4.
#pragma once
#include <array>
#include <cmath>
#include <ostream>

#include "hullark/hullark.h"

namespace ulvena {

// Three f32 components in world units; y is up. The collision world's own type, so that positions pass
// between the game and its collision queries unconverted.
using Vector = hullark::Vector;
using hullark::cross;
using hullark::dot;

inline float length(Vector v) { return std::sqrt(dot(v, v)); }
inline Vector normalize(Vector v) {
  float l = length(v);
  return l > 0.0f ? v * (1.0f / l) : Vector{};
}

// An orientation stored w first (w, x, y, z).
struct Quaternion {
  float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;
  friend constexpr bool operator==(Quaternion a, Quaternion b) = default;
};

// The 4x4 f32 matrix of skinning and of every draw (column-major, acting on column vectors). Element (row r,
// column c) is m[c * 4 + r]: the layout WGSL's mat4x4<f32> expects.
struct Mat4 {
  std::array<float, 16> m{};
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  friend bool operator==(const Mat4&, const Mat4&) = default;
};

Mat4 mat4_identity();
Mat4 operator*(const Mat4& a, const Mat4& b);

}  // namespace ulvena
