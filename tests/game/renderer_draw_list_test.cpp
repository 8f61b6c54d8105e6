// The frame's draw lists: order, model matrices, tints, shield orbs, the outfit filter and the 512-slot limit.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "src/renderer/draw_list.h"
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

// Reads the last column of rows 0 to 2, so the tests take a model matrix to carry its translation
// in column 3. A pure translation to (1, 0, 2) reads back as (1, 0, 2).
Vector translation_of(const Mat4& m) { return {m.at(0, 3), m.at(1, 3), m.at(2, 3)}; }

// The lists store mesh addresses, and the tests compare them against the fixture's own objects. So
// `level`, `enemy_cube` and `small_cube` must outlive every `DrawLists` that is built here.
struct SceneFixture : ::testing::Test {
  GpuMesh enemy_cube = mesh(36), small_cube = mesh(36);
  std::vector<GpuMesh> level{mesh(6), mesh(0), mesh(12)};  // the empty one cannot be bound
  // The third value decides the enemy tint. The first enemy at 10 draws reddish, and the second at
  // 0 draws grey.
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
    // The shield orbs circle this position, and the character model is placed here.
    scene.player_position = {10, 0, 20};
  }
};

TEST_F(SceneFixture, SceneListOrderAndTints) {
  scene.shield_active = true;
  scene.shield_angle = 0.25f;
  build_draw_lists(scene, lists);
  // The expected size is 2 level meshes (the index-less one dropped), 2 enemies, 1 shot and 6
  // orbs, which makes 11 items.
  ASSERT_EQ(lists.scene.size(), 2u + 2u + 1u + 6u);
  EXPECT_TRUE(lists.character.empty());
  // Level meshes first, identity, white with shininess 0; the mesh without indices is left out.
  EXPECT_EQ(lists.scene[0].mesh, &level[0]);
  // The second kept item is `level[2]`, not a copy. So `scene.level_meshes` views the fixture's
  // vector, and skipping `level[1]` does not shift the later addresses.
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
    // Orb k sits at the shield angle plus k sixths of a turn, 1.5 out from the player. For k = 0
    // and angle 0.25, x is 10 + 1.5·cos 0.25 ≈ 11.453 and z is 20 + 1.5·sin 0.25 ≈ 20.371.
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
  // With no shots the orbs begin right after the enemies, at index 4.
  ASSERT_EQ(lists.scene.size(), 2u + 2u + 6u);
  const Vector first = translation_of(lists.scene[4].model);
  EXPECT_NEAR(first.x, 11.5f, 1e-5);  // the first orb sits at the shield angle 0
  EXPECT_NEAR(first.z, 20.0f, 1e-5);
  scene.shield_active = false;
  build_draw_lists(scene, lists);
  // The count drops back to 4 rather than growing, so each build replaces what the lists held
  // before.
  EXPECT_EQ(lists.scene.size(), 4u);
}

TEST_F(SceneFixture, EnemyModelIsTranslationTimesRotation) {
  const float a = 0.9f;
  // `enemies[0]` is changed after `SetUp`, yet the build sees it, so `scene.enemies` refers to the
  // fixture's vector.
  enemies[0].orientation = {std::cos(a / 2), 0, -std::sin(a / 2), 0};
  build_draw_lists(scene, lists);
  const Mat4& m = lists.scene[2].model;
  // A w of 0 makes this a direction, which the translation cannot move. The forward axis turned by
  // a = 0.9 should read (0.783, _, 0.622).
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
  // With both cube pointers null, the enemies, the shot and the active shield all drop out, and
  // only the two drawable level meshes are left.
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
  // Each higher mode hides more of the low categories. Category 5 passes in every mode, and mode 3
  // keeps only category 5.
  for (uint8_t mode = 0; mode < 4; ++mode)
    for (uint8_t c = 0; c < 6; ++c)
      EXPECT_EQ(outfit_passes(mode, static_cast<OutfitCategory>(c)), expected[mode][c])
          << "mode " << int(mode) << " category " << int(c);
}

