// Mat4: the 4x4 f32 matrix of skinning and of every draw (column-major, acting on column vectors).
#pragma once
#include <array>

namespace ulvena {

// Element (row r, column c) is m[c * 4 + r]: the layout WGSL's mat4x4<f32> expects.
struct Mat4 {
  std::array<float, 16> m{};
  float& at(int row, int col) { return m[col * 4 + row]; }
  float at(int row, int col) const { return m[col * 4 + row]; }
  friend bool operator==(const Mat4&, const Mat4&) = default;
};

Mat4 mat4_identity();
Mat4 operator*(const Mat4& a, const Mat4& b);

}  // namespace ulvena
