// The camera rig (heading steps, zoom, presets, pull-in before walls) and the lock-on (finding, toggling,
// following its enemy through removals, facing it), at the frame step's dt.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>

#include "src/base/assets.h"
#include "src/camera/camera_rig.h"
#include "src/game/level.h"

namespace ulvena {
namespace {

constexpr float kDt = 0.0166666657f;  // the frame step's 16,666,666 ns as f32
constexpr float kPi = std::numbers::pi_v<float>;

void step(Camera& camera, const CameraInput& input, const hullark::ColliderSet& world = {}) {
  apply_camera_input(camera, input, kDt);
  update_camera_rig(camera, {}, world, kDt);
}

TEST(CameraInput, TurnStepsOnlyWhenTheRigHasNearlyArrived) {
  struct Case {
    float turn;
    int32_t yaw_step;
    float rig_yaw;
    int32_t expected;
  } cases[] = {
      {-0.6f, 0, 0.0f, 1},
      {0.6f, 0, 0.0f, -1},
      {-0.5f, 0, 0.0f, 0},
      {0.5f, 0, 0.0f, 0},
      {-1.0f, 0, 0.049f, 1},
      {-1.0f, 0, 0.051f, 0},
      {1.0f, 0, -0.049f, -1},
      {1.0f, 0, -0.051f, 0},
      // Neither value is wrapped: step 8 at 2 pi is ready, and so is step 0 at 2 pi (the same heading).
      {-1.0f, 8, 2.0f * kPi, 9},
      {-1.0f, 0, 2.0f * kPi, 1},
      {-1.0f, 1, 0.0f, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.turn << " " << c.yaw_step << " " << c.rig_yaw);
    Camera camera;
    camera.yaw_step = c.yaw_step;
    camera.rig_yaw = c.rig_yaw;
    apply_camera_input(camera, {.turn = c.turn}, kDt);
    EXPECT_EQ(camera.yaw_step, c.expected);
  }
}

TEST(CameraRig, OneTurnEasesAt8PerSecondAndSnaps) {
  Camera camera;
  step(camera, {.turn = -1.0f});
  EXPECT_EQ(camera.yaw_step, 1);
  EXPECT_EQ(camera.rig_yaw, 0.104719758f);  // pi/4 * 8 * dt
  EXPECT_EQ(camera.yaw, 0.104719758f + kPi);
  step(camera, {});
  EXPECT_EQ(camera.rig_yaw, 0.19547686f);
  // Holding the input does not step again before the rig is within 0.05 (after the 20th update).
  for (int i = 3; i <= 20; ++i) step(camera, {.turn = -1.0f});
  EXPECT_EQ(camera.yaw_step, 1);
  EXPECT_EQ(camera.rig_yaw, 0.740510046f);
  // Released, the rig snaps onto pi/4 at the 32nd update, not before.
  for (int i = 21; i <= 31; ++i) step(camera, {});
  EXPECT_LT(camera.rig_yaw, kPi / 4.0f);
  step(camera, {});
  EXPECT_EQ(camera.rig_yaw, kPi / 4.0f);
  EXPECT_EQ(camera.yaw, kPi / 4.0f + kPi);
}

TEST(CameraRig, EightStepsOneWayComeRoundTo2Pi) {
  Camera camera;
  int steps = 0;
  while (camera.yaw_step < 8 && steps < 1000) {
    step(camera, {.turn = -1.0f});
    ++steps;
    // Each step turns the shortest way: the rig never runs more than 45 degrees behind its goal.
    ASSERT_LE(camera.yaw_step * (kPi / 4.0f) - camera.rig_yaw, kPi / 4.0f + 1e-5f);
    ASSERT_GE(camera.yaw_step * (kPi / 4.0f) - camera.rig_yaw, 0.0f);
  }
  ASSERT_EQ(camera.yaw_step, 8);
  for (int i = 0; i < 60; ++i) step(camera, {});
  EXPECT_EQ(camera.rig_yaw, 6.28318548f);
}

TEST(CameraRig, TitleOrbitAngleEasesBackTheShortWay) {
  // The title leaves rig_yaw anywhere; from 6 radians with yaw_step 0 the rig turns up towards 2 pi (the short
  // way round) and snaps onto yaw_step * pi/4 = 0 itself.
  Camera camera;
  camera.rig_yaw = 6.0f;
  step(camera, {});
  EXPECT_GT(camera.rig_yaw, 6.0f);
  for (int i = 0; i < 120; ++i) step(camera, {});
  EXPECT_EQ(camera.rig_yaw, 0.0f);
}

TEST(CameraInput, ZoomStopsAt3And20) {
  struct Case {
    float zoom, wheel, axis, expected;
  } cases[] = {
      {6.0f, 1.0f, 0.0f, 5.0f},  // a wheel line up brings the camera 1 unit closer
      {6.0f, -2.5f, 0.0f, 8.5f},       {3.5f, 1.0f, 0.0f, 3.0f},
      {19.5f, -1.0f, 0.0f, 20.0f},     {6.0f, 0.0f, 1.0f, 6.19999981f},  // 12 units a second
      {6.0f, 0.0f, -0.5f, 5.9000001f}, {6.0f, 0.0f, 0.11f, 6.02199984f},
      {6.0f, 0.0f, 0.1f, 6.0f},        {6.0f, 0.0f, -0.1f, 6.0f},  // dead zone
      {3.1f, 0.0f, -1.0f, 3.0f},       {19.9f, 0.0f, 1.0f, 20.0f},
      {6.0f, 1.0f, 1.0f, 5.19999981f},  // wheel first, then the axis
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.zoom << " " << c.wheel << " " << c.axis);
    Camera camera;
    camera.zoom = c.zoom;
    apply_camera_input(camera, {.zoom = c.axis, .wheel_delta = c.wheel}, kDt);
    EXPECT_EQ(camera.zoom, c.expected);
  }
}

TEST(CameraRig, PresetCycleSetsPitchAndHeight) {
  Camera camera;
  struct Row {
    uint64_t preset;
    float pitch, target_y;
  } expected[] = {{2, 0.8f, 10.2f}, {3, 1.1f, 10.0f}, {0, 0.35f, 10.8f}, {1, 0.5f, 10.45f}};
  for (const Row& row : expected) {
    apply_camera_input(camera, {.preset_pressed = true}, kDt);
    update_camera_rig(camera, {2.0f, 9.0f, -3.0f}, {}, kDt);
    EXPECT_EQ(camera.preset, row.preset);
    EXPECT_EQ(camera.pitch, row.pitch);
    EXPECT_EQ(camera.target, (Vector{2.0f, row.target_y, -3.0f}));
    EXPECT_EQ(camera.distance, 6.0f);  // an empty world never occludes
  }
}

TEST(CameraRig, HoldLeavesTheCameraAlone) {
  Camera camera;
  camera.hold = true;
  camera.yaw_step = 2;
  camera.pitch = 0.9f;
  camera.distance = 4.0f;
  camera.target = {1.0f, 2.0f, 3.0f};
  update_camera_rig(camera, {5.0f, 5.0f, 5.0f}, {}, kDt);
  EXPECT_EQ(camera.rig_yaw, 0.0f);
  EXPECT_EQ(camera.yaw, kPi);
  EXPECT_EQ(camera.pitch, 0.9f);
  EXPECT_EQ(camera.distance, 4.0f);
  EXPECT_EQ(camera.target, (Vector{1.0f, 2.0f, 3.0f}));
}

TEST(CameraRig, NanHeadingRecoversOntoItsStep) {
  Camera camera;
  camera.yaw_step = 3;
  camera.rig_yaw = std::numeric_limits<float>::quiet_NaN();
  update_camera_rig(camera, {}, {}, kDt);
  EXPECT_EQ(camera.rig_yaw, 3.0f * (kPi / 4.0f));
  EXPECT_TRUE(std::isfinite(camera.yaw));
}

// A 40 x 40 vertical wall across the view at z = `z` (the default camera looks from -z towards the player).
hullark::ColliderSet wall_at(float z) {
  const Vector corners[] = {{-20, -20, z}, {20, -20, z}, {20, 20, z}, {-20, 20, z}};
  const uint32_t indices[] = {0, 1, 2, 0, 2, 3};
  std::vector<hullark::MeshCollider> colliders;
  colliders.push_back(hullark::build_mesh_collider(corners, indices));
  return hullark::ColliderSet(std::move(colliders));
}

TEST(CameraRig, PullsInFrontOfWalls) {
  // Preset 1 (pitch 0.5), heading 0: the view ray from the target (0, 1.45, 0) runs along
  // (0, sin 0.5, -cos 0.5); the wall plane z = -2 cos 0.5 is 2 units along it.
  const float cos_half = std::cos(0.5f);
  struct Case {
    float wall_along_ray;
    float zoom;
    float expected;
  } cases[] = {
      {2.0f, 6.0f, 1.7f},                                          // 0.001 + (2 - 0.001) - 0.3
      {5.0f, 6.0f, 4.7f}, {5.0f, 5.2f, 4.7f}, {5.5f, 5.2f, 5.2f},  // beyond the zoom: no hit
      {0.2f, 6.0f, 0.0f},                                          // closer than the clearance: min_distance
      {2.0f, 1.5f, 1.5f},                                          // the ray stops at the zoom and never sees the wall
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.wall_along_ray << " " << c.zoom);
    Camera camera;
    camera.zoom = c.zoom;
    update_camera_rig(camera, {}, wall_at(-c.wall_along_ray * cos_half), kDt);
    EXPECT_NEAR(camera.distance, c.expected, 2e-6f);
  }
  Camera close;
  close.min_distance = 0.5f;
  update_camera_rig(close, {}, wall_at(-0.2f * cos_half), kDt);
  EXPECT_EQ(close.distance, 0.5f);
}

