// Small vector, quaternion and matrix helpers of the character generator (float, column-major like glTF).
#pragma once
#include <array>
#include <cmath>

#include "tools/levelgen/geometry.h"

namespace chargen {

// Points and directions are the level generator's.
using levelgen::cross;
using levelgen::dot;
using levelgen::normalized;
using levelgen::V3;
inline float length(V3 v) { return std::sqrt(dot(v, v)); }
inline V3 lerp(V3 a, V3 b, float t) { return a + (b - a) * t; }

// Unit quaternion, stored x, y, z, w as glTF does.
struct Quat {
  float x = 0, y = 0, z = 0, w = 1;
};
inline Quat operator*(Quat a, Quat b) {
  return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
          a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
}
inline Quat axis_angle(V3 axis, float angle) {
  const V3 a = normalized(axis);
  const float s = std::sin(angle / 2);
  return {a.x * s, a.y * s, a.z * s, std::cos(angle / 2)};
}
// Rotation about x (pitch), then y (yaw) and z (roll) applied in that order to the vector: R = Rz * Ry * Rx.
inline Quat euler(V3 e) { return axis_angle({0, 0, 1}, e.z) * axis_angle({0, 1, 0}, e.y) * axis_angle({1, 0, 0}, e.x); }
inline Quat unit(Quat q) {
  const double l = std::sqrt(double(q.x) * q.x + double(q.y) * q.y + double(q.z) * q.z + double(q.w) * q.w);
  return {float(q.x / l), float(q.y / l), float(q.z / l), float(q.w / l)};
}
inline V3 rotate(Quat q, V3 v) {
  const V3 u{q.x, q.y, q.z};
  const V3 t = cross(u, v) * 2.0f;
  return v + t * q.w + cross(u, t);
}

// Column-major 4x4 matrix acting on column vectors.
using Mat4 = std::array<float, 16>;
inline Mat4 identity() { return {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}; }
inline Mat4 trs(V3 t, Quat q, V3 s) {
  const float x = q.x, y = q.y, z = q.z, w = q.w;
  return {(1 - 2 * (y * y + z * z)) * s.x,
          2 * (x * y + w * z) * s.x,
          2 * (x * z - w * y) * s.x,
          0,
          2 * (x * y - w * z) * s.y,
          (1 - 2 * (x * x + z * z)) * s.y,
          2 * (y * z + w * x) * s.y,
          0,
          2 * (x * z + w * y) * s.z,
          2 * (y * z - w * x) * s.z,
          (1 - 2 * (x * x + y * y)) * s.z,
          0,
          t.x,
          t.y,
          t.z,
          1};
}
inline Mat4 operator*(const Mat4& a, const Mat4& b) {
  Mat4 r{};
  for (int c = 0; c < 4; ++c)
    for (int row = 0; row < 4; ++row) {
      float s = 0;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[c * 4 + k];
      r[c * 4 + row] = s;
    }
  return r;
}
inline V3 transform_point(const Mat4& m, V3 p) {
  return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12], m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
          m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}
inline V3 transform_vector(const Mat4& m, V3 v) {
  return {m[0] * v.x + m[4] * v.y + m[8] * v.z, m[1] * v.x + m[5] * v.y + m[9] * v.z,
          m[2] * v.x + m[6] * v.y + m[10] * v.z};
}

inline float clamp01(float t) { return t < 0 ? 0 : t > 1 ? 1 : t; }
inline float smoothstep(float e0, float e1, float x) {
  if (e0 == e1) return x < e0 ? 0.0f : 1.0f;
  const float t = clamp01((x - e0) / (e1 - e0));
  return t * t * (3 - 2 * t);
}

}  // namespace chargen
