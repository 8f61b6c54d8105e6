// The renderer's CPU maths: uniform strides and packing, camera and light matrices, quaternion rotations.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <numbers>

#include "src/renderer/matrix.h"
#include "src/renderer/renderer.h"
#include "src/renderer/scene_passes.h"
#include "src/renderer/uniforms.h"

namespace ulvena {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

float read_f32(const std::vector<uint8_t>& bytes, size_t offset) {
  float v;
  std::memcpy(&v, bytes.data() + offset, 4);
  return v;
}

TEST(RendererUniforms, StridesFollowTheDeviceAlignment) {
  struct Case {
    uint32_t alignment;
    uint64_t uniform, shadow;
  };
  // 16 is the software device's alignment, 256 that of many GPUs.
  for (const Case& c :
       {Case{16, 272, 128}, Case{32, 288, 128}, Case{64, 320, 128}, Case{256, 512, 256}, Case{0, 272, 128}}) {
    EXPECT_EQ(uniform_stride(sizeof(Uniforms), c.alignment), c.uniform) << c.alignment;
    EXPECT_EQ(uniform_stride(sizeof(ShadowUniforms), c.alignment), c.shadow) << c.alignment;
  }
  EXPECT_EQ(kUniformSlots * uniform_stride(272, 256), 262144u);
  EXPECT_EQ(kUniformSlots * uniform_stride(128, 256), 131072u);
}

// The window-size targets and the surface: each side held to the texture limit, then both sides scaled by one
// factor down to 2^24 pixels (4096 x 4096); every common screen up to 5K keeps its own size.
TEST(RendererTargets, HeldToTheSideLimitThenThePixelBudget) {
  struct Case {
    uint32_t w, h, limit, want_w, want_h;
  } cases[] = {
      {1280, 720, 16384, 1280, 720},
      {3840, 2160, 16384, 3840, 2160},
      {5120, 2880, 16384, 5120, 2880},     // 5K: 14.7 million pixels
      {0, 0, 16384, 1, 1},                 // minimised
      {4096, 4096, 16384, 4096, 4096},     // the budget itself
      {4097, 4096, 16384, 4096, 4095},     // one column over: both sides shrink
      {16384, 1024, 16384, 16384, 1024},   // the budget at the side limit
      {16384, 1025, 16384, 16376, 1024},   // one row over
      {7680, 4320, 16384, 5461, 3072},     // 8K
      {16384, 16384, 16384, 4096, 4096},
      {20000, 20000, 16384, 4096, 4096},
      {20000, 10000, 16384, 5242, 3200},   // the width held to the limit first
      {20000, 10000, 8192, 4096, 4096},
      {16385, 20, 16384, 16384, 20},       // within the budget once the side is held
      {4'000'000'000u, 20, 8192, 8192, 20},
      {4'000'000'000u, 4'000'000'000u, 16384, 4096, 4096},
      {4'294'967'295u, 1, 4'294'967'295u, 16'777'216, 1},  // no device limit: a line of the whole budget
      {300, 200, 0, 1, 1},                 // a limit of 0 counts as 1
  };
  for (const Case& c : cases) {
    const TargetSize held = held_target_size(c.w, c.h, c.limit);
    EXPECT_EQ(held.width, c.want_w) << c.w << " x " << c.h << " limit " << c.limit;
    EXPECT_EQ(held.height, c.want_h) << c.w << " x " << c.h << " limit " << c.limit;
    EXPECT_LE(uint64_t(held.width) * held.height, kMaxTargetPixels);
  }
}

class StagingTest : public ::testing::TestWithParam<uint32_t> {};

TEST_P(StagingTest, SlotsHoldTheirRecordsAndZerosBetween) {
  Renderer renderer;
  renderer.uniform_stride = uniform_stride(sizeof(Uniforms), GetParam());
  renderer.shadow_uniform_stride = uniform_stride(sizeof(ShadowUniforms), GetParam());
  FrameView view;
  view.view_projection = scaling(2, 3, 4);
  view.light_view_projection = scaling(5, 6, 7);
  view.camera_position = {1.5f, 2.5f, 3.5f};
  DrawLists lists;
  lists.scene.push_back({translation({1, 0, 0}), {1.0f, 0.3f, 0.3f, 16.0f}, nullptr});
  lists.scene.push_back({translation({2, 0, 0}), {1.0f, 1.0f, 1.0f, 0.0f}, nullptr});
  lists.character.push_back({translation({3, 0, 0}), {1.5f, 1.5f, 1.5f, 32.0f}, nullptr});

  std::vector<uint8_t> main, shadow;
  stage_uniforms(renderer, view, lists, main, shadow);
  const uint64_t us = renderer.uniform_stride, ss = renderer.shadow_uniform_stride;
  ASSERT_EQ(main.size(), 3 * us);
  ASSERT_EQ(shadow.size(), 3 * ss);
  for (size_t slot = 0; slot < 3; ++slot) {
    const size_t base = slot * us;
    EXPECT_EQ(read_f32(main, base + 0), 2.0f);                   // view_projection[0][0]
    EXPECT_EQ(read_f32(main, base + 64 + 48), float(slot + 1));  // model's translation x
    EXPECT_EQ(read_f32(main, base + 128 + 20), 6.0f);            // light_view_projection[1][1]
    EXPECT_EQ(read_f32(main, base + 192), 0.30304578f);          // light_direction
    EXPECT_EQ(read_f32(main, base + 196), -0.80812204f);
    EXPECT_EQ(read_f32(main, base + 200), 0.50507623f);
    EXPECT_EQ(read_f32(main, base + 204), 0.3f);    // ambient_strength
    EXPECT_EQ(read_f32(main, base + 212), 0.95f);   // light_color.g
    EXPECT_EQ(read_f32(main, base + 220), 0.014f);  // fog_density
    EXPECT_EQ(read_f32(main, base + 228), 2.5f);    // camera_position.y
    EXPECT_EQ(read_f32(main, base + 248), 0.9f);    // fog_color.b
    EXPECT_EQ(read_f32(main, base + 252), 1.0f);    // lighting
    EXPECT_EQ(read_f32(main, base + 268), 0.0f);    // _pad3
    for (size_t b = base + 272; b < base + us; ++b) ASSERT_EQ(main[b], 0) << "byte " << b;
    const size_t sbase = slot * ss;
    EXPECT_EQ(read_f32(shadow, sbase + 0), 5.0f);
    EXPECT_EQ(read_f32(shadow, sbase + 64 + 48), float(slot + 1));
    for (size_t b = sbase + 128; b < sbase + ss; ++b) ASSERT_EQ(shadow[b], 0) << "byte " << b;
  }
  // The reddish tint of a live enemy: colour at 256, shininess at 236.
  EXPECT_EQ(read_f32(main, 256), 1.0f);
  EXPECT_EQ(read_f32(main, 260), 0.3f);
  EXPECT_EQ(read_f32(main, 264), 0.3f);
  EXPECT_EQ(read_f32(main, 236), 16.0f);
  // The character item follows the scene items.
  EXPECT_EQ(read_f32(main, 2 * us + 236), 32.0f);
  EXPECT_EQ(read_f32(main, 2 * us + 256), 1.5f);

  renderer.lighting_disabled = true;
  stage_uniforms(renderer, view, lists, main, shadow);
  for (size_t slot = 0; slot < 3; ++slot) EXPECT_EQ(read_f32(main, slot * us + 252), 0.0f);
}

INSTANTIATE_TEST_SUITE_P(Alignments, StagingTest, ::testing::Values(16u, 256u));

TEST(RendererMatrices, PerspectiveAndOrthographicColumns) {
  const Mat4 p = perspective(kPi / 4, 16.0f / 9.0f, 0.1f, 200.0f);
  const float f = 1.0f / std::tan(kPi / 8);
  EXPECT_FLOAT_EQ(p.at(0, 0), f / (16.0f / 9.0f));
  EXPECT_FLOAT_EQ(p.at(1, 1), f);
  EXPECT_FLOAT_EQ(p.at(2, 2), 200.0f / (0.1f - 200.0f));
  EXPECT_EQ(p.at(3, 2), -1.0f);
  EXPECT_FLOAT_EQ(p.at(2, 3), 0.1f * 200.0f / (0.1f - 200.0f));
  EXPECT_EQ(p.at(3, 3), 0.0f);
  // Depth 0 at the near plane and 1 at the far plane.
  auto depth = [&](float z) {
    auto c = transform(p, {0, 0, -z, 1});
    return c[2] / c[3];
  };
  EXPECT_NEAR(depth(0.1f), 0.0f, 1e-6);
  EXPECT_NEAR(depth(200.0f), 1.0f, 1e-6);

  const Mat4 o = orthographic(-50, 50, -50, 50, 0.1f, 100.0f);
  EXPECT_FLOAT_EQ(o.at(0, 0), 0.02f);
  EXPECT_FLOAT_EQ(o.at(1, 1), 0.02f);
  EXPECT_FLOAT_EQ(o.at(2, 2), 1.0f / (0.1f - 100.0f));
  EXPECT_FLOAT_EQ(o.at(2, 3), 0.1f / (0.1f - 100.0f));
  EXPECT_EQ(o.at(3, 3), 1.0f);
  EXPECT_EQ(o.at(0, 3), 0.0f);
}

TEST(RendererMatrices, CameraEyeAndView) {
  Camera camera;
  camera.yaw = 0.7f;
  camera.pitch = 0.5f;
  camera.distance = 6.0f;
  camera.target = {1, 2, 3};
  const Vector eye = camera_eye(camera);
  EXPECT_FLOAT_EQ(eye.x, 1 + 6 * std::cos(0.5f) * std::sin(0.7f));
  EXPECT_FLOAT_EQ(eye.y, 2 + 6 * std::sin(0.5f));
  EXPECT_FLOAT_EQ(eye.z, 3 + 6 * std::cos(0.5f) * std::cos(0.7f));
  const Mat4 view = camera_view(camera);
  const Vector e = transform_point(view, eye);
  EXPECT_NEAR(length(e), 0.0f, 1e-5);
  const Vector t = transform_point(view, camera.target);
  EXPECT_NEAR(t.x, 0.0f, 1e-5);
  EXPECT_NEAR(t.y, 0.0f, 1e-5);
  EXPECT_NEAR(t.z, -6.0f, 1e-5);
  // The view's up row keeps world up on the positive side of the picture.
  EXPECT_GT(view.at(1, 1), 0.0f);
}

TEST(RendererMatrices, ZeroDistanceTakesTheAxisFromYawAndPitch) {
  Camera camera;
  camera.yaw = 2.0f;
  camera.pitch = 0.8f;
  camera.target = {4, 5, 6};
  camera.distance = 0.0f;
  const Mat4 at_zero = camera_view(camera);
  for (float v : at_zero.m) ASSERT_TRUE(std::isfinite(v));
  camera.distance = 1e-3f;
  const Mat4 near_zero = camera_view(camera);
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(at_zero.m[i], near_zero.m[i], 1e-2) << i;
  // Above zero the view is the plain look-at from the eye to the target.
  camera.distance = 6.0f;
  const Vector eye = camera_eye(camera);
  EXPECT_EQ(camera_view(camera), look_along(eye, normalize(eye - camera.target)));
  // The whole frame stays finite, light matrices included.
  camera.distance = 0.0f;
  const FrameView frame = compute_frame_view(camera, {0.30304578f, -0.80812204f, 0.50507623f}, 0.0f, 0.0);
  for (float v : frame.view_projection.m) ASSERT_TRUE(std::isfinite(v));
  for (float v : frame.light_view_projection.m) ASSERT_TRUE(std::isfinite(v));
}

TEST(RendererMatrices, LightLooksAtTheCameraEyeFromFiftyUnitsBack) {
  const Vector light{0.30304578f, -0.80812204f, 0.50507623f};
  const Vector eye{3, 4, 5};
  const Mat4 lvp = light_view_projection(eye, light);
  // The camera eye is in the middle of the light's picture, 50 units deep in a 0.1 to 100 range.
  auto c = transform(lvp, {eye.x, eye.y, eye.z, 1});
  EXPECT_NEAR(c[0], 0.0f, 1e-5);
  EXPECT_NEAR(c[1], 0.0f, 1e-5);
  EXPECT_NEAR(c[2], (50.0f - 0.1f) / (100.0f - 0.1f), 1e-5);
  EXPECT_EQ(c[3], 1.0f);
  // A point 50 units further along the light lies on the far plane.
  const Vector far_point = eye + light * 50.0f;
  EXPECT_NEAR(transform(lvp, {far_point.x, far_point.y, far_point.z, 1})[2], 1.0f, 1e-4);
}

TEST(RendererMatrices, ShakeShiftsClipSpaceOnlyAboveTheThreshold) {
  const Mat4 base = perspective(1.0f, 1.0f, 0.1f, 10.0f);
  for (float s : {0.0f, 0.0005f, 0.001f}) {
    Mat4 m = base;
    apply_camera_shake(m, s, 1.7e9);
    EXPECT_EQ(m, base) << s;
  }
  // The time is a double: at 1.7e9 s an f32 would have no fraction of a second left.
  const double t = 1700000000.123456;
  Mat4 m = base;
  apply_camera_shake(m, 0.25f, t);
  EXPECT_FLOAT_EQ(m.at(0, 3) - base.at(0, 3), static_cast<float>(0.25 * std::sin(60.0 * t)));
  EXPECT_FLOAT_EQ(m.at(1, 3) - base.at(1, 3), static_cast<float>(0.25 * std::cos(60.0 * t)));
  Mat4 later = base;
  apply_camera_shake(later, 0.25f, t + 0.01);
  EXPECT_NE(later, m);
  // Before 1970 the clock counts as 0.
  Mat4 early = base;
  apply_camera_shake(early, 0.25f, -5.0);
  EXPECT_FLOAT_EQ(early.at(1, 3) - base.at(1, 3), 0.25f);
}

Vector rotate(Quaternion q, Vector v) {
  const auto c = transform(rotation(q), {v.x, v.y, v.z, 0.0f});
  return {c[0], c[1], c[2]};
}

TEST(RendererMatrices, QuaternionFacts) {
  for (float a : {0.0f, 0.4f, kPi / 2, 2.5f, -1.2f}) {
    // A facing a, stored (cos a/2, 0, -sin a/2, 0), turns +z to (sin a, 0, cos a).
    const Vector f = rotate({std::cos(a / 2), 0, -std::sin(a / 2), 0}, {0, 0, 1});
    EXPECT_NEAR(f.x, std::sin(a), 1e-6) << a;
    EXPECT_NEAR(f.y, 0.0f, 1e-6) << a;
    EXPECT_NEAR(f.z, std::cos(a), 1e-6) << a;
  }
  for (float h : {0.3f, 1.0f}) {
    // Not the textbook formula: (cos h, 0, sin h, 0) turns +z to (-sin 2h, 0, cos 2h) ...
    const Vector g = rotate({std::cos(h), 0, std::sin(h), 0}, {0, 0, 1});
    EXPECT_NEAR(g.x, -std::sin(2 * h), 1e-6);
    EXPECT_NEAR(g.z, std::cos(2 * h), 1e-6);
    // ... and (cos h, sin h, 0, 0) turns about the z axis, not the x axis.
    const Vector z = rotate({std::cos(h), std::sin(h), 0, 0}, {0, 0, 1});
    EXPECT_NEAR(z.z, 1.0f, 1e-6);
    const Vector x = rotate({std::cos(h), std::sin(h), 0, 0}, {1, 0, 0});
    EXPECT_NEAR(x.x, std::cos(2 * h), 1e-6);
    EXPECT_NEAR(std::abs(x.y), std::sin(2 * h), 1e-6);
    EXPECT_NEAR(x.z, 0.0f, 1e-6);
  }
  EXPECT_EQ(rotation(Quaternion{}), mat4_identity());
}

}  // namespace
}  // namespace ulvena
