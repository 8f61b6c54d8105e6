// Small value types of the collision world: vectors, boxes and the NaN-tolerant min/max they are built with.
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>
#include <iosfwd>
#include <limits>
#include <string>

namespace hullark {

// Three f32 components in world units; y is up.
struct Vector {
  float x = 0.0f, y = 0.0f, z = 0.0f;
  friend constexpr Vector operator+(Vector a, Vector b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend constexpr Vector operator-(Vector a, Vector b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend constexpr Vector operator*(Vector a, float s) { return {a.x * s, a.y * s, a.z * s}; }
  friend constexpr bool operator==(Vector a, Vector b) = default;
};

// The debug text names the type and its fields: "Vector { x: 1.0, y: 2.0, z: 3.0 }".
// Shortest digits that read back as the same f32, always with a fractional part ("1.0", "0.1"); magnitudes below
// 1e-4 or from 1e16 on in exponent form ("1e-5", "1.5e16"); "NaN", "inf", "-inf".
std::string float_text(float v);
std::ostream& operator<<(std::ostream& out, const Vector& v);

constexpr float dot(Vector a, Vector b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
constexpr Vector cross(Vector a, Vector b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// Minimum and maximum where a NaN operand loses to the other one (both NaN give NaN).
constexpr float min_ignoring_nan(float a, float b) { return (b < a || a != a) ? b : a; }
constexpr float max_ignoring_nan(float a, float b) { return (b > a || a != a) ? b : a; }

inline constexpr float kInfinity = std::numeric_limits<float>::infinity();

// An axis-aligned box; the default one is empty (min +inf, max -inf) and overlaps nothing.
struct Aabb {
  Vector min{kInfinity, kInfinity, kInfinity};
  Vector max{-kInfinity, -kInfinity, -kInfinity};

  void grow(Vector p) {
    min = {min_ignoring_nan(min.x, p.x), min_ignoring_nan(min.y, p.y), min_ignoring_nan(min.z, p.z)};
    max = {max_ignoring_nan(max.x, p.x), max_ignoring_nan(max.y, p.y), max_ignoring_nan(max.z, p.z)};
  }
  void grow(const Aabb& b) {
    min = {min_ignoring_nan(min.x, b.min.x), min_ignoring_nan(min.y, b.min.y), min_ignoring_nan(min.z, b.min.z)};
    max = {max_ignoring_nan(max.x, b.max.x), max_ignoring_nan(max.y, b.max.y), max_ignoring_nan(max.z, b.max.z)};
  }
};

// Touching boxes overlap; a NaN side or an empty box never does.
constexpr bool overlaps(const Aabb& a, const Aabb& b) {
  return a.min.x <= b.max.x && a.max.x >= b.min.x && a.min.y <= b.max.y && a.max.y >= b.min.y && a.min.z <= b.max.z &&
         a.max.z >= b.min.z;
}

// A key whose signed integer order is the IEEE total order of f32 (-NaN first, then -inf ... +inf, +NaN last),
// so that sorting never meets the unordered comparisons of NaN.
inline int32_t total_order_key(float f) {
  int32_t bits;
  std::memcpy(&bits, &f, sizeof bits);
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}

}  // namespace hullark
