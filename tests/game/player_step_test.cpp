// The player's step: move input, presses, the dodge and combo timings at the fixed step, shield, jump, fall
// reset, shots, talk range, facing turns and the input trace line.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numbers>
#include <vector>

#include "src/game/body.h"
#include "src/game/facing.h"
#include "src/game/player_step.h"
#include "tests/game/gameplay_world.h"

namespace ulvena {
namespace {

using testing::kDt;
constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A player standing on the flat floor at the origin.
Player standing_player(const hullark::ColliderSet& world) {
  Player p;
  p.position = {0.0f, 0.0f, 0.0f};
  update_player(p, world, kDt);
  return p;
}

// One frame step of the player alone: presses, then the update.
void step(Player& p, const hullark::ColliderSet& world, ActionPresses presses = {}) {
  apply_action_presses(p, presses);
  update_player(p, world, kDt);
}

TEST(PlayerMove, CameraRelativeDirections) {
  struct Row {
    float yaw, mx, my, x, z;
  } rows[] = {
      {0.0f, 0.0f, 1.0f, 0.0f, -1.0f},                                    // forward looks away from a camera at yaw 0
      {0.0f, 1.0f, 0.0f, 1.0f, 0.0f},     {kPi, 0.0f, 1.0f, 0.0f, 1.0f},  // the default camera: forward is +z
      {kPi / 2, 1.0f, 0.0f, 0.0f, -1.0f}, {kPi / 2, 0.0f, -1.0f, 1.0f, 0.0f},
  };
  for (const Row& r : rows) {
    Vector d = camera_relative_move({r.mx, r.my}, r.yaw);
    EXPECT_NEAR(d.x, r.x, 1e-6) << r.yaw << " " << r.mx << " " << r.my;
    EXPECT_EQ(d.y, 0.0f);
    EXPECT_NEAR(d.z, r.z, 1e-6) << r.yaw << " " << r.mx << " " << r.my;
  }
}

TEST(PlayerMove, FullSpeedAtHalfStickButWalkAnimation) {
  hullark::ColliderSet world = testing::flat_floor();
  for (float stick : {0.5f, 1.0f}) {
    Player p = standing_player(world);
    p.move_direction = {0.0f, 0.0f, stick};
    for (int i = 0; i < 120; ++i) step(p, world);
    EXPECT_NEAR(p.velocity.z, 6.0f, 1e-4) << stick;
    EXPECT_EQ(p.velocity.y, 0.0f);
    EXPECT_FALSE(p.airborne);
    EXPECT_EQ(p.anim_state, stick == 0.5f ? AnimState::Walk : AnimState::Run);
  }
}

TEST(PlayerMove, FacingTurnsTowardsTheRoundedDirection) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  // 100 degrees from +z rounds to 90: the player ends up facing +x.
  p.move_direction = {std::sin(100.0f * kPi / 180), 0.0f, std::cos(100.0f * kPi / 180)};
  for (int i = 0; i < 120; ++i) step(p, world);
  Vector f = facing(p.orientation);
  EXPECT_NEAR(f.x, 1.0f, 2e-3);
  EXPECT_NEAR(f.z, 0.0f, 0.05);
  EXPECT_NEAR(p.velocity.x, 6.0f, 1e-3);
  EXPECT_NEAR(p.velocity.z, 0.0f, 1e-3);
}

// One step from rest towards +x while facing +z: the facing turns by 1 - 2^(-14 dt) of the 90 degrees and the
// velocity eases towards 6 by 1 - 2^(-12 dt); rate 12 for the turn or 14 for the velocity gives other values.
TEST(PlayerMove, OneStepTurnsAtRateFourteenAndSpeedsUpAtTwelve) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  ASSERT_NEAR(facing(p.orientation).z, 1.0f, 1e-6);
  p.move_direction = {1.0f, 0.0f, 0.0f};
  step(p, world);
  const Vector f = facing(p.orientation);
  EXPECT_NEAR(std::atan2(f.x, f.z), kPi / 2 * (1.0f - std::exp2(-14.0f * kDt)), 1e-5);  // rate 12: 0.031 less
  EXPECT_NEAR(p.velocity.x, 6.0f * (1.0f - std::exp2(-12.0f * kDt)), 1e-5);            // rate 14: 0.119 more
}

