// The frame's draw lists: order, model matrices, tints, shield orbs, the outfit filter and the 512-slot limit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "src/renderer/draw_list.h"
#include "src/renderer/frame.h"
#include "src/renderer/scene_passes.h"
#include "src/renderer/shadow_culling.h"
#include "src/renderer/uniforms.h"

namespace ulvena {
namespace {

using Tint = std::array<float, 4>;

// Meshes without GPU buffers: the lists only look at index counts and categories.
GpuMesh mesh(uint32_t indices, OutfitCategory category = OutfitCategory::AlwaysDrawn) {
  GpuMesh m;
  m.index_count = indices;
  m.outfit_category = category;
  return m;
}

Vector translation_of(const Mat4& m) { return {m.at(0, 3), m.at(1, 3), m.at(2, 3)}; }

struct SceneFixture : ::testing::Test {
  GpuMesh enemy_cube = mesh(36), small_cube = mesh(36);
  std::vector<GpuMesh> level{mesh(6), mesh(0), mesh(12)};  // the empty one cannot be bound
  std::vector<EnemyDraw> enemies{{{1, 0, 2}, {}, 10.0f}, {{-3, 0, 4}, {}, 0.0f}};
  std::vector<Vector> shots{{0, 1, 5}};
  FrameScene scene;
  DrawLists lists;

