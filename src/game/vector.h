// Vector and Quaternion: the game's small value types for positions, directions and orientations.
#pragma once
#include <cmath>
#include <ostream>

namespace ulvena {

// Three f32 components in world units; y is up.
struct Vector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  friend constexpr Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vector operator*(Vector a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr bool operator==(Vector a, Vector b) = default;
};

inline float dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline Vector cross(Vector a, Vector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
inline float length(Vector v) { return std::sqrt(dot(v, v)); }
inline Vector normalize(Vector v) {
  float l = length(v);
  return l > 0.0f ? v * (1.0f / l) : Vector{};
}

// The debug text names the type and its fields: "Vector { x: 1.0, y: 2.0, z: 3.0 }".
std::ostream& operator<<(std::ostream& out, const Vector& v);

// An orientation stored w first (w, x, y, z).
struct Quaternion {
  float w = 1.0f, x = 0.0f, y = 0.0f, z = 0.0f;
  friend constexpr bool operator==(Quaternion a, Quaternion b) = default;
};

}  // namespace ulvena
