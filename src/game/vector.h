// Vector and Quaternion: the game's small value types for positions, directions and orientations.
#pragma once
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

}  // namespace ulvena