TEST(PlayerDodge, RunsSixteenStepsAndRestartsAfterThirtyOne) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  ActionPresses dodge{.dodge = true};
  p.move_direction = {0.0f, 0.0f, 1.0f};
  step(p, world, dodge);
  int moving = 1;
  while (p.dodging) {
    step(p, world);
    if (p.dodging) ++moving;
  }
  // The dodge time after 15 steps is just below 0.25 in f32: 16 steps run, the 17th ends it.
  EXPECT_EQ(moving, 16);

  Player q = standing_player(world);
  step(q, world, dodge);
  for (int i = 1; i < 30; ++i) step(q, world);
  step(q, world, dodge);  // step 30: the cooldown is not yet run out
  EXPECT_FALSE(q.dodging);
  step(q, world, dodge);  // step 31
  EXPECT_TRUE(q.dodging);
}

TEST(PlayerDodge, SpeedIsEighteenTowardsTheTarget) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  p.move_direction = {1.0f, 0.0f, 0.0f};
  step(p, world, {.dodge = true});
  // The velocity eases towards 18 by 1 - 2^(-12 dt) a step: 18 x 0.12944944 after the first.
  EXPECT_NEAR(p.velocity.x, 2.33009f, 1e-4);
  EXPECT_EQ(p.anim_state, AnimState::Dodge);
  for (int i = 0; i < 15; ++i) step(p, world);
  EXPECT_NEAR(p.velocity.x, 18.0f * (1.0f - std::pow(2.0f, -0.2f * 16)), 1e-3);
  step(p, world);  // the 17th step ends the dodge: the velocity eases back to rest
  EXPECT_FALSE(p.dodging);
  EXPECT_LT(p.velocity.x, 18.0f * (1.0f - std::pow(2.0f, -0.2f * 16)));
}

TEST(PlayerDodge, DirectionRoundsToEighths) {
  auto deg = [](float d) { return d * kPi / 180.0f; };
  struct Row {
    float input_deg, expected_deg;
  } rows[] = {{30.0f, 45.0f}, {22.5f, 45.0f}, {22.0f, 0.0f}, {-30.0f, -45.0f}, {170.0f, 180.0f}, {-112.5f, -135.0f}};
  for (const Row& r : rows) {
    Player p;
    p.move_direction = {std::sin(deg(r.input_deg)), 0.0f, std::cos(deg(r.input_deg))};
    apply_action_presses(p, {.dodge = true});
    EXPECT_NEAR(p.dodge_direction.x, std::sin(deg(r.expected_deg)), 1e-6) << r.input_deg;
    EXPECT_NEAR(p.dodge_direction.z, std::cos(deg(r.expected_deg)), 1e-6) << r.input_deg;
  }
  // Without input the dodge follows the facing.
  Player p;
  p.orientation = yaw_orientation(kPi / 2);
  apply_action_presses(p, {.dodge = true});
  EXPECT_NEAR(p.dodge_direction.x, 1.0f, 1e-6);
  EXPECT_NEAR(p.dodge_direction.z, 0.0f, 1e-6);
}

TEST(PlayerCombo, PressesThreeTenthsApartGiveOneTwoThreeOne) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  std::vector<int> steps;
  for (int i = 0; i <= 54; ++i) {
    bool press = i % 18 == 0;
    step(p, world, {.attack = press});
    if (press) steps.push_back(p.combo_step);
  }
  EXPECT_EQ(steps, (std::vector<int>{1, 2, 3, 1}));
}

TEST(PlayerCombo, PressDuringTheCooldownIsIgnored) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  step(p, world, {.attack = true});
  for (int i = 1; i < 6; ++i) step(p, world);
  float window = p.combo_window;
  apply_action_presses(p, {.attack = true});  // 0.1 s after
  EXPECT_EQ(p.combo_step, 1);
  EXPECT_EQ(p.combo_window, window);
  // The cooldown of 0.2 s has run out from the 13th step after the press.
  Player q = standing_player(world);
  step(q, world, {.attack = true});
  for (int i = 1; i < 12; ++i) step(q, world);
  step(q, world, {.attack = true});
  EXPECT_EQ(q.combo_step, 1);
  step(q, world, {.attack = true});
  EXPECT_EQ(q.combo_step, 2);
}

