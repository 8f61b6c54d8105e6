// The NPC registry and the spawning of NPCs and enemies from a level's placements.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "src/enemy/enemy.h"
#include "src/game/npc.h"

namespace ulvena {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// The registry holds exactly five characters. Lookups are case-sensitive, so "Merith" finds
// nothing.
TEST(NpcRegistry, KnownCharacters) {
  const NpcRegistry r = npc_registry();
  ASSERT_EQ(r.size(), 5u);
  struct Row {
    const char* id;
    const char* name;
    std::array<float, 3> color;
    float yaw;
  } rows[] = {
      {"brannoc", "Brannoc", {0.30f, 0.35f, 0.25f}, 0},  {"yelmi", "Yelmi", {0.35f, 0.30f, 0.25f}, kPi / 2},
      {"merith", "Merith", {0.70f, 0.55f, 0.40f}, 0},    {"ivo", "Ivo", {0.25f, 0.40f, 0.20f}, kPi},
      {"tavrin", "DJ Tavrin", {0.50f, 0.35f, 0.20f}, 0},
  };
  for (const Row& row : rows) {
    auto it = r.find(row.id);
    ASSERT_NE(it, r.end()) << row.id;
    EXPECT_EQ(it->second.name, row.name);
    EXPECT_EQ(it->second.color, row.color);
    EXPECT_EQ(it->second.default_yaw, row.yaw);
  }
  EXPECT_EQ(r.find("Merith"), r.end());  // ids match exactly
}

// An NPC's orientation is a rotation about y with w = cos(a/2) and y = sin(a/2), so 2 atan2(y, w)
// recovers the yaw a.
float yaw_of(const Npc& npc) { return 2.0f * std::atan2(npc.orientation.y, npc.orientation.w); }

// A placed yaw within 0.01 of zero, including exactly -0.01, is replaced by the registry default.
// 0.02 and -1.0 are kept as placed. The rotation never has an x or z part.
TEST(SpawnNpcs, YawFromPlacementOrRegistryDefault) {
  const NpcRegistry r = npc_registry();
  struct Case {
    const char* id;
    float placed, expected;
  } cases[] = {
      {"merith", 0.005f, 0.0f},  // within 0.01 of zero: the default
      {"merith", -0.01f, 0.0f}, {"merith", 0.02f, 0.02f}, {"yelmi", 0.0f, kPi / 2}, {"yelmi", -1.0f, -1.0f},
  };
  for (const Case& c : cases) {
    std::vector<Placement> p{{c.id, {1, 2, 3}, c.placed}};
    auto npcs = spawn_npcs(p, r);
    ASSERT_EQ(npcs.size(), 1u);
    EXPECT_NEAR(yaw_of(npcs[0]), c.expected, 1e-6f) << c.id << " " << c.placed;
    EXPECT_EQ(npcs[0].orientation.x, 0.0f);
    EXPECT_EQ(npcs[0].orientation.z, 0.0f);
  }
  // Ivo faces pi by default: orientation (0, 0, 1, 0) up to rounding.
  std::vector<Placement> ivo{{"ivo", {0, 0, 0}, 0.0f}};
  // For a default yaw of pi, w = cos(pi/2) is 0 and y = sin(pi/2) is 1, up to rounding.
  const Quaternion q = spawn_npcs(ivo, r)[0].orientation;
  EXPECT_NEAR(q.w, 0.0f, 1e-6f);
  EXPECT_NEAR(q.y, 1.0f, 1e-6f);
}

// Unknown ids are skipped without leaving a gap, order is kept, and a repeated id gives a second
// NPC. An empty registry or no placements gives none.
TEST(SpawnNpcs, RegistryDecidesWhoAppears) {
  const NpcRegistry r = npc_registry();
  std::vector<Placement> p{{"ivo", {1, 0, 0}}, {"stranger", {2, 0, 0}}, {"tavrin", {3, 0, 0}}, {"ivo", {4, 0, 0}}};
  auto npcs = spawn_npcs(p, r);
  ASSERT_EQ(npcs.size(), 3u);
  EXPECT_EQ(npcs[0].id, "ivo");
  EXPECT_EQ(npcs[1].id, "tavrin");
  EXPECT_EQ(npcs[1].name, "DJ Tavrin");
  EXPECT_EQ(npcs[1].color, (std::array<float, 3>{0.50f, 0.35f, 0.20f}));
  EXPECT_EQ(npcs[1].position, (Vector{3, 0, 0}));
  EXPECT_EQ(npcs[2].id, "ivo");  // the same id twice gives two NPCs
  EXPECT_EQ(npcs[2].position, (Vector{4, 0, 0}));
  EXPECT_TRUE(spawn_npcs(p, NpcRegistry{}).empty());
  EXPECT_TRUE(spawn_npcs({}, r).empty());
}

// Each placement, whatever its kind, becomes an enemy that patrols from its position to 4 units
// along +x. It starts airborne with 40 health and an identity orientation, whatever yaw was
// placed.
TEST(SpawnEnemies, PatrolFromThePlacementAlongX) {
  std::vector<Placement> p{{"orc", {10, 0, -3}, 1.0f}, {"anything", {0, 2, 0}}};
  auto enemies = spawn_enemies(p);
  ASSERT_EQ(enemies.size(), 2u);
  const Enemy& e = enemies[0];
  EXPECT_EQ(e.waypoints, (std::vector<Vector>{{10, 0, -3}, {14, 0, -3}}));
  EXPECT_EQ(e.state.tag, EnemyStateTag::Patrol);
  EXPECT_EQ(e.state.timer, 0.0f);
  EXPECT_EQ(e.waypoint_index, 0u);
  EXPECT_EQ(e.position, (Vector{10, 0, -3}));
  EXPECT_EQ(e.velocity, (Vector{}));
  EXPECT_EQ(e.orientation, (Quaternion{1, 0, 0, 0}));  // the placement's yaw is not used
  EXPECT_EQ(e.radius, 0.5f);
  EXPECT_EQ(e.height, 1.2f);
  EXPECT_EQ(e.health, 40.0f);
  EXPECT_EQ(e.max_health, 40.0f);
  EXPECT_EQ(e.invulnerable, 0.0f);
  EXPECT_EQ(e.wait, 0.0f);
  EXPECT_EQ(e.attack_cooldown, 0.0f);
  EXPECT_TRUE(e.airborne);
  EXPECT_EQ(enemies[1].waypoints[1], (Vector{4, 2, 0}));  // every kind alike
  EXPECT_TRUE(spawn_enemies({}).empty());
}

}  // namespace
}  // namespace ulvena
