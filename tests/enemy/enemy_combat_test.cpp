// Enemies and combat: the state machine's ranges and timings, melee, shot and strike boxes, events, hit-stop,
// shake and the removal of finished enemies.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "src/camera/camera_rig.h"
#include "src/enemy/combat.h"
#include "src/enemy/enemy_step.h"
#include "src/game/facing.h"
#include "tests/game/gameplay_world.h"

namespace ulvena {
namespace {

using testing::kDt;
// Yaw angles here are radians about y: 0 faces +z, kPi / 2 faces +x and kPi faces -z, as the
// player and enemy helpers below use them.
constexpr float kPi = std::numbers::pi_v<float>;

// With waypoints, the route has two points: 4 units along +x, then back to the start. The patrol
// test walks the first leg.
Enemy enemy_at(Vector p, EnemyState state = {}, bool waypoints = true) {
  Enemy e;
  e.position = p;
  e.state = state;
  e.airborne = false;
  if (waypoints) e.waypoints = {p + Vector{4.0f, 0.0f, 0.0f}, p};
  return e;
}

// A player at the origin of the floor, facing angle a.
Player player_facing(float a) {
  Player p;
  p.position = {};
  p.orientation = yaw_orientation(a);
  p.airborne = false;
  return p;
}

// The enemy is taken by value and stepped once as a one-element list on the flat floor, so each
// table row starts fresh and leaves nothing behind.
EnemyStateTag tag_after_step(Enemy e, Vector player) {
  std::vector<Enemy> list{e};
  update_enemies(list, player, testing::flat_floor(), kDt);
  return list[0].state.tag;
}

// The rows bracket three distances. The player is noticed under 12 (11.9 chases, 12.1 does not),
// chase is given up beyond 18, and wind-up needs strictly less than 2 (1.9 winds up, 2.0 keeps
// chasing). On giving up, an enemy with waypoints goes back to Patrol and one without goes to
// Idle.
TEST(EnemyState, ChaseAndGiveUpRanges) {
  using T = EnemyStateTag;
  struct Row {
    T from;
    float distance;
    bool waypoints;
    T to;
  } rows[] = {
      {T::Patrol, 11.9f, true, T::Chase}, {T::Patrol, 12.1f, true, T::Patrol}, {T::Idle, 11.9f, false, T::Chase},
      {T::Idle, 12.1f, false, T::Idle},   {T::Chase, 18.1f, true, T::Patrol},  {T::Chase, 18.1f, false, T::Idle},
      {T::Chase, 17.9f, true, T::Chase},  {T::Chase, 1.9f, true, T::WindUp},   {T::Chase, 2.0f, true, T::Chase},
  };
  for (const Row& r : rows) {
    Enemy e = enemy_at({0.0f, 0.0f, 0.0f}, {r.from, 0.0f}, r.waypoints);
    // Each row starts with a 1 s wait, much longer than one step.
    e.wait = 1.0f;
    EXPECT_EQ(tag_after_step(e, {0.0f, 0.0f, r.distance}), r.to)
        << static_cast<int>(r.from) << " at " << r.distance << (r.waypoints ? " with waypoints" : "");
  }
  // Giving up waits 2 s.
  std::vector<Enemy> list{enemy_at({}, {T::Chase, 0.0f}, false)};
  // Chase at 18.1 without waypoints gives up into Idle and sets the wait to exactly 2.0.
  update_enemies(list, {0.0f, 0.0f, 18.1f}, testing::flat_floor(), kDt);
  EXPECT_EQ(list[0].wait, 2.0f);
}

TEST(EnemyState, PatrolWalksToItsWaypointsAndWaits) {
  // The player at z = 50 is far beyond the 12 of the range table, so only the patrol logic acts.
  // The 600-step cap keeps a broken patrol from looping forever.
  std::vector<Enemy> list{enemy_at({0.0f, 0.0f, 0.0f})};  // first waypoint (4, 0, 0)
  hullark::ColliderSet world = testing::flat_floor();
  int steps = 0;
  while (list[0].state.tag == EnemyStateTag::Patrol && steps < 600) {
    update_enemies(list, {0.0f, 0.0f, 50.0f}, world, kDt);
    ++steps;
  }
  EXPECT_EQ(list[0].state.tag, EnemyStateTag::Idle);
  // Reaching the first waypoint moves the index on to 1, the way back to the start, and begins a 2
  // s wait in Idle.
  EXPECT_EQ(list[0].waypoint_index, 1u);
  EXPECT_EQ(list[0].wait, 2.0f);
  // The enemy stops more than 3 but less than 4 along x, so arrival counts before the exact point.
  EXPECT_GT(list[0].position.x, 3.0f);
  EXPECT_LT(list[0].position.x, 4.0f);
  // Facing +x after walking there.
  EXPECT_GT(facing(list[0].orientation).x, 0.99f);
}

TEST(EnemyState, WindUpStrikesInItsLastFifthAndCoolsDownOneSecond) {
  hullark::ColliderSet world = testing::flat_floor();
  std::vector<Enemy> list{enemy_at({0.0f, 0.0f, 0.0f}, {EnemyStateTag::Chase, 0.0f})};
  Player player = player_facing(0.0f);
  player.position = {0.0f, 0.0f, 1.9f};
  update_enemies(list, player.position, world, kDt);
  ASSERT_EQ(list[0].state.tag, EnemyStateTag::WindUp);
  // Starting the wind-up from Chase at 1.9 sets the timer to 0.4.
  EXPECT_EQ(list[0].state.timer, 0.4f);
  std::vector<int> strike_steps;
  int step = 0;
  while (list[0].state.tag == EnemyStateTag::WindUp) {
    ++step;
    update_enemies(list, player.position, world, kDt);
    // Records each step that ends still in WindUp with 0.2 s or less left. The strike tests show a
    // strike lands at 0.2 but not at 0.21.
    if (list[0].state.tag == EnemyStateTag::WindUp && list[0].state.timer <= 0.2f) strike_steps.push_back(step);
  }
  // 0.4 s in f32 steps: the timer is 0.2 or less on steps 13 to 24 and runs out on step 25.
  EXPECT_EQ(step, 25);
  ASSERT_EQ(strike_steps.size(), 12u);
  EXPECT_EQ(strike_steps.front(), 13);
  EXPECT_EQ(list[0].state.tag, EnemyStateTag::Chase);
  EXPECT_EQ(list[0].attack_cooldown, 1.0f);
  // With the 1 s cooldown running, one more step at 1.9 stays in Chase instead of winding up
  // again.
  update_enemies(list, player.position, world, kDt);
  EXPECT_EQ(list[0].state.tag, EnemyStateTag::Chase);
}

TEST(EnemyState, FallingBelowTheWorldIsRemovedInTheSameUpdate) {
  // The first enemy starts just above -20 with no colliders to land on. The second carries a
  // health of 33 so that the survivor can be told apart after the erase.
  std::vector<Enemy> list{enemy_at({0.0f, -19.999f, 0.0f}), enemy_at({5.0f, 0.0f, 0.0f})};
  list[1].health = 33.0f;
  update_enemies(list, {0.0f, 0.0f, 100.0f}, hullark::ColliderSet{}, kDt);
  EXPECT_EQ(list[0].state.tag, EnemyStateTag::Dead);
  // A zero timer in Dead already counts as finished, so the enemy goes in the same update.
  EXPECT_EQ(list[0].state.timer, 0.0f);
  std::erase_if(list, enemy_finished);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].health, 33.0f);
}

