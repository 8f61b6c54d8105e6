// The renderer on the real (software) GPU, offscreen: pipelines build without validation errors, and frames read
// back with the colours the shader programs promise (unlit colour, the 0.35 shadow level, the constant blend,
// textures, joint textures, the overlay laid over the frame).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <tuple>

#include "platform/gpu/builders.h"
#include "src/renderer/embedded_font.h"
#include "src/renderer/gpu_mesh.h"
#include "src/renderer/joint_texture.h"
#include "src/renderer/model_texture.h"
#include "src/renderer/overlay_canvas.h"
#include "src/renderer/renderer.h"
#include "src/renderer/scene_passes.h"
#include "src/renderer/shadow_culling.h"
#include "src/renderer/window_gpu.h"
#include "tests/platform/gpu_test_support.h"
#include "tests/renderer/gpu/scene_target_test.h"

namespace ulvena {
namespace {

constexpr uint32_t kSize = 96;

// Validation errors raised between construction and pop(); pop() returns their text ("" when none).
class ErrorScope {
 public:
  explicit ErrorScope(const gpu_test::Device& d) : d_(d) {
    wgpuDevicePushErrorScope(d.device, WGPUErrorFilter_Validation);
  }
  std::string pop() {
    auto result = std::make_shared<std::string>("error scope never answered");
    WGPUPopErrorScopeCallbackInfo info{};
    info.mode = WGPUCallbackMode_AllowProcessEvents;
    info.callback = [](WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message, void* u1, void*) {
      auto* holder = static_cast<std::shared_ptr<std::string>*>(u1);
      if (status != WGPUPopErrorScopeStatus_Success)
        **holder = "error scope failed";
      else if (type == WGPUErrorType_NoError)
        **holder = "";
      else
        **holder = gpu::to_string(message);
      delete holder;
    };
    info.userdata1 = new std::shared_ptr<std::string>(result);
    gpu::wait_for(d_.instance, wgpuDevicePopErrorScope(d_.device, info), std::chrono::seconds(10));
    return *result;
  }