TEST_F(SceneFixture, CharacterItemsFollowTheSceneAndPassTheFilter) {
  std::vector<GpuMesh> body;
  // There is one three-index mesh per category 0 to 5, in category order.
  for (uint8_t c = 0; c < 6; ++c) body.push_back(mesh(3, static_cast<OutfitCategory>(c)));
  scene.character = CharacterDraw{body, {}, nullptr, nullptr};
  scene.player_orientation = {std::cos(0.5f), 0, -std::sin(0.5f), 0};
  // These are the row sums of the filter table above.
  const size_t expected_counts[4] = {6, 4, 3, 1};
  for (uint8_t mode = 0; mode < 4; ++mode) {
    scene.outfit_mode = mode;
    build_draw_lists(scene, lists);
    EXPECT_EQ(lists.character.size(), expected_counts[mode]) << int(mode);
    // Category 5 passes every mode, and the items keep `body` order, so it always ends the list.
    EXPECT_EQ(lists.character.back().mesh, &body[5]);
  }
  scene.outfit_mode = 1;
  build_draw_lists(scene, lists);
  EXPECT_EQ(lists.character[0].mesh, &body[2]);  // categories 0 and 1 hidden
  EXPECT_EQ(lists.character[0].tint, (Tint{1, 1, 1, 32}));
  // Scale 2 around the player's position, turned with the player.
  const auto up = transform(lists.character[0].model, {0, 1, 0, 0});
  // Turning about the vertical axis leaves up pointing up, so its length of 2 comes from the scale
  // alone.
  EXPECT_NEAR(up[1], 2.0f, 1e-6);
  EXPECT_EQ(translation_of(lists.character[0].model), (Vector{10, 0, 20}));
  scene.invulnerable = 0.2f;
  build_draw_lists(scene, lists);
  // A positive `invulnerable` brightens the colour channels to 1.5 and leaves the shininess at 32.
  EXPECT_EQ(lists.character[0].tint, (Tint{1.5f, 1.5f, 1.5f, 32}));
  // A level with nothing in it still draws the character.
  scene.level_meshes = {};
  // Outfit mode 1 still holds here, so the character list keeps its 4 items.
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
    // Each item is built as model, tint, mesh, and its position along x or y records its original
    // index.
    for (size_t i = 0; i < scene; ++i) lists.scene.push_back({translation({float(i), 0, 0}), {}, &m});
    for (size_t i = 0; i < character; ++i) lists.character.push_back({translation({0, float(i), 0}), {}, &m});
    return lists;
  };
  DrawLists small = lists_of(500, 12);
  // 500 scene items plus 12 character items fit the 512 slots exactly, so none are dropped and the
  // return value is 0.
  EXPECT_EQ(limit_draw_lists(small, kUniformSlots), 0u);
  EXPECT_EQ(small.size(), 512u);

  DrawLists mixed = lists_of(500, 20);
  // The scene list keeps priority: 512 − 500 leaves 12 slots for the 20 character items. The last
  // 8 go, and the kept ones end at index 11.
  EXPECT_EQ(limit_draw_lists(mixed, kUniformSlots), 8u);
  EXPECT_EQ(mixed.scene.size(), 500u);
  EXPECT_EQ(mixed.character.size(), 12u);
  EXPECT_EQ(translation_of(mixed.character.back().model).y, 11.0f);

  DrawLists big = lists_of(700, 5);
  // The scene alone is cut to 512, dropping 188 items, and all 5 character items go too, so 193
  // are dropped in total.
  EXPECT_EQ(limit_draw_lists(big, kUniformSlots), 193u);
  EXPECT_EQ(big.scene.size(), 512u);
  EXPECT_TRUE(big.character.empty());
  EXPECT_EQ(translation_of(big.scene.back().model).x, 511.0f);
}

}  // namespace
}  // namespace ulvena
