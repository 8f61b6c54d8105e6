// 4x4 matrices: products, transforms, projections and the camera and light matrices of a frame.
#include "src/renderer/matrix.h"

#include <cmath>

namespace ulvena {

// The adjugate is built from 3x3 cofactors, and the determinant is the expansion of the first four
// entries against them; each entry is then divided by it. A zero or non-finite determinant returns
// identity, so scaling(0, 1, 1) gives identity while scaling(2, 2, 2) gives 0.5 on the first three
// diagonal entries.
Mat4 inverse(const Mat4& a) {
  // Cofactors in double: projection matrices mix magnitudes from 1e-2 to 1e2.
  double m[16], inv[16];
  for (int i = 0; i < 16; ++i) m[i] = a.m[i];
  inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] +
           m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
  inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] -
           m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
  inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] +
           m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
  inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] -
            m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
  inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] -
           m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
  inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] +
           m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
  inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] -
           m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
  inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] +
            m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
  inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] -
           m[13] * m[3] * m[6];
  inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] -
           m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
  inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] +
            m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
  inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] -
            m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
  inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] +
           m[9] * m[3] * m[6];
  inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] -
           m[8] * m[3] * m[6];
  inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] +
            m[8] * m[3] * m[5];
  inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] -
            m[8] * m[2] * m[5];
  const double det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
  if (det == 0.0 || !std::isfinite(det)) return mat4_identity();
  Mat4 r;
  for (int i = 0; i < 16; ++i) r.m[i] = static_cast<float>(inv[i] / det);
  return r;
}

Mat4 translation(Vector t) {
  Mat4 r = mat4_identity();
  // at(row, column) with column 3 holding the offset, so transform_point adds t to any point.
  r.at(0, 3) = t.x;
  r.at(1, 3) = t.y;
  r.at(2, 3) = t.z;
  return r;
}

Mat4 scaling(float x, float y, float z) {
  Mat4 r;
  r.at(0, 0) = x;
  r.at(1, 1) = y;
  r.at(2, 2) = z;
  r.at(3, 3) = 1.0f;
  return r;
}

// Each column is the image of one axis. For the facing (c, 0, -s, 0) with c = cos a/2 and s = sin
// a/2, column 2 gets 2cs = sin a, then 0, then c² - s² = cos a.
Mat4 rotation(Quaternion q) {
  const float w = q.w, x = q.x, y = q.y, z = q.z;
  Mat4 r = mat4_identity();
  // Column 0.
  r.at(0, 0) = w * w + z * z - x * x - y * y;
  r.at(1, 0) = 2.0f * (w * x - y * z);
  r.at(2, 0) = 2.0f * (x * z + w * y);
  // Column 1.
  r.at(0, 1) = -2.0f * (w * x + y * z);
  r.at(1, 1) = w * w + y * y - x * x - z * z;
  r.at(2, 1) = 2.0f * (w * z - x * y);
  // Column 2.
  r.at(0, 2) = 2.0f * (x * z - w * y);
  r.at(1, 2) = -2.0f * (w * z + x * y);
  r.at(2, 2) = w * w + x * x - y * y - z * z;
  return r;
}

Vector transform_point(const Mat4& m, Vector p) {
  auto v = transform(m, {p.x, p.y, p.z, 1.0f});
  return {v[0], v[1], v[2]};
}

std::array<float, 4> transform(const Mat4& m, std::array<float, 4> v) {
  std::array<float, 4> r{};
  for (int row = 0; row < 4; ++row)
    r[row] = m.at(row, 0) * v[0] + m.at(row, 1) * v[1] + m.at(row, 2) * v[2] + m.at(row, 3) * v[3];
  return r;
}

Mat4 look_along(Vector eye, Vector b) {
  Vector s = normalize(cross(Vector{0.0f, 1.0f, 0.0f}, b));
  // Looking straight up or down leaves no side axis; any horizontal one keeps the matrix finite.
  if (length(s) == 0.0f) s = Vector{1.0f, 0.0f, 0.0f};
  // b and s are unit length and orthogonal, so u is already unit length and needs no normalize.
  Vector u = cross(b, s);
  Mat4 r = mat4_identity();
  const Vector rows[3] = {s, u, b};
  for (int i = 0; i < 3; ++i) {
    r.at(i, 0) = rows[i].x;
    r.at(i, 1) = rows[i].y;
    r.at(i, 2) = rows[i].z;
    // The last column holds -dot(axis, eye) for each row, so the eye itself maps to the view-space
    // origin.
    r.at(i, 3) = -dot(rows[i], eye);
  }
  return r;
}