Enemy enemy_at(float x, float z, EnemyStateTag tag = EnemyStateTag::Patrol) {
  Enemy e;
  e.position = {x, 0.5f, z};
  e.state.tag = tag;
  return e;
}

TEST(LockOn, FindsTheNearestLivingEnemyInTheCone) {
  const float s60 = 8.66025448f;  // 10 sin 60 degrees
  struct Case {
    const char* name;
    std::vector<Enemy> enemies;
    float heading;
    std::optional<uint64_t> expected;
  } cases[] = {
      {"10 ahead", {enemy_at(0, 10)}, 0.0f, 0},
      {"60 degrees off", {enemy_at(s60, 5)}, 0.0f, std::nullopt},
      {"cosine 0.56 inside", {enemy_at(8.28492641f, 5.6f)}, 0.0f, 0},
      {"cosine 0.54 outside", {enemy_at(8.41664982f, 5.4f)}, 0.0f, std::nullopt},
      {"16 units", {enemy_at(0, 16)}, 0.0f, std::nullopt},
      {"15 units", {enemy_at(0, 15)}, 0.0f, 0},
      {"15.01 units", {enemy_at(0, 15.01f)}, 0.0f, std::nullopt},
      {"behind", {enemy_at(0, -5)}, 0.0f, std::nullopt},
      {"heading pi/2 looks along +x", {enemy_at(0, 10), enemy_at(10, 0)}, kPi / 2.0f, 1},
      {"dead skipped though nearest", {enemy_at(0, 3, EnemyStateTag::Dead), enemy_at(0, 9)}, 0.0f, 1},
      {"only dead", {enemy_at(0, 3, EnemyStateTag::Dead)}, 0.0f, std::nullopt},
      {"nearest wins", {enemy_at(0, 9), enemy_at(1, 4), enemy_at(0, 6)}, 0.0f, 1},
      {"equal distance: earlier", {enemy_at(3, 4), enemy_at(-3, 4)}, 0.0f, 0},
      {"on the player, any heading", {enemy_at(0, 10), enemy_at(0, 0)}, kPi, 1},
      {"hurt and winding up count",
       {enemy_at(0, 8, EnemyStateTag::Hurt), enemy_at(0, 7, EnemyStateTag::WindUp)},
       0.0f,
       1},
      {"NaN position never", {enemy_at(std::nanf(""), 1)}, 0.0f, std::nullopt},
      {"none", {}, 0.0f, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<LockOnTarget> found = find_lock_on_target(c.enemies, 0.0f, 0.0f, c.heading);
    ASSERT_EQ(found.has_value(), c.expected.has_value());
    if (!found) continue;
    EXPECT_EQ(found->index, *c.expected);
    EXPECT_EQ(found->position, c.enemies[*c.expected].position);
  }
}

TEST(LockOn, RelativeToThePlayer) {
  // The player at (100, 7, -50): an enemy 10 ahead of it along +z, and one near the origin far away.
  std::vector<Enemy> enemies = {enemy_at(0, 1), enemy_at(100, -40)};
  auto found = find_lock_on_target(enemies, 100.0f, -50.0f, 0.0f);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->index, 1u);
}