TEST(PlayerCombo, WindowContinuesOnStep24AndRestartsFrom25) {
  hullark::ColliderSet world = testing::flat_floor();
  for (int gap : {24, 25}) {
    Player p = standing_player(world);
    step(p, world, {.attack = true});
    for (int i = 1; i < gap; ++i) step(p, world);
    step(p, world, {.attack = true});
    EXPECT_EQ(p.combo_step, gap == 24 ? 2 : 1) << gap;
  }
}

TEST(PlayerCombo, AttackHoldsThePlayerAndSetsTheAnimation) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  p.move_direction = {0.0f, 0.0f, 1.0f};
  step(p, world, {.attack = true});
  EXPECT_EQ(p.anim_state, AnimState::Attack1);
  EXPECT_EQ(p.velocity.z, 0.0f);
}

TEST(PlayerShield, UpThreeSecondsThenDownFive) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  step(p, world, {.shield = true});
  for (int i = 1; i < 180; ++i) step(p, world);
  EXPECT_TRUE(p.shield_active);
  EXPECT_NEAR(p.shield_angle, 8.0f * 3.0f, 0.01f);
  step(p, world);  // step 180: 3 s are up
  EXPECT_FALSE(p.shield_active);
  EXPECT_EQ(p.shield_timer, 5.0f);
  for (int i = 181; i < 481; ++i) step(p, world, {.shield = true});
  EXPECT_FALSE(p.shield_active);
  step(p, world, {.shield = true});  // step 481: 300 steps of cooldown have run out
  EXPECT_TRUE(p.shield_active);
}

TEST(PlayerStun, BlocksJumpDodgeAttackShotAndShield) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  p.stun = 0.3f;
  apply_action_presses(p, {true, true, true, true, true});
  EXPECT_EQ(p.velocity.y, 0.0f);
  EXPECT_FALSE(p.dodging);
  EXPECT_EQ(p.combo_step, 0);
  EXPECT_TRUE(p.shots.empty());
  EXPECT_FALSE(p.shield_active);
  update_player(p, world, kDt);
  EXPECT_EQ(p.anim_state, AnimState::Hurt);
}

TEST(PlayerHealth, ZeroEndsNothingAndFrozenStandsStill) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  p.health = 0.0f;
  p.move_direction = {0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 60; ++i) step(p, world);
  EXPECT_GT(p.position.z, 4.0f);  // still in control
  EXPECT_EQ(p.anim_state, AnimState::Hurt);
  EXPECT_EQ(p.health, 0.0f);
  Player q = standing_player(world);
  q.frozen = true;
  q.move_direction = {0.0f, 0.0f, 1.0f};
  for (int i = 0; i < 60; ++i) step(q, world);
  EXPECT_EQ(q.position.z, 0.0f);
}

TEST(PlayerJump, StandsStillThenJumpsAndLandsAfter47Steps) {
  hullark::ColliderSet world = testing::flat_floor();
  Player p = standing_player(world);
  for (int i = 0; i < 30; ++i) step(p, world);
  EXPECT_EQ(p.position.y, 0.0f);
  EXPECT_EQ(p.velocity.y, 0.0f);
  EXPECT_FALSE(p.airborne);
  apply_action_presses(p, {.jump = true});
  EXPECT_EQ(p.velocity.y, 8.0f);
  EXPECT_TRUE(p.airborne);
  for (int i = 0; i < 46; ++i) step(p, world);
  EXPECT_GT(p.position.y, 0.0f);
  step(p, world);  // 47 steps of gravity 20: about 0.8 s
  EXPECT_EQ(p.position.y, 0.0f);
  EXPECT_EQ(p.velocity.y, 0.0f);
  EXPECT_FALSE(p.airborne);
}