Mat4 look_at(Vector eye, Vector target, Vector fallback_back) {
  Vector d = eye - target;
  // An eye on the target gives d = 0, whose normalization would divide by zero, so the caller's
  // axis stands in.
  Vector b = dot(d, d) > 0.0f ? normalize(d) : fallback_back;
  return look_along(eye, b);
}

Mat4 perspective(float fov, float aspect, float near, float far) {
  // at(3, 2) = -1 makes clip w equal -z. At z = -near, clip z is (-far·near + near·far)/(near -
  // far) = 0, giving depth 0. At z = -far it is far·(near - far)/(near - far) = far over w = far,
  // giving depth 1.
  const float f = 1.0f / std::tan(fov / 2.0f);
  Mat4 r;
  r.at(0, 0) = f / aspect;
  r.at(1, 1) = f;
  r.at(2, 2) = far / (near - far);
  r.at(3, 2) = -1.0f;
  r.at(2, 3) = near * far / (near - far);
  return r;
}

Mat4 orthographic(float left, float right, float bottom, float top, float near, float far) {
  Mat4 r;
  r.at(0, 0) = 2.0f / (right - left);
  r.at(1, 1) = 2.0f / (top - bottom);
  // z = -near maps to (-near + near)/(near - far) = 0 and z = -far maps to (near - far)/(near -
  // far) = 1. x and y map left..right and bottom..top to -1..1.
  r.at(2, 2) = 1.0f / (near - far);
  r.at(0, 3) = -(right + left) / (right - left);
  r.at(1, 3) = -(top + bottom) / (top - bottom);
  r.at(2, 3) = near / (near - far);
  r.at(3, 3) = 1.0f;
  return r;
}

Vector camera_back_axis(const Camera& camera) {
  const float cp = std::cos(camera.pitch);
  // The squares sum to 1, so the axis is unit length. Yaw 0 and pitch 0 give (0, 0, 1), which puts
  // the eye at target + (0, 0, distance).
  return {cp * std::sin(camera.yaw), std::sin(camera.pitch), cp * std::cos(camera.yaw)};
}

Vector camera_eye(const Camera& camera) { return camera.target + camera_back_axis(camera) * camera.distance; }

Mat4 camera_view(const Camera& camera) {
  // The fallback is read only when the eye sits on the target.
  return look_at(camera_eye(camera), camera.target, normalize(camera_back_axis(camera)));
}

Mat4 camera_projection(const Camera& camera) { return perspective(camera.fov, camera.aspect, camera.near, camera.far); }

void apply_camera_shake(Mat4& view_projection, float shake, double unix_seconds) {
  // The negated test also returns for a NaN shake. A negative time is treated as 0.
  if (!(shake > 0.001f)) return;
  const double t = unix_seconds > 0.0 ? unix_seconds : 0.0;
  // Adding to column 3 of rows 0 and 1 moves clip x and y by shake times w. After the divide by w,
  // that is a constant screen offset of shake.
  view_projection.at(0, 3) += static_cast<float>(shake * std::sin(60.0 * t));
  view_projection.at(1, 3) += static_cast<float>(shake * std::cos(60.0 * t));
}

Mat4 light_view_projection(Vector eye, Vector light_direction) {
  // The light eye sits 50 units from the camera eye, the middle of the 0.1 to 100 depth range, so
  // geometry up to about 50 units either side along the light fits.
  const Vector light_eye = eye - light_direction * 50.0f;
  // light_eye - eye is -50 · light_direction, so normalize(-light_direction) is the axis look_at
  // would compute from the two points.
  const Mat4 view = look_at(light_eye, eye, normalize(light_direction * -1.0f));
  return orthographic(-50.0f, 50.0f, -50.0f, 50.0f, 0.1f, 100.0f) * view;
}

FrameView compute_frame_view(const Camera& camera, Vector light_direction, float shake, double unix_seconds) {
  FrameView frame;
  frame.camera_position = camera_eye(camera);
  // The shake is applied after the product, so it moves the whole picture in clip space. The light
  // matrix is built from the unshaken eye.
  frame.view_projection = camera_projection(camera) * camera_view(camera);
  apply_camera_shake(frame.view_projection, shake, unix_seconds);
  frame.light_view_projection = light_view_projection(frame.camera_position, light_direction);
  return frame;
}

}  // namespace ulvena