TEST(LockOn, KeyTogglesIt) {
  std::vector<Enemy> enemies = {enemy_at(0, 10)};
  std::optional<LockOnTarget> lock_on;
  toggle_lock_on(lock_on, enemies, {0, 0, 0}, 0.0f);
  ASSERT_TRUE(lock_on);
  EXPECT_EQ(lock_on->index, 0u);
  toggle_lock_on(lock_on, enemies, {0, 0, 0}, 0.0f);
  EXPECT_FALSE(lock_on);
  toggle_lock_on(lock_on, enemies, {0, 0, 0}, kPi);  // looking away: nothing found, stays clear
  EXPECT_FALSE(lock_on);
}

TEST(LockOn, CheckFollowsAndFacesTheEnemy) {
  std::vector<Enemy> enemies = {enemy_at(10, 0), enemy_at(-3, -4), enemy_at(0.0005f, -0.0005f),
                                enemy_at(0, 5, EnemyStateTag::Dead)};
  struct Case {
    uint64_t index;
    bool kept;
    Quaternion facing;
  } cases[] = {
      {0, true, {0.707106769f, 0.0f, -0.707106769f, 0.0f}},  // a = atan2(10, 0) = pi/2
      {1, true, {0.316227794f, 0.0f, 0.948683262f, 0.0f}},   // a = atan2(-3, -4)
      {2, true, {0.5f, 0.5f, 0.5f, 0.5f}},                   // within 0.001: facing unchanged
      {3, false, {0.5f, 0.5f, 0.5f, 0.5f}},                  // dead: dropped
      {4, false, {0.5f, 0.5f, 0.5f, 0.5f}},                  // beyond the list: dropped
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    std::optional<LockOnTarget> lock_on = LockOnTarget{c.index, {9, 9, 9}};
    Quaternion orientation{0.5f, 0.5f, 0.5f, 0.5f};
    check_lock_on(lock_on, enemies, {0, 3, 0}, orientation);
    ASSERT_EQ(lock_on.has_value(), c.kept);
    if (c.kept) {
      EXPECT_EQ(lock_on->position, enemies[c.index].position);
    }
    // atan2, cos and sin may round differently by a unit in the last place between math libraries.
    EXPECT_NEAR(orientation.w, c.facing.w, 1e-7f);
    EXPECT_EQ(orientation.x, c.facing.x);
    EXPECT_NEAR(orientation.y, c.facing.y, 1e-7f);
    EXPECT_EQ(orientation.z, c.facing.z);
  }
}