 private:
  const gpu_test::Device& d_;
};

// Bytes the centre pixel may hold, per channel, worked out by hand from the shader formulas. The post pass on a
// flat patch: warm tint (1.04, 1.0, 0.96), posterise (styled = c + (floor(8c)/8 - c) x 0.18), bloom
// smoothstep(0.65, 0.95, Lc) x 0.10 toward (1.0, 0.97, 0.90), no edge darkening (variance 0), vignette 1 at the
// centre, then ^(1/2.2) x 255. Each range spans the scene colour +-0.5 % (16-bit float target) and the grain
// +-0.0175 (0.0125 grain + 0.005 fibre), then 2 bytes more either side. The camera sits 4 units away unless a
// test says otherwise: fog 1 - exp(-(0.014 x 4)^2) = 0.0031 toward the linear fog colour (0.133, 0.325, 0.793).
struct ByteRange {
  int lo[3], hi[3];
};

// The clear colour (0.1337, 0.3255, 0.793), Lc 0.321, no bloom:
// R 0.1337 x 1.04 = 0.1390 -> styled 0.1365 -> ^(1/2.2) 0.4045 x 255 = 103
// G 0.3255 -> styled 0.3119 -> 0.5889 x 255 = 150;  B 0.793 x 0.96 = 0.7613 -> styled 0.7592 -> 0.8823 x 255 = 225
constexpr ByteRange kClearColour{{94, 143, 220}, {112, 157, 230}};

// Unlit vertex colour (0.9, 0.7, 0.5): ^2.2 = (0.7931, 0.4563, 0.2176), fogged (0.7910, 0.4559, 0.2194), Lc 0.529:
// R x 1.04 = 0.8226 -> styled 0.8096 -> 0.9084 x 255 = 232;  G 0.4559 -> styled 0.4413 -> 0.6895 x 255 = 176
// B x 0.96 = 0.2106 -> styled 0.1952 -> 0.4759 x 255 = 121
constexpr ByteRange kUnlitSand{{226, 170, 114}, {237, 182, 129}};

// Ground (0.9, 0.9, 0.9) lit at full level, 6 units from the camera. base 0.9^2.2 = 0.7931; facing up,
// ndl = 0.808 > 0.5 gives toon 1; hemisphere = sky (0.55, 0.6, 0.7); the camera pitch 0.6 gives
// dot(N, V) = sin 0.6 = 0.565, rim dot 0.435 < 0.55: no rim. lit = base x (sky x 0.35 + light colour x 1 x 0.75):
// R 0.7931 x (0.1925 + 0.75) = 0.7475, G 0.7931 x (0.21 + 0.7125) = 0.7316, B 0.7931 x (0.245 + 0.6375) = 0.6999;
// fog 1 - exp(-0.084^2) = 0.0070 -> (0.7432, 0.7288, 0.7006), Lc 0.730 -> bloom 0.0175:
// R x 1.04 = 0.7729 -> styled 0.7688 -> bloomed 0.7708 -> 0.8884 x 255 = 227
// G -> styled 0.7101 -> bloomed 0.7124 -> 0.8571 x 255 = 219;  B x 0.96 = 0.6726 -> 0.6661 -> 0.8313 x 255 = 212
constexpr ByteRange kLitGround{{221, 213, 207}, {232, 224, 217}};

// The same ground in full shadow: light level min(1, mix(0.35, 1, 0)) = 0.35.
// R 0.7931 x (0.1925 + 0.2625) = 0.3609, G 0.7931 x (0.21 + 0.2494) = 0.3643, B 0.7931 x (0.245 + 0.2231) = 0.3713;
// fogged (0.3593, 0.3641, 0.3742), Lc 0.364, no bloom:
// R x 1.04 = 0.3737 -> styled 0.3514 -> 0.6217 x 255 = 159;  G -> styled 0.3436 -> 0.6153 x 255 = 157
// B x 0.96 = 0.3592 -> styled 0.3396 -> 0.6120 x 255 = 156
constexpr ByteRange kShadowedGround{{152, 150, 150}, {169, 163, 162}};

// Unlit (0.9, 0.2, 0.2) at opacity 0.5 over the clear colour: ^2.2 = (0.7931, 0.0290, 0.0290), fogged
// (0.7910, 0.0299, 0.0314); half of each: (0.4624, 0.1777, 0.4122), Lc 0.290, no bloom:
// R x 1.04 = 0.4809 -> styled 0.4618 -> 0.7039 x 255 = 180;  G -> styled 0.1682 -> 0.4448 x 255 = 113
// B x 0.96 = 0.3957 -> styled 0.3920 -> 0.6533 x 255 = 167
constexpr ByteRange kHalfRedGlass{{174, 105, 160}, {185, 121, 173}};

// A white quad under a pure red texture, unlit: (1, 0, 0) fogged (0.9973, 0.0010, 0.0025), Lc 0.299:
// R x 1.04 = 1.037 -> styled 1.031 -> clamped 255;  G 0.0010 -> styled 0.0008 -> 0.040 x 255 = 10
// B 0.0024 -> styled 0.0020 -> 0.059 x 255 = 15 (the grain's +0.0175 lifts G and B to about 42)
constexpr ByteRange kRedTexel{{253, -2, -2}, {257, 44, 45}};

// Unlit white: fogged (0.9973, 0.9979, 0.9994), Lc 0.998 -> full bloom 0.10:
// R -> 255 (clamped);  G styled 0.9758 -> bloomed 0.9755 -> 0.9888 x 255 = 252
// B x 0.96 = 0.9594 -> styled 0.9442 -> bloomed 0.9420 -> 0.9732 x 255 = 248
constexpr ByteRange kWhite{{253, 247, 243}, {257, 257, 253}};

struct Pixel {
  int r, g, b, a;
};

::testing::AssertionResult within(Pixel p, ByteRange range) {
  const int v[3] = {p.r, p.g, p.b};
  for (int i = 0; i < 3; ++i)
    if (v[i] < range.lo[i] || v[i] > range.hi[i])
      return ::testing::AssertionFailure() << "pixel (" << p.r << ", " << p.g << ", " << p.b << ") channel " << i
                                           << " outside [" << range.lo[i] << ", " << range.hi[i] << "]";
  if (p.a != 255) return ::testing::AssertionFailure() << "alpha " << p.a;
  return ::testing::AssertionSuccess();
}

// A flat square in the xz plane at height y, facing up (counter-clockwise seen from above).
std::optional<GpuMesh> square(WGPUDevice device, float half, float y, std::array<float, 3> color,
                              GpuRef<WGPUBindGroup> material = {}, float opacity = 1.0f) {
  std::vector<Vertex> vertices;
  const float corners[4][2] = {{-half, half}, {half, half}, {half, -half}, {-half, -half}};
  const float uvs[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
  for (int i = 0; i < 4; ++i) {
    Vertex v{};
    v.position = {corners[i][0], y, corners[i][1]};
    v.normal = {0, 1, 0};
    v.color = color;
    v.uv = {uvs[i][0], uvs[i][1]};
    v.joints = {0, 0, 0, 0};
    v.weights = {1, 0, 0, 0};
    vertices.push_back(v);
  }
  const std::vector<uint32_t> indices{0, 1, 2, 0, 2, 3};
  return create_gpu_mesh(device, vertices, indices, std::move(material), opacity, OutfitCategory::AlwaysDrawn);
}

class RendererGpu : public SceneTargetTest<kSize> {
 protected:
  void SetUp() override {
    SceneTargetTest::SetUp();
    if (HasFatalFailure()) return;
    renderer_->lighting_disabled = false;
    camera.target = {0, 0, 0};
    camera.yaw = 0.3f;
    camera.pitch = 0.6f;
    camera.distance = 4.0f;
  }

  static Pixel at(const std::vector<uint8_t>& texels, uint32_t x, uint32_t y) {
    const uint8_t* p = texels.data() + (size_t(y) * kSize + x) * 4;
    return {p[0], p[1], p[2], p[3]};
  }
  static Pixel centre(const std::vector<uint8_t>& texels) { return at(texels, kSize / 2, kSize / 2); }
};

TEST_F(RendererGpu, EveryPipelineAndObjectBuildsWithoutValidationErrors) {
  ErrorScope scope(d);
  gpu::SurfaceConfig config;
  config.format = WGPUTextureFormat_BGRA8Unorm;
  config.width = 1280;
  config.height = 720;
  Renderer renderer = create_renderer(d.device, d.queue, config);
  OverlayCanvas overlay = create_overlay_canvas(d.device, config.format);
  take_overlay_pipelines(overlay, d.device);  // made on the library's workers; their errors come when taken
  GpuMesh enemy_cube = build_cube_mesh(d.device, 1.2f);
  GpuMesh small_cube = build_cube_mesh(d.device, 0.3f);
  const std::vector<uint8_t> pixels(4 * 4 * 4, 200);
  auto good = create_model_texture(d.device, d.queue, renderer.material_bind_group_layout.get(), pixels, 4, 4);
  auto odd = create_model_texture(d.device, d.queue, renderer.material_bind_group_layout.get(),
                                  std::vector<uint8_t>(1024 * 3 * 4, 9), 1024, 3);
  // Images that cannot be textures become one white texel instead of an invalid group.
  auto empty = create_model_texture(d.device, d.queue, renderer.material_bind_group_layout.get(), pixels, 0, 4);
  auto short_data = create_model_texture(d.device, d.queue, renderer.material_bind_group_layout.get(), pixels, 8, 8);
  auto huge = create_model_texture(d.device, d.queue, renderer.material_bind_group_layout.get(), pixels, 1u << 20, 1);
  JointTexture no_joints = create_joint_texture(d.device, d.queue, renderer.joint_bind_group_layout.get(), 0);
  JointTexture joints = create_joint_texture(d.device, d.queue, renderer.joint_bind_group_layout.get(), 40);
  upload_joint_matrices(d.queue, joints.texture.get(), std::vector<Mat4>(50, mat4_identity()));  // 10 too many
  EXPECT_EQ(scope.pop(), "");

  for (const auto* handle : {&good, &odd, &empty, &short_data, &huge}) EXPECT_TRUE(*handle);
  EXPECT_TRUE(renderer.render_pipeline && renderer.transparent_pipeline && renderer.shadow_pipeline &&
              renderer.shadow_clear_pipeline && renderer.post_pipeline && overlay.pipeline);
  EXPECT_EQ(enemy_cube.index_count, 36u);
  EXPECT_EQ(small_cube.index_format, IndexFormat::Uint16);
  EXPECT_EQ(renderer.width, 1280u);
  EXPECT_EQ(renderer.height, 720u);
  WGPULimits limits{};
  ASSERT_EQ(wgpuDeviceGetLimits(d.device, &limits), WGPUStatus_Success);
  EXPECT_EQ(renderer.uniform_stride, uniform_stride(272, limits.minUniformBufferOffsetAlignment));
  EXPECT_EQ(renderer.shadow_uniform_stride, uniform_stride(128, limits.minUniformBufferOffsetAlignment));
  EXPECT_EQ(wgpuBufferGetSize(renderer.uniform_buffer.get()), 512 * renderer.uniform_stride);
  EXPECT_EQ(wgpuBufferGetSize(renderer.shadow_uniform_buffer.get()), 512 * renderer.shadow_uniform_stride);
  // Meshes that could not be bound are never built.
  const std::vector<Vertex> one(1);
  EXPECT_FALSE(create_gpu_mesh(d.device, one, {}, {}, 1.0f, OutfitCategory::AlwaysDrawn));
  EXPECT_FALSE(create_gpu_mesh(d.device, {}, std::vector<uint32_t>{0}, {}, 1.0f, OutfitCategory::AlwaysDrawn));
  EXPECT_FALSE(create_gpu_mesh(d.device, one, std::vector<uint32_t>{0, 0, 1}, {}, 1.0f, OutfitCategory::AlwaysDrawn));
}

TEST_F(RendererGpu, EmptySceneShowsTheClearColourThroughThePostPass) {
  const auto texels = draw(FrameScene{});
  EXPECT_TRUE(within(centre(texels), kClearColour));
  // The corners are darkened by the vignette.
  EXPECT_LT(at(texels, 0, 0).b, centre(texels).b);
}

TEST_F(RendererGpu, UnlitQuadShowsItsVertexColour) {
  auto ground = square(d.device, 20, 0, {0.9f, 0.7f, 0.5f});
  ASSERT_TRUE(ground);
  FrameScene scene;
  scene.level_meshes = std::span<const GpuMesh>(&*ground, 1);
  renderer_->lighting_disabled = true;
  const auto texels = draw(scene);
  EXPECT_TRUE(within(centre(texels), kUnlitSand));
}

TEST_F(RendererGpu, OccluderCastsTheDarkestShadowLevel) {
  // The shadow of a 2 x 2 square 4 units up falls around (1.5, 0, 2.5); the camera looks at it from the side
  // away from the occluder, which stays out of the picture.
  auto ground = square(d.device, 20, 0, {0.9f, 0.9f, 0.9f});
  auto occluder = square(d.device, 1, 4, {0.2f, 0.2f, 0.2f});
  ASSERT_TRUE(ground && occluder);
  camera.target = {1.5f, 0.0f, 2.5f};
  camera.yaw = 0.54f;
  camera.distance = 6.0f;

  std::vector<GpuMesh> meshes{*ground};
  FrameScene scene;
  scene.level_meshes = meshes;
  const Pixel lit = centre(draw(scene));
  EXPECT_TRUE(within(lit, kLitGround));

  meshes.push_back(*occluder);
  scene.level_meshes = meshes;
  const Pixel shaded = centre(draw(scene));
  // The occluder is out of the picture but its shadow is not: skipped in the main pass, drawn into the map.
  EXPECT_FALSE(renderer_->draw_lists.scene[1].in_camera_view);
  EXPECT_TRUE(renderer_->draw_lists.scene[1].in_light_view);
  EXPECT_TRUE(within(shaded, kShadowedGround));
  EXPECT_LT(shaded.r + 40, lit.r);
  // Only the part of the map the picture reads is drawn, and it is cleared every frame: the shadow goes with
  // its occluder, and a map part the picture does not read is left alone.
  ASSERT_TRUE(renderer_->draw_lists.shadow_rect);
  const TexelRect read = shadow_texels(*renderer_->draw_lists.shadow_rect, kShadowMapSize);
  EXPECT_GT(read.width, 0u);
  EXPECT_LT(uint64_t(read.width) * read.height, uint64_t(kShadowMapSize) * kShadowMapSize / 4);
  meshes.pop_back();
  scene.level_meshes = meshes;
  const Pixel after = centre(draw(scene));
  EXPECT_EQ(std::tuple(after.r, after.g, after.b), std::tuple(lit.r, lit.g, lit.b));
}

TEST_F(RendererGpu, DrawsSharingUniformsAndDrawsWithTheirOwnLandWhereTheyBelong) {
  // Two identical ground items (the same uniform bytes: the second keeps the bound slot) and two enemies in
  // opposite corners (each its own model matrix), unlit: each enemy shows its reddish tint where it stands.
  auto ground = square(d.device, 20, 0, {0.2f, 0.3f, 0.9f});
  auto overlay_ground = square(d.device, 20, 0, {0.2f, 0.3f, 0.9f});
  ASSERT_TRUE(ground && overlay_ground);
  GpuMesh cube = build_cube_mesh(d.device, 1.2f);
  std::vector<GpuMesh> meshes{*ground, *overlay_ground};
  const std::vector<EnemyDraw> enemies{{{-1.5f, 0.0f, 1.0f}, {1, 0, 0, 0}, 10.0f},
                                       {{1.5f, 0.0f, -1.0f}, {1, 0, 0, 0}, 10.0f}};
  FrameScene scene;
  scene.level_meshes = meshes;
  scene.enemies = enemies;
  scene.enemy_cube = &cube;
  renderer_->lighting_disabled = true;
  camera.yaw = 0.0f;
  camera.pitch = 1.2f;
  camera.distance = 8.0f;
  const auto texels = draw(scene);
  const FrameView view = compute_frame_view(camera, light_direction_vector(*renderer_), 0.0f, 0.0);
  auto pixel_of = [&](Vector p) {
    const auto c = transform(view.view_projection, {p.x, p.y, p.z, 1.0f});
    const auto x = static_cast<uint32_t>(std::clamp((c[0] / c[3] * 0.5 + 0.5) * kSize, 0.0, kSize - 1.0));
    const auto y = static_cast<uint32_t>(std::clamp((0.5 - c[1] / c[3] * 0.5) * kSize, 0.0, kSize - 1.0));
    return at(texels, x, y);
  };
  for (const EnemyDraw& enemy : enemies) {
    const Pixel p = pixel_of(enemy.position + Vector{0.0f, 0.6f, 0.0f});
    EXPECT_GT(p.r, p.b + 60) << "enemy at x " << enemy.position.x;
  }
  const Pixel between = pixel_of({0.0f, 0.0f, 0.0f});
  EXPECT_GT(between.b, between.r + 60);
}

TEST_F(RendererGpu, NearerOpaqueSurfaceWinsWhicheverIsListedFirst) {
  // The main pass reorders opaque draws by distance; the depth test must still leave the nearer surface.
  auto near_square = square(d.device, 20, 0, {0.9f, 0.7f, 0.5f});
  auto far_square = square(d.device, 20, -0.5f, {0.2f, 0.3f, 0.9f});
  ASSERT_TRUE(near_square && far_square);
  renderer_->lighting_disabled = true;
  const auto expected = kUnlitSand;
  for (bool near_first : {true, false}) {
    std::vector<GpuMesh> meshes;
    meshes.push_back(near_first ? *near_square : *far_square);
    meshes.push_back(near_first ? *far_square : *near_square);
    FrameScene scene;
    scene.level_meshes = meshes;
    EXPECT_TRUE(within(centre(draw(scene)), expected)) << "near listed first: " << near_first;
  }
}

TEST_F(RendererGpu, TranslucentMeshBlendsWithItsOpacity) {
  auto glass = square(d.device, 20, 0, {0.9f, 0.2f, 0.2f}, {}, 0.5f);
  ASSERT_TRUE(glass);
  FrameScene scene;
  scene.level_meshes = std::span<const GpuMesh>(&*glass, 1);
  renderer_->lighting_disabled = true;
  EXPECT_TRUE(within(centre(draw(scene)), kHalfRedGlass));
}

TEST_F(RendererGpu, MaterialTexturesAndTheirFallbacks) {
  auto draw_with = [&](GpuRef<WGPUBindGroup> material) {
    auto quad = square(d.device, 20, 0, {1, 1, 1}, std::move(material));
    FrameScene scene;
    scene.level_meshes = std::span<const GpuMesh>(&*quad, 1);
    return centre(draw(scene));
  };
  auto texture = [&](std::array<uint8_t, 4> rgba, uint32_t w, uint32_t h, size_t texels) {
    std::vector<uint8_t> pixels;
    for (size_t i = 0; i < texels; ++i) pixels.insert(pixels.end(), rgba.begin(), rgba.end());
    return create_model_texture(d.device, d.queue, renderer_->material_bind_group_layout.get(), pixels, w, h);
  };
  renderer_->lighting_disabled = true;
  EXPECT_TRUE(within(draw_with(texture({255, 0, 0, 255}, 8, 8, 64)), kRedTexel));
  // A broken image draws as white instead of losing the frame.
  const ByteRange white = kWhite;
  EXPECT_TRUE(within(draw_with(texture({255, 0, 0, 255}, 8, 8, 10)), white));
  EXPECT_TRUE(within(draw_with(texture({255, 0, 0, 255}, 0, 8, 64)), white));
  // Alpha 0.49 is discarded (the clear colour shows), 0.5 is drawn.
  const ByteRange sky = kClearColour;
  EXPECT_TRUE(within(draw_with(texture({255, 255, 255, 125}, 4, 4, 16)), sky));
  EXPECT_TRUE(within(draw_with(texture({255, 255, 255, 128}, 4, 4, 16)), white));
}

TEST_F(RendererGpu, CharacterWithoutJointsStaysWhereItIs) {
  auto body = square(d.device, 5, 0, {0.9f, 0.7f, 0.5f});
  ASSERT_TRUE(body);
  JointTexture joints = create_joint_texture(d.device, d.queue, renderer_->joint_bind_group_layout.get(), 0);
  FrameScene scene;
  scene.character =
      CharacterDraw{std::span<const GpuMesh>(&*body, 1), {}, joints.texture.get(), joints.bind_group.get()};
  renderer_->lighting_disabled = true;
  EXPECT_TRUE(within(centre(draw(scene)), kUnlitSand));
  // Were row 0 not identity, every vertex would collapse and the clear colour show instead.
  const Mat4 zero{};
  scene.character->skin_matrices = std::span<const Mat4>(&zero, 1);
  EXPECT_TRUE(within(centre(draw(scene)), kClearColour));
}

TEST_F(RendererGpu, MoreThan512DrawsKeepTheFirst512AndSayItOnce) {
  GpuMesh cube = build_cube_mesh(d.device, 0.3f);
  const std::vector<GpuMesh> many(600, cube);
  FrameScene scene;
  scene.level_meshes = many;
  renderer_->draw_overflow_reported = false;
  ErrorScope scope(d);
  ::testing::internal::CaptureStderr();
  draw(scene);
  draw(scene);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_EQ(scope.pop(), "");
  EXPECT_EQ(printed, "Frame has 600 draw items; drawing the first 512\n");
  EXPECT_EQ(renderer_->draw_lists.size(), 512u);
}

TEST_F(RendererGpu, ResizeRuleRebuildsOnlyOnAChange) {
  Renderer& r = *renderer_;
  const auto old_scene = r.scene_view.get();
  EXPECT_FALSE(resize_render_targets(r, d.device, kSize, kSize));
  EXPECT_EQ(r.scene_view.get(), old_scene);
  EXPECT_TRUE(resize_render_targets(r, d.device, 0, 0));
  EXPECT_EQ(r.width, 1u);
  EXPECT_EQ(r.height, 1u);
  EXPECT_FALSE(resize_render_targets(r, d.device, 0, 0));
  ErrorScope scope(d);
  draw(FrameScene{});  // a 1 x 1 scene stretched over the target
  EXPECT_EQ(scope.pop(), "");
  EXPECT_TRUE(resize_render_targets(r, d.device, kSize, kSize));
  EXPECT_NE(r.scene_view.get(), old_scene);
}

// A window beyond the device's texture limit gets targets at the limit, not a failed texture of its own size:
// the limit itself and one past it give the same targets, and a huge width keeps its height.
TEST_F(RendererGpu, ResizeHoldsTheTargetsToTheTextureLimit) {
  Renderer& r = *renderer_;
  const uint32_t limit = gpu::max_texture_side(d.device);
  ASSERT_GE(limit, kSize);
  ErrorScope scope(d);
  EXPECT_TRUE(resize_render_targets(r, d.device, limit + 1, 20));
  EXPECT_EQ(r.width, limit);
  EXPECT_EQ(r.height, 20u);
  EXPECT_FALSE(resize_render_targets(r, d.device, 20000, 20));
  EXPECT_FALSE(resize_render_targets(r, d.device, limit, 20));
  EXPECT_TRUE(resize_render_targets(r, d.device, limit - 1, 20));
  EXPECT_EQ(r.width, limit - 1);
  EXPECT_TRUE(resize_render_targets(r, d.device, 20, 4'000'000'000u));
  EXPECT_EQ(r.width, 20u);
  EXPECT_EQ(r.height, limit);
  draw(FrameScene{});
  EXPECT_EQ(scope.pop(), "");
  EXPECT_TRUE(resize_render_targets(r, d.device, kSize, kSize));
}

// Beyond 2^24 pixels (4096 x 4096) both sides of the targets shrink by one factor: a window just inside gets
// targets of its own size, one far outside at most 2^24 pixels with its aspect kept, and both draw the same
// picture (sampled at the centre) without an error.
TEST_F(RendererGpu, ResizeHoldsTheTargetsToThePixelBudget) {
  Renderer& r = *renderer_;
  ASSERT_EQ(gpu::max_texture_side(d.device), 16384u) << "the sizes below assume the software GPU's limit";
  auto sand = square(d.device, 5, 0, {0.9f, 0.7f, 0.5f});
  ASSERT_TRUE(sand);
  FrameScene scene;
  scene.level_meshes = std::span<const GpuMesh>(&*sand, 1);
  renderer_->lighting_disabled = true;
  struct Case {
    uint32_t w, h, want_w, want_h;
  } cases[] = {
      {3840, 2160, 3840, 2160},
      {4096, 4096, 4096, 4096},
      {4097, 4096, 4096, 4095},
      {16384, 16384, 4096, 4096},
      {20000, 20000, 4096, 4096},
      {20000, 5000, 7414, 2262},  // the width held to 16384 first: 16384 x 5000, then one factor
  };
  for (const Case& c : cases) {
    ErrorScope scope(d);
    resize_render_targets(r, d.device, c.w, c.h);
    EXPECT_EQ(r.width, c.want_w) << c.w << " x " << c.h;
    EXPECT_EQ(r.height, c.want_h) << c.w << " x " << c.h;
    EXPECT_TRUE(within(centre(draw(scene)), kUnlitSand)) << c.w << " x " << c.h;
    EXPECT_EQ(scope.pop(), "") << c.w << " x " << c.h;
  }
  EXPECT_TRUE(resize_render_targets(r, d.device, kSize, kSize));
}

// The surface takes the size the targets take, so the post pass maps them one to one; the presentation stretches
// a held surface over the window.
TEST_F(RendererGpu, SurfaceIsHeldLikeTheTargets) {
  WindowState window;  // not configured: only its size is set
  wgpuDeviceAddRef(d.device);
  window.device = d.device;
  for (const auto& [w, h] : {std::pair<uint32_t, uint32_t>{0, 0}, {1280, 720}, {4096, 4096}, {4097, 4096},
                             {20000, 20}, {20000, 20000}}) {
    reconfigure_surface(window, w, h);
    resize_render_targets(*renderer_, d.device, w, h);
    EXPECT_EQ(window.config.width, renderer_->width) << w << " x " << h;
    EXPECT_EQ(window.config.height, renderer_->height) << w << " x " << h;
  }
  EXPECT_EQ(window.config.width, 4096u);
  EXPECT_TRUE(resize_render_targets(*renderer_, d.device, kSize, kSize));
}

TEST_F(RendererGpu, OverlayIsLaidOverTheFrameAndRasterisedOnlyWhenItChanges) {
  OverlayCanvas overlay = create_overlay_canvas(d.device, WGPUTextureFormat_RGBA8Unorm);
  std::string error;
  UiFonts fonts;
  fonts.primary = load_overlay_font(overlay, embedded_ui_font(), error);
  ASSERT_TRUE(fonts.primary) << error;
  OverlayFrame frame;
  frame.width = frame.height = kSize;
  frame.origin_x = frame.origin_y = kSize / 2.0f;
  fill_rect(&frame, -48, -48, 48, 96, {1, 0, 0, 1});  // the left half, opaque red
  fill_rect(&frame, 0, 0, 48, 48, {0, 0, 1, 0.5f});   // the upper right quarter, half blue

  const auto scene = draw(FrameScene{});
  flush_overlay(overlay, frame, d.device, d.queue, target_view_.get());
  const auto texels = gpu_test::read_texture(d, target_.get(), 4);
  const Pixel red = at(texels, 10, 60), blue = at(texels, 70, 20), untouched = at(texels, 70, 70);
  EXPECT_EQ(red.r, 255);
  EXPECT_EQ(red.g, 0);
  EXPECT_NEAR(blue.b, std::lround(127.5 + at(scene, 70, 20).b * 0.5), 2);
  EXPECT_NEAR(blue.r, std::lround(at(scene, 70, 20).r * 0.5), 2);
  EXPECT_EQ(untouched.b, at(scene, 70, 70).b);
  EXPECT_EQ(overlay.rasterise_count, 1u);
  // Every pixel, whichever region lays it over: the raster over the frame, premultiplied.
  auto composite_matches = [&](const std::vector<uint8_t>& frame_before, const std::vector<uint8_t>& after) {
    const uint8_t* raster = overlay.raster.pixels();
    int off = 0;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const uint8_t* o = raster + size_t(y) * overlay.raster.stride() + x * 4;  // B, G, R, A
        const Pixel below = at(frame_before, x, y), got = at(after, x, y);
        const int keep = 255 - o[3];
        const int want[3] = {o[2] + (below.r * keep + 127) / 255, o[1] + (below.g * keep + 127) / 255,
                             o[0] + (below.b * keep + 127) / 255};
        off += std::abs(got.r - want[0]) > 2 || std::abs(got.g - want[1]) > 2 || std::abs(got.b - want[2]) > 2;
      }
    return off;
  };
  EXPECT_EQ(composite_matches(scene, texels), 0);
  EXPECT_GE(overlay.regions.size(), 2u);

  flush_overlay(overlay, frame, d.device, d.queue, target_view_.get());
  EXPECT_EQ(overlay.rasterise_count, 1u);  // the same ops: the texture is reused
  draw_text(&frame, fonts, "Paused", 0, 0, 12, {1, 1, 1, 1}, TextAlign::Center);
  draw(FrameScene{});
  flush_overlay(overlay, frame, d.device, d.queue, target_view_.get());
  EXPECT_EQ(overlay.rasterise_count, 2u);
  // Only the rows of the new text went up again; the rest of the texture still holds the rectangles.
  const auto with_text = gpu_test::read_texture(d, target_.get(), 4);
  EXPECT_EQ(at(with_text, 10, 80).r, 255);
  EXPECT_NEAR(at(with_text, 70, 20).b, blue.b, 2);
  int white = 0;
  for (uint32_t y = 34; y < 52; ++y)
    for (uint32_t x = 28; x < 68; ++x) {
      const Pixel p = at(with_text, x, y);
      white += p.r > 200 && p.g > 200 && p.b > 200;
    }
  EXPECT_GT(white, 10);
  EXPECT_EQ(composite_matches(scene, with_text), 0);
  EXPECT_TRUE(
      std::any_of(overlay.regions.begin(), overlay.regions.end(), [](const OverlayRegion& r) { return r.textured; }));
  // Nothing to draw: no pass, no raster, the frame untouched.
  draw(FrameScene{});
  flush_overlay(overlay, OverlayFrame{kSize, kSize, 48, 48, {}}, d.device, d.queue, target_view_.get());
  EXPECT_EQ(gpu_test::read_texture(d, target_.get(), 4), scene);
  EXPECT_EQ(overlay.rasterise_count, 2u);
}

// The overlay's pipelines are made on the library's worker threads and taken by the first flush that draws: one
// that cannot be made (a depth format is no colour target) reports its error once, when taken or, for a canvas
// that never drew, when the canvas goes; a canvas that can draw reports nothing either way.
TEST(OverlayPipelines, ReportTheirErrorsOnceWhenTakenOrDropped) {
  const gpu_test::Device& d = gpu_test::shared_device();
  ASSERT_NE(d.device, nullptr) << "no GPU device: " << d.error;
  struct Case {
    WGPUTextureFormat format;
    bool take;
    uint64_t errors;  // one per pipeline that cannot be made
  };
  const Case cases[] = {{WGPUTextureFormat_RGBA8Unorm, true, 0}, {WGPUTextureFormat_RGBA8Unorm, false, 0},
                        {WGPUTextureFormat_Depth32Float, true, 2}, {WGPUTextureFormat_Depth32Float, false, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "format " << c.format << (c.take ? ", taken" : ", dropped"));
    const uint64_t before = gpu::error_count();
    ::testing::internal::CaptureStderr();
    {
      OverlayCanvas overlay = create_overlay_canvas(d.device, c.format);
      wgpuInstanceProcessEvents(d.instance);
      EXPECT_EQ(gpu::error_count(), before);  // nothing yet: the workers answer through the order
      EXPECT_TRUE(overlay.pipeline_orders);
      if (c.take) {
        take_overlay_pipelines(overlay, d.device);
        EXPECT_FALSE(overlay.pipeline_orders);
        EXPECT_TRUE(overlay.pipeline && overlay.fill_pipeline);  // error objects when they could not be made
        EXPECT_EQ(gpu::error_count(), before + c.errors);
        take_overlay_pipelines(overlay, d.device);  // once only
      }
    }
    wgpuInstanceProcessEvents(d.instance);
    const std::string printed = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(gpu::error_count(), before + c.errors);
    EXPECT_EQ(static_cast<uint64_t>(std::count(printed.begin(), printed.end(), '\n')), c.errors) << printed;
  }
}

}  // namespace
}  // namespace ulvena