TEST(EnemyRemoval, FinishedDeadGoAndTheLockOnFollows) {
  auto dead = [](float timer) { return enemy_at({}, {EnemyStateTag::Dead, timer}); };
  // enemy_finished takes Dead with a timer of 0 or less (indices 0 and 2) and keeps the living and
  // the Dead at 0.5, leaving old indices 1, 3 and 4.
  std::vector<Enemy> base{dead(0.0f), enemy_at({}), dead(-0.1f), enemy_at({}), dead(0.5f)};
  // The lock-on index is remapped to the new positions: 3 becomes 1, 1 becomes 0 and 4 becomes 2.
  // A lock-on to a removed enemy, or no lock-on at all, ends empty.
  struct Row {
    std::optional<uint64_t> followed, expected;
  } rows[] = {{3, 1}, {1, 0}, {4, 2}, {0, std::nullopt}, {2, std::nullopt}, {std::nullopt, std::nullopt}};
  for (const Row& r : rows) {
    std::vector<Enemy> list = base;
    std::optional<LockOnTarget> lock_on;
    if (r.followed) lock_on = LockOnTarget{*r.followed, {}};
    remove_enemies_following_lock_on(list, lock_on, enemy_finished);
    EXPECT_EQ(lock_on ? std::optional<uint64_t>(lock_on->index) : std::nullopt, r.expected)
        << (r.followed ? int(*r.followed) : -1);
    EXPECT_EQ(list.size(), 3u);
  }
}