TEST(LockOn, NanPositionKeepsAFiniteFacing) {
  std::vector<Enemy> enemies = {enemy_at(std::nanf(""), 4)};
  std::optional<LockOnTarget> lock_on = LockOnTarget{0, {}};
  Quaternion orientation;
  check_lock_on(lock_on, enemies, {0, 0, 0}, orientation);
  EXPECT_EQ(orientation, Quaternion{});
}

TEST(LockOn, FollowsItsEnemyWhenEarlierOnesAreRemoved) {
  const auto finished = [](const Enemy& e) { return e.state.tag == EnemyStateTag::Dead && e.state.timer <= 0.0f; };
  Enemy gone = enemy_at(0, 0, EnemyStateTag::Dead);
  Enemy dying = enemy_at(0, 0, EnemyStateTag::Dead);
  dying.state.timer = 0.5f;
  struct Case {
    const char* name;
    std::vector<Enemy> enemies;
    std::optional<uint64_t> locked;
    std::optional<uint64_t> expected;
    size_t left;
  } cases[] = {
      {"two removed before it", {gone, enemy_at(1, 0), gone, enemy_at(3, 0)}, 3, 1, 2},
      {"removed after it", {enemy_at(1, 0), gone}, 0, 0, 1},
      {"its own enemy removed", {enemy_at(1, 0), gone, enemy_at(3, 0)}, 1, std::nullopt, 2},
      {"still dying stays", {gone, dying}, 1, 0, 1},
      {"beyond the list stays beyond", {gone, enemy_at(1, 0)}, 5, 5, 1},
      {"no lock-on", {gone, enemy_at(1, 0)}, std::nullopt, std::nullopt, 1},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::optional<LockOnTarget> lock_on;
    if (c.locked) lock_on = LockOnTarget{*c.locked, {}};
    std::vector<Vector> kept_positions;
    for (const Enemy& e : c.enemies)
      if (!finished(e)) kept_positions.push_back(e.position);
    remove_enemies_following_lock_on(c.enemies, lock_on, finished);
    ASSERT_EQ(c.enemies.size(), c.left);
    for (size_t i = 0; i < c.left; ++i) EXPECT_EQ(c.enemies[i].position, kept_positions[i]);
    ASSERT_EQ(lock_on.has_value(), c.expected.has_value());
    if (lock_on) {
      EXPECT_EQ(lock_on->index, *c.expected);
    }
  }
}

}  // namespace
}  // namespace ulvena