TEST(PlayerFall, ResetToFiveAboveTheOriginWithFullHealth) {
  hullark::ColliderSet nothing;
  Player p;
  p.position = {30.0f, -19.99f, -12.0f};
  p.velocity = {1.0f, -3.0f, 0.0f};
  p.health = 0.0f;
  p.max_health = 40.0f;
  p.invulnerable = 0.4f;
  update_player(p, nothing, kDt);
  EXPECT_EQ(p.position, (Vector{0.0f, 5.0f, 0.0f}));
  EXPECT_EQ(p.velocity, (Vector{}));
  EXPECT_EQ(p.health, 100.0f);
  EXPECT_EQ(p.max_health, 100.0f);
  EXPECT_EQ(p.invulnerable, 0.0f);
}

TEST(PlayerShots, FlyFromChestHeightAndLiveNinetyOneSteps) {
  Player p;
  p.position = {1.0f, 0.0f, 2.0f};
  p.orientation = yaw_orientation(kPi / 2);  // facing +x
  apply_action_presses(p, {.shoot = true});
  apply_action_presses(p, {.shoot = true});  // no cooldown
  ASSERT_EQ(p.shots.size(), 2u);
  EXPECT_NEAR(p.shots[0].position.x, 1.5f, 1e-6);
  EXPECT_EQ(p.shots[0].position.y, 0.8f);
  EXPECT_NEAR(p.shots[0].position.z, 2.0f, 1e-6);
  EXPECT_NEAR(p.shots[0].velocity.x, 15.0f, 1e-5);
  EXPECT_EQ(p.shots[0].life, 1.5f);
  for (int i = 0; i < 90; ++i) update_shots(p.shots, kDt);
  ASSERT_EQ(p.shots.size(), 2u);
  EXPECT_NEAR(p.shots[0].position.x, 1.5f + 15.0f * 1.5f, 1e-3);
  update_shots(p.shots, kDt);
  EXPECT_TRUE(p.shots.empty());
}

TEST(PlayerTalk, NearestWithinThreeUnitsFirstOnTies) {
  auto npc_at = [](float x, float y, float z) {
    Npc n;
    n.position = {x, y, z};
    return n;
  };
  std::vector<Npc> npcs{npc_at(0, 0, 3.01f), npc_at(2, 0, 0), npc_at(0, 0, -2), npc_at(1, 0, 0)};
  EXPECT_EQ(find_talk_target({}, std::span(npcs).first(1)), std::nullopt);
  EXPECT_EQ(find_talk_target({}, std::span(npcs).first(3)), 1u);
  EXPECT_EQ(find_talk_target({}, npcs), 3u);
  // Heights do not count; exactly 3 units is still in range.
  std::vector<Npc> high{npc_at(3, 50, 0)};
  EXPECT_EQ(find_talk_target({}, high), 0u);
}

// A push with an upward part (a slope too steep to stand on) stops a rise but not a fall: the fall is left to
// the ground test.
TEST(PlayerMove, UpwardPushStopsARiseButNotAFall) {
  // The slope y = 2 (x - 0.1), its normal (-0.894, 0.447, 0), just right of a body at the origin.
  std::vector<hullark::Vector> tri{{-2.0f, -4.2f, -10.0f}, {-2.0f, -4.2f, 10.0f}, {3.0f, 5.8f, 0.0f}};
  hullark::ColliderSet world({hullark::build_mesh_collider(tri, std::vector<uint32_t>{0, 1, 2})});
  for (float vy : {-3.0f, 3.0f}) {
    Vector position{}, velocity{0.0f, vy, 0.0f};
    bool airborne = true;
    hullark::CapsuleResult hit = move_body({position, velocity, airborne, 0.4f, 1.0f}, {}, 12.0f, world, kDt);
    ASSERT_GT(hit.push.y, 0.0f) << vy;
    ASSERT_LT(hit.push.x, 0.0f) << vy;
    EXPECT_FALSE(hit.grounded) << vy;
    EXPECT_EQ(velocity.x, 0.0f) << vy;
    EXPECT_EQ(velocity.y, vy < 0.0f ? vy - 20.0f * kDt : 0.0f) << vy;
  }
}