TEST(Melee, BoxInFrontOfTheFacing) {
  // Along z the reach works the same way as across: 1.8 + 0.01 + 0.5 = 2.31, which lies between
  // 2.3, which hits, and 2.32, which misses.
  struct Row {
    float facing_angle;
    Vector enemy;
    bool hit;
  } rows[] = {
      {0.0f, {-1.05f, 0.0f, 0.9f}, true},  // facing +z: the full 1.8 by 1.2 area
      {0.0f, {-1.10f, 0.0f, 0.9f}, true},
      {0.0f, {-1.12f, 0.0f, 0.9f}, false},  // beyond 0.6 + 0.01 + the enemy's 0.5
      {0.0f, {0.0f, 0.0f, 2.3f}, true},
      {0.0f, {0.0f, 0.0f, 2.32f}, false},
      {0.0f, {0.0f, 0.0f, -0.6f}, false},  // behind the player
      {0.0f, {0.0f, 1.1f, 1.0f}, false},   // above the box (player y + 1)
      // 45 degrees: only the box of the two corners, 0.22 from c on x: the side place is missed.
      {kPi / 4, {0.9f * 0.70710677f - 1.05f * 0.70710677f, 0.0f, 0.9f * 0.70710677f + 1.05f * 0.70710677f}, false},
      {kPi / 4, {0.9f * 0.70710677f, 0.0f, 0.9f * 0.70710677f + 1.5f}, true},
  };
  for (const Row& r : rows) {
    Player p = player_facing(r.facing_angle);
    // Combo step 1 with a running cooldown makes the melee box active. At cooldown 0 nothing
    // lands, as OnlyWhileTheCooldownRuns checks.
    p.combo_step = 1;
    p.combo_window = 0.4f;
    p.attack_cooldown = 0.2f;
    std::vector<Enemy> enemies{enemy_at(r.enemy)};
    std::vector<GameEvent> events = resolve_combat(p, enemies);
    EXPECT_EQ(!events.empty(), r.hit) << r.facing_angle << " " << r.enemy.x << " " << r.enemy.y << " " << r.enemy.z;
  }
}

TEST(Melee, StepThreeDoesTwentyThenKills) {
  Player p = player_facing(kPi / 2);  // facing +x
  p.combo_step = 3;
  p.combo_window = 0.4f;
  p.attack_cooldown = 0.2f;
  std::vector<Enemy> enemies{enemy_at({1.0f, 0.0f, 0.0f})};
  std::vector<GameEvent> events = resolve_combat(p, enemies);
  ASSERT_EQ(events.size(), 1u);
  // Event kinds are plain numbers in these tests: 4 is an enemy hit, 6 a kill, 5 the player hurt
  // and 7 a shield deflection.
  EXPECT_EQ(events[0].kind, 4);
  EXPECT_EQ(events[0].parameter, 2);
  EXPECT_EQ(events[0].value, 20.0f);
  // Health drops by the event's value of 20 to 20, so a second identical hit brings it to exactly
  // 0.
  EXPECT_EQ(enemies[0].health, 20.0f);
  // The knockback is 10 along the facing (+x here) plus 5 upward.
  EXPECT_NEAR(enemies[0].velocity.x, 10.0f, 1e-5);
  EXPECT_EQ(enemies[0].velocity.y, 5.0f);
  EXPECT_NEAR(enemies[0].velocity.z, 0.0f, 1e-5);
  EXPECT_EQ(enemies[0].state.tag, EnemyStateTag::Hurt);
  EXPECT_EQ(enemies[0].state.timer, 0.4f);
  // Immune for 0.5 s: the same active box does not hit again.
  EXPECT_TRUE(resolve_combat(p, enemies).empty());
  enemies[0].invulnerable = 0.0f;
  events = resolve_combat(p, enemies);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[1].kind, 6);
  EXPECT_EQ(enemies[0].health, 0.0f);
  EXPECT_EQ(enemies[0].state.tag, EnemyStateTag::Dead);
  EXPECT_EQ(enemies[0].state.timer, 1.5f);
  // Dead for 1.5 s: removed on the 91st step.
  for (int i = 0; i < 90; ++i) update_enemies(enemies, p.position, testing::flat_floor(), kDt);
  std::erase_if(enemies, enemy_finished);
  EXPECT_EQ(enemies.size(), 1u);
  update_enemies(enemies, p.position, testing::flat_floor(), kDt);
  std::erase_if(enemies, enemy_finished);
  EXPECT_TRUE(enemies.empty());
}