namespace ulvena {
namespace {

TEST(CameraRig, EyeStaysInFrontOfTheShippedLevelsGeometry) {
  // In every level, from the spawn point and from each door, all eight headings and four presets at the
  // farthest zoom: nothing of the level lies between the target and the eye the rig settles on.
  const char* const levels[] = {"ulvena",         "leaf_kingdom", "twilight_kingdom", "sweet_kingdom",
                                "shiver_kingdom", "sand_kingdom", "heat_kingdom",     "aqua_kingdom"};
  int pulled_in = 0;
  for (const char* id : levels) {
    SCOPED_TRACE(id);
    const std::optional<Level> level = load_level(id, load_asset);
    ASSERT_TRUE(level);
    std::vector<Vector> spots = {level->spawn};
    for (const Placement& door : level->doors) spots.push_back(door.position);
    for (const Vector& spot : spots) {
      for (int32_t heading = 0; heading < 8; ++heading) {
        for (uint64_t preset = 0; preset < 4; ++preset) {
          Camera camera;
          camera.zoom = 20.0f;
          camera.yaw_step = heading;
          camera.rig_yaw = heading * (kPi / 4.0f);
          camera.preset = preset;
          update_camera_rig(camera, spot, level->collision, kDt);
          const float cp = std::cos(camera.pitch);
          const Vector u{cp * std::sin(camera.yaw), std::sin(camera.pitch), cp * std::cos(camera.yaw)};
          ASSERT_LE(camera.distance, 20.0f);
          ASSERT_GE(camera.distance, 0.0f);
          pulled_in += camera.distance < 20.0f;
          const auto hit = hullark::raycast(level->collision, camera.target + u * 0.001f, u, camera.distance);
          EXPECT_FALSE(hit) << spot << " heading " << heading << " preset " << preset << " hit at " << *hit
                            << " with distance " << camera.distance;
        }
      }
    }
  }
  EXPECT_GT(pulled_in, 0);  // the levels have walls and floors the rig must pull in front of
}

}  // namespace
}  // namespace ulvena