  void SetUp() override {
    scene.level_meshes = level;
    scene.enemies = enemies;
    scene.shots = shots;
    scene.enemy_cube = &enemy_cube;
    scene.small_cube = &small_cube;
    scene.player_position = {10, 0, 20};
  }
};

TEST_F(SceneFixture, SceneListOrderAndTints) {
  scene.shield_active = true;
  scene.shield_angle = 0.25f;
  build_draw_lists(scene, lists);
  ASSERT_EQ(lists.scene.size(), 2u + 2u + 1u + 6u);
  EXPECT_TRUE(lists.character.empty());
  // Level meshes first, identity, white with shininess 0; the mesh without indices is left out.
  EXPECT_EQ(lists.scene[0].mesh, &level[0]);
  EXPECT_EQ(lists.scene[1].mesh, &level[2]);
  EXPECT_EQ(lists.scene[0].model, mat4_identity());
  EXPECT_EQ(lists.scene[0].tint, (Tint{1, 1, 1, 0}));
  // Enemies: reddish while alive, grey once dead.
  EXPECT_EQ(lists.scene[2].mesh, &enemy_cube);
  EXPECT_EQ(lists.scene[2].tint, (Tint{1.0f, 0.3f, 0.3f, 16.0f}));
  EXPECT_EQ(translation_of(lists.scene[2].model), (Vector{1, 0, 2}));
  EXPECT_EQ(lists.scene[3].tint, (Tint{0.4f, 0.4f, 0.4f, 0.0f}));
  // The shot, then six orbs, all green on the small cube.
  EXPECT_EQ(lists.scene[4].mesh, &small_cube);
  EXPECT_EQ(translation_of(lists.scene[4].model), (Vector{0, 1, 5}));
  for (int k = 0; k < 6; ++k) {
    const DrawItem& orb = lists.scene[5 + k];
    EXPECT_EQ(orb.mesh, &small_cube);
    EXPECT_EQ(orb.tint, (Tint{0.3f, 0.8f, 0.2f, 8.0f}));
    const float a = 0.25f + k * std::numbers::pi_v<float> / 3.0f;
    const Vector p = translation_of(orb.model);
    EXPECT_NEAR(p.x, 10 + 1.5f * std::cos(a), 1e-5);
    EXPECT_NEAR(p.y, 0.8f, 1e-6);
    EXPECT_NEAR(p.z, 20 + 1.5f * std::sin(a), 1e-5);
  }
}

TEST_F(SceneFixture, ShieldWithoutShotsEndsWithSixOrbs) {
  scene.shots = {};
  scene.shield_active = true;
  build_draw_lists(scene, lists);
  ASSERT_EQ(lists.scene.size(), 2u + 2u + 6u);
  const Vector first = translation_of(lists.scene[4].model);
  EXPECT_NEAR(first.x, 11.5f, 1e-5);  // the first orb sits at the shield angle 0
  EXPECT_NEAR(first.z, 20.0f, 1e-5);
  scene.shield_active = false;
  build_draw_lists(scene, lists);
  EXPECT_EQ(lists.scene.size(), 4u);
}

TEST_F(SceneFixture, EnemyModelIsTranslationTimesRotation) {
  const float a = 0.9f;
  enemies[0].orientation = {std::cos(a / 2), 0, -std::sin(a / 2), 0};
  build_draw_lists(scene, lists);
  const Mat4& m = lists.scene[2].model;
  const auto facing = transform(m, {0, 0, 1, 0});
  EXPECT_NEAR(facing[0], std::sin(a), 1e-6);
  EXPECT_NEAR(facing[2], std::cos(a), 1e-6);
  EXPECT_EQ(translation_of(m), (Vector{1, 0, 2}));
}

TEST_F(SceneFixture, WithoutCubesEnemiesAndShotsAreNotDrawn) {
  scene.enemy_cube = nullptr;
  scene.small_cube = nullptr;
  scene.shield_active = true;
  build_draw_lists(scene, lists);
  EXPECT_EQ(lists.scene.size(), 2u);
}

TEST(OutfitFilter, WhichCategoriesEachModeDraws) {
  // Rows: outfit mode 0..3; columns: categories 0..5.
  const bool expected[4][6] = {
      {true, true, true, true, true, true},
      {false, false, true, true, true, true},
      {false, false, false, true, true, true},
      {false, false, false, false, false, true},
  };
  for (uint8_t mode = 0; mode < 4; ++mode)
    for (uint8_t c = 0; c < 6; ++c)
      EXPECT_EQ(outfit_passes(mode, static_cast<OutfitCategory>(c)), expected[mode][c])
          << "mode " << int(mode) << " category " << int(c);
}

TEST_F(SceneFixture, CharacterItemsFollowTheSceneAndPassTheFilter) {
  std::vector<GpuMesh> body;
  for (uint8_t c = 0; c < 6; ++c) body.push_back(mesh(3, static_cast<OutfitCategory>(c)));
  scene.character = CharacterDraw{body, {}, nullptr, nullptr};
  scene.player_orientation = {std::cos(0.5f), 0, -std::sin(0.5f), 0};
  const size_t expected_counts[4] = {6, 4, 3, 1};
  for (uint8_t mode = 0; mode < 4; ++mode) {
    scene.outfit_mode = mode;
    build_draw_lists(scene, lists);
    EXPECT_EQ(lists.character.size(), expected_counts[mode]) << int(mode);
    EXPECT_EQ(lists.character.back().mesh, &body[5]);
  }
  scene.outfit_mode = 1;
  build_draw_lists(scene, lists);
  EXPECT_EQ(lists.character[0].mesh, &body[2]);  // categories 0 and 1 hidden
  EXPECT_EQ(lists.character[0].tint, (Tint{1, 1, 1, 32}));
  // Scale 2 around the player's position, turned with the player.
  const auto up = transform(lists.character[0].model, {0, 1, 0, 0});
  EXPECT_NEAR(up[1], 2.0f, 1e-6);
  EXPECT_EQ(translation_of(lists.character[0].model), (Vector{10, 0, 20}));
  scene.invulnerable = 0.2f;
  build_draw_lists(scene, lists);
  EXPECT_EQ(lists.character[0].tint, (Tint{1.5f, 1.5f, 1.5f, 32}));
  // A level with nothing in it still draws the character.
  scene.level_meshes = {};
  scene.enemies = {};
  scene.shots = {};
  build_draw_lists(scene, lists);
  EXPECT_TRUE(lists.scene.empty());
  EXPECT_EQ(lists.character.size(), 4u);
}

TEST(DrawLimit, KeepsTheFirstSlotsOnly) {
  const GpuMesh m = mesh(3);
  auto lists_of = [&](size_t scene, size_t character) {
    DrawLists lists;
    for (size_t i = 0; i < scene; ++i) lists.scene.push_back({translation({float(i), 0, 0}), {}, &m});
    for (size_t i = 0; i < character; ++i) lists.character.push_back({translation({0, float(i), 0}), {}, &m});
    return lists;
  };
  DrawLists small = lists_of(500, 12);
  EXPECT_EQ(limit_draw_lists(small, kUniformSlots), 0u);
  EXPECT_EQ(small.size(), 512u);

  DrawLists mixed = lists_of(500, 20);
  EXPECT_EQ(limit_draw_lists(mixed, kUniformSlots), 8u);
  EXPECT_EQ(mixed.scene.size(), 500u);
  EXPECT_EQ(mixed.character.size(), 12u);
  EXPECT_EQ(translation_of(mixed.character.back().model).y, 11.0f);

  DrawLists big = lists_of(700, 5);
  EXPECT_EQ(limit_draw_lists(big, kUniformSlots), 193u);
  EXPECT_EQ(big.scene.size(), 512u);
  EXPECT_TRUE(big.character.empty());
  EXPECT_EQ(translation_of(big.scene.back().model).x, 511.0f);
}

GpuMesh bounded_cube(float edge) {
  GpuMesh m = mesh(36);
  const auto vertices = cube_vertices(edge);
  set_mesh_bounds(m, vertices);
  return m;
}

TEST(DrawCulling, MeshBoundsFollowTheUnskinnedPlacement) {
  const GpuMesh cube = bounded_cube(1.2f);
  ASSERT_TRUE(cube.has_bounds);
  EXPECT_EQ(cube.bounds_min, (std::array<float, 3>{-0.6f, 0.0f, -0.6f}));
  EXPECT_EQ(cube.bounds_max, (std::array<float, 3>{0.6f, 1.2f, 0.6f}));
  // Weights that do not add up to 1 scale the position: the box covers that too.
  std::vector<Vertex> odd(2);
  odd[0].position = {1, 1, 1};
  odd[0].weights = {1, 1, 0, 0};
  odd[0].joints = {0, 3, 0, 0};
  odd[1].position = {-1, -1, -1};
  GpuMesh m;
  set_mesh_bounds(m, odd);
  EXPECT_EQ(m.bounds_max, (std::array<float, 3>{2, 2, 2}));
  EXPECT_EQ(m.bounds_min, (std::array<float, 3>{-1, -1, -1}));
}

TEST(DrawCulling, OnlyBoxesWhollyOutsideTheClipVolumeAreSkipped) {
  Camera camera;
  camera.target = {0, 0, 0};
  camera.yaw = 0.0f;  // the eye on +z, looking towards -z
  camera.pitch = 0.0f;
  camera.distance = 10.0f;
  camera.aspect = 1.0f;
  camera.far = 50.0f;
  const Mat4 vp = camera_projection(camera) * camera_view(camera);
  const GpuMesh cube = bounded_cube(1.0f);
  struct Case {
    Vector at;
    bool outside;
  };
  const Case cases[] = {
      {{0, 0, 0}, false},                           // in the middle of the picture
      {{0, 0, 20}, true},                           // behind the eye
      {{0, 0, 9.95f}, false},                       // reaching through the near plane
      {{0, 0, -45}, true},                          // beyond the far plane
      {{0, 0, -39.5f}, false}, {{30, 0, 0}, true},  // off to the side
      {{4.5f, 0, 0}, false},                        // straddling the right edge (tan 22.5 x 10 = 4.14)
      {{0, -30, 0}, true},
  };
  for (const Case& c : cases) EXPECT_EQ(outside_clip_volume(vp, translation(c.at), cube), c.outside) << c.at;
  // A mesh without bounds is always drawn; a huge one around the eye too.
  EXPECT_FALSE(outside_clip_volume(vp, translation({0, 0, 20}), mesh(36)));
  EXPECT_FALSE(outside_clip_volume(vp, translation({0, -50, 0}) * scaling(200, 100, 200), cube));

  DrawLists lists;
  lists.scene.push_back({translation({0, 0, 20}), {}, &cube});
  lists.scene.push_back({translation({0, 0, 0}), {}, &cube});
  lists.character.push_back({translation({0, 0, 20}), {}, &cube});
  mark_visibility(lists, vp, vp);
  EXPECT_FALSE(lists.scene[0].in_camera_view);
  EXPECT_FALSE(lists.scene[0].in_light_view);
  EXPECT_TRUE(lists.scene[1].in_camera_view);
  EXPECT_TRUE(lists.character[0].in_camera_view);  // skinned by its own joints: never skipped
}

// A flat 40 x 40 ground, a camera looking steeply down at the origin, and the game's light.
struct ShadowCullingFixture : ::testing::Test {
  GpuMesh ground = mesh(6), post = bounded_cube(1.0f);
  Mat4 vp, light;
  DrawLists lists;
  const Vector light_direction{0.30304578f, -0.80812204f, 0.50507623f};