TEST(Melee, OnlyWhileTheCooldownRuns) {
  Player p = player_facing(0.0f);
  p.combo_step = 1;
  p.combo_window = 0.3f;
  p.attack_cooldown = 0.0f;
  std::vector<Enemy> enemies{enemy_at({0.0f, 0.0f, 1.0f})};
  EXPECT_TRUE(resolve_combat(p, enemies).empty());
}

TEST(Shots, FiveShotsHalfASecondApartKill) {
  hullark::ColliderSet world = testing::flat_floor();
  std::vector<Enemy> enemies{enemy_at({0.0f, 0.0f, 3.0f}, {EnemyStateTag::Idle, 0.0f}, false)};
  Player p = player_facing(0.0f);
  p.position = {0.0f, 0.0f, -40.0f};  // far: the enemy stays idle
  int hits = 0, kills = 0;
  for (int shot = 0; shot < 5; ++shot) {
    // Each round refills two shots, both inside the enemy's body at height 0.8, moving along +z.
    p.shots = {{{0.0f, 0.8f, 3.0f}, {0.0f, 0.0f, 15.0f}, 1.5f}, {{0.0f, 0.8f, 3.1f}, {0.0f, 0.0f, 15.0f}, 1.5f}};
    for (const GameEvent& e : resolve_combat(p, enemies)) {
      hits += e.kind == 4;
      kills += e.kind == 6;
      if (e.kind == 4) {
        EXPECT_EQ(e.parameter, 3);
        EXPECT_EQ(e.value, 8.0f);
      }
    }
    // Every landed shot pushes the enemy 3 along +z and 1.5 upward.
    EXPECT_NEAR(enemies[0].velocity.z, 3.0f, 1e-6);
    EXPECT_EQ(enemies[0].velocity.y, 1.5f);
    // 31 steps outlast the 0.5 s immunity, just as 91 steps outlast the 1.5 s dead timer above.
    for (int i = 0; i < 31; ++i) update_enemies(enemies, p.position, world, kDt);  // 0.5 s of immunity
    // The position is put back because the knockback moved the enemy.
    enemies[0].position = {0.0f, 0.0f, 3.0f};
  }
  // The second shot of each pair met the immunity of the first.
  EXPECT_EQ(hits, 5);
  EXPECT_EQ(kills, 1);
  EXPECT_EQ(enemies[0].state.tag, EnemyStateTag::Dead);
}

TEST(Shots, PassThroughAndHitTheNextEnemy) {
  std::vector<Enemy> enemies{enemy_at({0.0f, 0.0f, 3.0f}), enemy_at({0.0f, 0.0f, 3.5f})};
  Player p = player_facing(0.0f);
  // The shot at z 3.2 overlaps both enemies, which sit at 3.0 and 3.5 with radius 0.5.
  p.shots = {{{0.0f, 0.8f, 3.2f}, {0.0f, 0.0f, 15.0f}, 1.0f}};
  EXPECT_EQ(resolve_combat(p, enemies).size(), 2u);
  // A shot is not used up by hitting: it stays in the list after two hits.
  EXPECT_EQ(p.shots.size(), 1u);
}

// An enemy facing the player along -z, striking from `distance` away.
Enemy striking_enemy(float distance) {
  // The enemy starts its wind-up at 0.2 left, the largest timer at which a strike lands.
  Enemy e = enemy_at({0.0f, 0.0f, distance}, {EnemyStateTag::WindUp, 0.2f});
  e.orientation = yaw_orientation(kPi);
  return e;
}

