// 4x4 matrices for the renderer: column-major f32, acting on column vectors; camera, light and model transforms.
#pragma once
#include <array>

#include "src/base/math.h"
#include "src/camera/camera.h"

namespace ulvena {

// The inverse of an invertible matrix (projections included); identity when the matrix is singular.
Mat4 inverse(const Mat4& m);
Mat4 translation(Vector t);
Mat4 scaling(float x, float y, float z);
// The game's rotation from an orientation stored (w, x, y, z). It is not the textbook formula: the facing
// (cos a/2, 0, -sin a/2, 0) turns +z to (sin a, 0, cos a), the direction of yaw a.
Mat4 rotation(Quaternion q);
// The point transformed with w = 1, divided by nothing (for affine matrices).
Vector transform_point(const Mat4& m, Vector p);
// Column 3 of m, as (x, y, z, w).
std::array<float, 4> transform(const Mat4& m, std::array<float, 4> v);

// Right-handed look-at from `eye` towards the axis `back` (pointing from the target to the eye, unit length)
// with up (0, 1, 0): rows s, u, b with s = normalize(cross(up, b)), u = cross(b, s).
Mat4 look_along(Vector eye, Vector back);
// Right-handed look-at from `eye` to `target`; when the two coincide, `fallback_back` stands in for the axis.
Mat4 look_at(Vector eye, Vector target, Vector fallback_back);
// Right-handed perspective, clip depth 0 to 1.
Mat4 perspective(float fov, float aspect, float near, float far);
// Right-handed orthographic projection, clip depth 0 to 1.
Mat4 orthographic(float left, float right, float bottom, float top, float near, float far);

// Unit direction from the target to the eye for a yaw and pitch: (cos p sin y, sin p, cos p cos y).
Vector camera_back_axis(const Camera& camera);
// Eye position T + d (cos p sin y, sin p, cos p cos y).
Vector camera_eye(const Camera& camera);
// The camera's view matrix. With the eye on the target (distance 0, a ceiling right over the player) the
// forward axis comes from yaw and pitch instead of NaN; with any distance above 0 it is the plain look-at.
Mat4 camera_view(const Camera& camera);
Mat4 camera_projection(const Camera& camera);

// The matrices of one frame, shared by every draw.
struct FrameView {
  Mat4 view_projection;        // with the camera shake applied
  Mat4 light_view_projection;  // orthographic light projection x light view
  Vector camera_position;      // the unshaken eye
};

// Shifts the picture in clip space by (s sin 60t, s cos 60t) when s > 0.001. The time is seconds since 1970
// as a double: in f32 the sine of 60t would have no precision left.
void apply_camera_shake(Mat4& view_projection, float shake, double unix_seconds);

// Light eye 50 units back along the light from the camera eye, looking at the eye; orthographic box of
// +-50 x +-50, near 0.1, far 100.
Mat4 light_view_projection(Vector camera_eye, Vector light_direction);

FrameView compute_frame_view(const Camera& camera, Vector light_direction, float shake, double unix_seconds);

}  // namespace ulvena