  void SetUp() override {
    std::vector<Vertex> corners(4);
    const float c[4][2] = {{-20, 20}, {20, 20}, {20, -20}, {-20, -20}};
    for (int i = 0; i < 4; ++i) corners[i].position = {c[i][0], 0, c[i][1]};
    set_mesh_bounds(ground, corners);
    Camera camera;
    camera.target = {0, 0, 0};
    camera.pitch = 1.1f;
    camera.distance = 8.0f;
    camera.aspect = 1.0f;
    const FrameView view = compute_frame_view(camera, light_direction, 0.0f, 0.0);
    vp = view.view_projection;
    light = view.light_view_projection;
  }

  // Marks a ground and one 1 x 1 x 1 post standing at `at` raised by `height`; whether the post's draw goes into
  // the shadow map, and whether it is in the picture.
  std::pair<bool, bool> post_at(Vector at, float height) {
    lists = {};
    lists.scene.push_back({mat4_identity(), {}, &ground});
    lists.scene.push_back({translation(at) * scaling(1, height, 1), {}, &post});
    mark_visibility(lists, vp, light);
    return {lists.scene[1].in_light_view, lists.scene[1].in_camera_view};
  }
};

TEST_F(ShadowCullingFixture, CastersCountWhereVisibleGroundReadsTheirShadow) {
  // In the middle of the picture.
  EXPECT_EQ(post_at({0, 0, 0}, 1), std::make_pair(true, true));
  // A tall post out of the picture, up the light from the visible ground: its shadow falls into view.
  const Vector up_light = Vector{0, 0, 0} - light_direction * 14.0f;
  EXPECT_EQ(post_at({up_light.x, 0, up_light.z}, 12.0f), std::make_pair(true, false));
  // The same post on the other side: its shadow falls away from anything visible.
  const Vector down_light = Vector{0, 0, 0} + light_direction * 14.0f;
  EXPECT_EQ(post_at({down_light.x, 0, down_light.z}, 12.0f), std::make_pair(false, false));
  // The ground itself always counts: it is the receiver.
  EXPECT_TRUE(lists.scene[0].in_light_view);
}

TEST_F(ShadowCullingFixture, TheReadRectangleIsKeptForTheShadowPass) {
  post_at({0, 0, 0}, 1);
  ASSERT_TRUE(lists.shadow_rect);
  const TexelRect texels = shadow_texels(*lists.shadow_rect, 4096);
  // Looking steeply down at a 40 x 40 ground, the picture reads a small part of the 100 x 100 map.
  EXPECT_GT(texels.width, 0u);
  EXPECT_LT(texels.width, 2048u);
  EXPECT_LT(texels.height, 2048u);
  // Unbounded receivers leave no rectangle: the whole map is drawn.
  GpuMesh unbounded = mesh(6);
  lists.scene.push_back({mat4_identity(), {}, &unbounded});
  mark_visibility(lists, vp, light);
  EXPECT_FALSE(lists.shadow_rect);
}

TEST(ShadowTexels, RoundsOutwardsClampsAndFlipsRows) {
  struct Case {
    LightRect rect;
    TexelRect texels;
  };
  const Case cases[] = {
      {{-1, -1, 1, 1, false}, {0, 0, 16, 16}},
      {{-2, -3, 5, 4, false}, {0, 0, 16, 16}},                 // beyond the map: clamped to it
      {{0, 0, 1, 1, false}, {8, 0, 8, 8}},                     // the upper right quarter is rows 0 to 7
      {{-0.99f, -0.01f, -0.74f, 0.01f, false}, {0, 7, 3, 2}},  // partial texels count whole
      {{0.5f, 0.5f, 0.5f, 0.5f, false}, {}},                   // no area
      {{0.1f, 0.1f, -0.1f, 0.2f, false}, {}},                  // inverted
      {{-1, -1, 1, 1, true}, {}},                              // empty
      {{std::nanf(""), 0, 1, 1, false}, {}},
  };
  for (const Case& c : cases) {
    const TexelRect t = shadow_texels(c.rect, 16);
    EXPECT_EQ(t, c.texels) << c.rect.min_x << " " << c.rect.min_y << " " << c.rect.max_x << " " << c.rect.max_y
                           << " -> " << t.x << " " << t.y << " " << t.width << " " << t.height;
  }
}

TEST(OpaqueOrder, NearThingsFirstTheGroundLastMaterialsKeptTogetherNearby) {
  GpuMesh ground = mesh(6), prop = bounded_cube(1.0f);
  std::vector<Vertex> corners(2);
  corners[0].position = {-50, -1, -50};
  corners[1].position = {50, 0, 50};
  set_mesh_bounds(ground, corners);
  const Vector eye{0, 10, 10};
  const DrawItem ground_item{mat4_identity(), {}, &ground};
  const DrawItem near_prop{translation({0, 0, 5}), {}, &prop};
  const DrawItem far_prop{translation({0, 0, -30}), {}, &prop};
  // The ground's box reaches past the far prop, so it goes after it although its centre is nearer.
  EXPECT_LT(farthest_distance_squared(near_prop, eye), farthest_distance_squared(far_prop, eye));
  EXPECT_LT(farthest_distance_squared(far_prop, eye), farthest_distance_squared(ground_item, eye));

  auto* const a = reinterpret_cast<WGPUBindGroup>(0x10);
  auto* const b = reinterpret_cast<WGPUBindGroup>(0x20);
  std::vector<uint32_t> order;
  struct Case {
    std::vector<float> reach;
    std::vector<WGPUBindGroup> materials;
    std::vector<uint32_t> order;
  };
  std::vector<Case> cases = {
      {{3, 1, 2}, {a, a, a}, {1, 2, 0}},           // by reach
      {{1, 1, 1}, {a, a, a}, {0, 1, 2}},           // ties keep the list's order
      {{1, 2, 3, 4}, {a, b, a, b}, {0, 2, 1, 3}},  // the bound material's next draw moves up
      {{}, {}, {}},
  };
  // A draw of the bound material further than the window away stays where its reach puts it.
  Case far_away;
  for (uint32_t i = 0; i < kMaterialWindow + 2; ++i) {
    far_away.reach.push_back(float(i));
    far_away.materials.push_back(i == 0 || i == kMaterialWindow + 1 ? a : b);
    far_away.order.push_back(i);
  }
  cases.push_back(far_away);
  for (const Case& c : cases) {
    order_opaque_draws(c.reach, c.materials, order);
    EXPECT_EQ(order, c.order);
  }
}

TEST_F(ShadowCullingFixture, ReceiversThatCannotBeBoundedKeepEveryCaster) {
  GpuMesh unbounded = mesh(6);
  lists = {};
  lists.scene.push_back({mat4_identity(), {}, &unbounded});
  EXPECT_FALSE(receiver_light_rect(lists, vp, light, {}));
  // A character whose weights are no convex blend.
  std::vector<Vertex> odd(1);
  odd[0].weights = {0.7f, 0.7f, 0, 0};
  GpuMesh body = mesh(3);
  set_mesh_bounds(body, odd);
  EXPECT_FALSE(body.convex_weights);
  lists = {};
  lists.scene.push_back({mat4_identity(), {}, &ground});
  lists.character.push_back({mat4_identity(), {}, &body});
  EXPECT_FALSE(receiver_light_rect(lists, vp, light, {}));
  // With a well-formed character the rectangle exists and covers where its joints can carry it.
  const auto vertices = cube_vertices(1.0f);
  set_mesh_bounds(body, vertices);
  ASSERT_TRUE(body.convex_weights);
  const Mat4 far_joint = translation({30, 0, 0});
  const auto with_joint = receiver_light_rect(lists, vp, light, std::span<const Mat4>(&far_joint, 1));
  const auto without = receiver_light_rect(lists, vp, light, {});
  ASSERT_TRUE(with_joint && without);
  EXPECT_GE(with_joint->max_x, without->max_x);
  // With the character alone in view, a joint that carries it 2 units along -x widens the rectangle by far more
  // than rounding could (were the joints left out, both rectangles would be the same).
  lists.scene.clear();
  const Mat4 near_joint = translation({-2, 0, 0});
  const auto carried = receiver_light_rect(lists, vp, light, std::span<const Mat4>(&near_joint, 1));
  const auto still = receiver_light_rect(lists, vp, light, {});
  ASSERT_TRUE(carried && still);
  EXPECT_GT(carried->max_x, still->max_x + 0.02f);
  EXPECT_LT(carried->min_y, still->min_y - 0.01f);
}

TEST_F(ShadowCullingFixture, NothingVisibleNeedsNoCaster) {
  lists = {};
  lists.scene.push_back({translation({0, 0, 200}), {}, &post});  // behind the camera
  lists.scene.push_back({mat4_identity(), {}, &post});
  lists.scene[1].in_camera_view = false;  // as if nothing of it showed
  lists.scene[0].in_camera_view = false;
  const auto rect = receiver_light_rect(lists, vp, light, {});
  ASSERT_TRUE(rect);
  EXPECT_TRUE(rect->empty);
  EXPECT_FALSE(caster_overlaps(*rect, light, mat4_identity(), post));
  EXPECT_TRUE(caster_overlaps(*rect, light, mat4_identity(), mesh(6)));  // no bounds: always drawn
}

TEST(SurfaceStatus, OutdatedAndLostSurfacesAreConfiguredAgain) {
  EXPECT_TRUE(needs_reconfigure(WGPUSurfaceGetCurrentTextureStatus_Outdated));
  EXPECT_TRUE(needs_reconfigure(WGPUSurfaceGetCurrentTextureStatus_Lost));
  EXPECT_FALSE(needs_reconfigure(WGPUSurfaceGetCurrentTextureStatus_Timeout));
  EXPECT_FALSE(needs_reconfigure(WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal));
  EXPECT_FALSE(needs_reconfigure(WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal));
}

}  // namespace
}  // namespace ulvena