TEST(Strikes, HurtThePlayerOnceAndCarryTheEvent) {
  Player p = player_facing(0.0f);
  p.combo_window = 0.3f;
  p.combo_step = 2;
  std::vector<Enemy> enemies{striking_enemy(1.5f)};
  // The hurt is applied to the player at once, but its event is queued on p.events instead of
  // being returned.
  EXPECT_TRUE(resolve_combat(p, enemies).empty());  // handled in the next update
  EXPECT_EQ(p.health, 85.0f);
  EXPECT_NEAR(p.velocity.x, 0.0f, 1e-5);
  EXPECT_EQ(p.velocity.y, 4.0f);
  // The player is pushed 8 toward -z, away from the enemy, and 4 upward. The 15 damage takes
  // health from 100 to 85.
  EXPECT_NEAR(p.velocity.z, -8.0f, 1e-5);
  EXPECT_EQ(p.stun, 0.3f);
  EXPECT_EQ(p.invulnerable, 0.5f);
  EXPECT_EQ(p.combo_window, 0.0f);
  EXPECT_EQ(p.combo_step, 0);
  ASSERT_EQ(p.events.size(), 1u);
  EXPECT_EQ(p.events[0].kind, 5);
  EXPECT_EQ(p.events[0].parameter, 4);
  EXPECT_EQ(p.events[0].value, 15.0f);
  // Next update: the carried event comes first; the immunity keeps the same strike from landing again.
  std::vector<GameEvent> next = resolve_combat(p, enemies);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].kind, 5);
  EXPECT_TRUE(p.events.empty());
  EXPECT_EQ(p.health, 85.0f);
}

TEST(Strikes, NoDamageWhileDodgingOrAtZeroHealthOrBeforeTheLastFifth) {
  // Case 0 is dodging, case 1 is zero health and case 2 is a timer of 0.21, just above the 0.2
  // threshold.
  for (int c = 0; c < 3; ++c) {
    Player p = player_facing(0.0f);
    std::vector<Enemy> enemies{striking_enemy(1.5f)};
    if (c == 0) p.dodging = true;
    if (c == 1) p.health = 0.0f;
    if (c == 2) enemies[0].state.timer = 0.21f;
    resolve_combat(p, enemies);
    EXPECT_TRUE(p.events.empty()) << c;
    EXPECT_EQ(p.stun, 0.0f) << c;
  }
}

TEST(Strikes, ShieldDeflectsWithin1Point8ButNot1Point85) {
  for (float distance : {1.8f, 1.85f}) {
    Player p = player_facing(0.0f);
    p.shield_active = true;
    std::vector<Enemy> enemies{striking_enemy(distance)};
    // At both distances the strike box overlaps the body. The shield's own reach must therefore
    // lie between 1.8 and 1.85, and at 1.85 the strike neither deflects nor hurts.
    ASSERT_TRUE(boxes_overlap(strike_box(enemies[0]), body_box(p.position, p.radius, p.height))) << distance;
    std::vector<GameEvent> events = resolve_combat(p, enemies);
    EXPECT_EQ(events.size(), distance == 1.8f ? 1u : 0u) << distance;
    if (!events.empty()) EXPECT_EQ(events[0].kind, 7);
    EXPECT_EQ(p.health, 100.0f);
    EXPECT_TRUE(p.events.empty());
  }
}

TEST(Events, HitStopAndShake) {
  float hit_stop = 0.0f, shake = 0.0f;
  // A hit with value 20 gives 3.0 of shake, and one with value 10 gives 1.5 (seen in the NaN
  // case).
  apply_event_effects({4, 2, 20.0f}, hit_stop, shake);
  EXPECT_EQ(hit_stop, 0.05f);
  EXPECT_EQ(shake, 3.0f);
  apply_event_effects({4, 0, 10.0f}, hit_stop, shake);
  // The shake only rises, so the later, weaker hit leaves 3.0.
  EXPECT_EQ(shake, 3.0f);  // the larger stays
  float hs = 0.0f, sh = 0.5f;
  // A player hurt (kind 5) sets the hit-stop but leaves the shake as it was.
  apply_event_effects({5, 4, 15.0f}, hs, sh);
  EXPECT_EQ(hs, 0.05f);
  EXPECT_EQ(sh, 0.5f);
  float nan_stop = std::nanf(""), nan_shake = std::nanf("");
  apply_event_effects({4, 0, 10.0f}, nan_stop, nan_shake);
  // NaN inputs are replaced, not kept: the results are the plain 0.05 and 1.5.
  EXPECT_EQ(nan_stop, 0.05f);
  EXPECT_EQ(nan_shake, 1.5f);
}

TEST(Events, HitStopOfAFiftiethFreezesFourSteps) {
  float hit_stop = 0.05f, shake = 3.0f;
  int frozen = 0;
  while (advance_hit_stop(hit_stop, shake, kDt)) ++frozen;
  // advance_hit_stop runs five times, four returning true and a final call returning false, and
  // each of the five calls scales the shake by 0.9.
  EXPECT_EQ(frozen, 4);
  EXPECT_NEAR(shake, 3.0f * std::pow(0.9f, 5.0f), 1e-5);
}

}  // namespace
}  // namespace ulvena