TEST(Facing, StoredYawFacesSinCos) {
  for (float a : {0.0f, 0.5f, kPi / 2, 2.5f, -kPi / 4}) {
    Vector f = facing(yaw_orientation(a));
    EXPECT_NEAR(f.x, std::sin(a), 1e-6) << a;
    EXPECT_NEAR(f.y, 0.0f, 1e-6) << a;
    EXPECT_NEAR(f.z, std::cos(a), 1e-6) << a;
  }
}

TEST(Facing, TurnEasesBySignedAngleAndStaysUnitAndFinite) {
  // From +z towards +x at rate 14 and dt 1/60: the fraction 1 - 2^(-14/60) of 90 degrees.
  Quaternion q;
  turn_facing_towards(q, 1.0f, 0.0f, 14.0f, kDt);
  float expected = (kPi / 2) * (1.0f - std::exp2(-14.0f * kDt));
  Vector f = facing(q);
  EXPECT_NEAR(std::atan2(f.x, f.z), expected, 1e-5);
  // And towards -x the other way.
  Quaternion r;
  turn_facing_towards(r, -1.0f, 0.0f, 14.0f, kDt);
  EXPECT_NEAR(std::atan2(facing(r).x, facing(r).z), -expected, 1e-5);

  struct Row {
    float dx, dz, dt;
  } bad[] = {{0.0f, 0.0f, kDt},        {kNaN, 1.0f, kDt},  {1.0f, kNaN, kDt},
             {0.0005f, -0.0005f, kDt}, {1.0f, 0.0f, kNaN}, {std::numeric_limits<float>::infinity(), 0.0f, kDt}};
  for (const Row& row : bad) {
    Quaternion o = yaw_orientation(0.7f);
    turn_towards(o, row.dx, row.dz, row.dt);
    EXPECT_EQ(o, yaw_orientation(0.7f)) << row.dx << " " << row.dz << " " << row.dt;
  }
  // The enemies' turn_towards eases at rate 10 (rate 14 would turn 0.049 further).
  Quaternion e;
  turn_towards(e, 1.0f, 0.0f, kDt);
  EXPECT_NEAR(std::atan2(facing(e).x, facing(e).z), (kPi / 2) * (1.0f - std::exp2(-10.0f * kDt)), 1e-5);

  // Already within acos(0.999): nothing changes; a turn of half a circle stays a unit quaternion.
  Quaternion s = yaw_orientation(0.01f);
  turn_facing_towards(s, 0.0f, 1.0f, 10.0f, kDt);
  EXPECT_EQ(s, yaw_orientation(0.01f));
  Quaternion t;
  for (int i = 0; i < 200; ++i) turn_facing_towards(t, 0.0f, -1.0f, 10.0f, kDt);
  EXPECT_NEAR(t.w * t.w + t.x * t.x + t.y * t.y + t.z * t.z, 1.0f, 1e-5);
  EXPECT_NEAR(facing(t).z, -1.0f, 1e-3);
}

TEST(InputTrace, LineFormat) {
  EXPECT_EQ(input_trace_line({0.0f, 1.0f}, {1.24f, 7.0f, -3.46f}, 0.785f),
            "movement: [0.0, 1.0] player: (1.2, -3.5) yaw: 0.79");
  EXPECT_EQ(input_trace_line({-0.70710677f, 0.5f}, {}, -3.14159f),
            "movement: [-0.70710677, 0.5] player: (0.0, 0.0) yaw: -3.14");
  struct Row {
    float v;
    const char* text;
  } rows[] = {{0.0f, "0.0"},   {-7.0f, "-7.0"},       {0.1f, "0.1"},   {0.0001f, "0.0001"},
              {1e-5f, "1e-5"}, {-2.5e-7f, "-2.5e-7"}, {1e16f, "1e16"}, {123456.5f, "123456.5"}};
  for (const Row& r : rows) EXPECT_EQ(debug_float_text(r.v), r.text) << r.v;
}

}  // namespace
}  // namespace ulvena
