// The content rules catch what they are for: a walled-in door, a low ceiling, a steep floor, a blocked patrol,
// an NPC without a body, a spawn inside a door's trigger, an NPC away from home, a level with nobody in it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <set>

#include "pendrik/tests/glb_builder.h"
#include "src/game/npc.h"
#include "tools/levelcheck/rules.h"

namespace levelcheck {
namespace {

using pendrik::testing::GlbBuilder;
using tinygltf::Value;

std::vector<float> box(float x0, float y0, float z0, float x1, float y1, float z1, std::vector<uint32_t>& idx) {
  // Eight corners, twelve outward triangles.
  std::vector<float> p = {x0, y0, z0, x1, y0, z0, x1, y1, z0, x0, y1, z0,
                          x0, y0, z1, x1, y0, z1, x1, y1, z1, x0, y1, z1};
  idx = {0, 2, 1, 0, 3, 2, 4, 5, 6, 4, 6, 7, 0, 1, 5, 0, 5, 4, 3, 6, 2, 3, 7, 6, 1, 2, 6, 1, 6, 5, 0, 4, 7, 0, 7, 3};
  return p;
}

// A 40 x 40 floor at height 0 with a spawn at the middle, plus whatever a test adds.
struct Arena {
  GlbBuilder b;
  Arena() {
    b.add_node(b.add_mesh({-20, 0, -20, -20, 0, 20, 20, 0, 20, 20, 0, -20}, {0, 1, 2, 0, 2, 3}), {}, {});
    b.add_node(-1, {{"spawn", Value(true)}}, {0, 0.5, 0});
  }
  void solid_box(float x0, float y0, float z0, float x1, float y1, float z1) {
    std::vector<uint32_t> idx;
    auto p = box(x0, y0, z0, x1, y1, z1, idx);
    b.add_node(b.add_mesh(p, idx));
  }
  std::vector<std::string> check(const std::string& id = "twilight_kingdom") {
    auto level = std::get<ulvena::Level>(ulvena::build_level(b.glb()));
    return check_level(id, level, {});
  }
};

bool mentions(const std::vector<std::string>& found, const std::string& words) {
  return std::any_of(found.begin(), found.end(),
                     [&](const std::string& s) { return s.find(words) != std::string::npos; });
}

TEST(LevelRules, OpenArenaOnlyMissesItsContent) {
  Arena a;
  a.b.add_node(-1, {{"door", Value(std::string("leaf_kingdom"))}}, {0, 0, 10});
  a.b.add_node(-1, {{"sign", Value(std::string("Hello"))}}, {5, 0, 5});
  a.b.add_node(-1, {{"enemy", Value(std::string("orc"))}}, {-8, 0, -8});
  a.b.add_node(-1, {{"enemy", Value(std::string("orc"))}}, {-8, 0, 8});
  auto found = a.check();
  // Only the decorative mesh is missing; every spatial rule holds.
  EXPECT_EQ(found, (std::vector<std::string>{"twilight_kingdom: has no decorative mesh"}));
}

TEST(LevelRules, WalledInDoorCannotBeReached) {
  Arena a;
  a.b.add_node(-1, {{"door", Value(std::string("leaf_kingdom"))}}, {10, 0, 10});
  a.solid_box(7, -1, 7, 7.5f, 4, 13);
  a.solid_box(12.5f, -1, 7, 13, 4, 13);
  a.solid_box(7, -1, 7, 13, 4, 7.5f);
  a.solid_box(7, -1, 12.5f, 13, 4, 13);
  EXPECT_TRUE(mentions(a.check(), "door to leaf_kingdom cannot be walked to"));
}

TEST(LevelRules, LowCeilingAndSteepFloorAreFound) {
  Arena a;
  a.solid_box(-6, 2.0f, -6, -2, 2.4f, -2);  // a slab 2 units over walkable floor
  // A 50-degree slope starting at the floor: steep, but still floor to the capsule (normal y > 0.5).
  a.b.add_node(a.b.add_mesh({4, 0, -2, 4, 0, 2, 6, 2.4f, 2, 6, 2.4f, -2}, {0, 1, 2, 0, 2, 3}));
  auto found = a.check();
  EXPECT_TRUE(mentions(found, "under a ceiling lower than 2.5"));
  EXPECT_TRUE(mentions(found, "steeper than 45 degrees"));
}

TEST(LevelRules, BlockedPatrolAndBodilessNpc) {
  Arena a;
  a.b.add_node(-1, {{"enemy", Value(std::string("orc"))}}, {-10, 0, 10});
  a.solid_box(-8, -1, 9, -7.5f, 3, 11);  // across the strip from x -10 to -6
  a.b.add_node(-1, {{"npc", Value(std::string("ivo"))}}, {6, 0, -6});
  auto found = a.check();
  EXPECT_TRUE(mentions(found, "patrol of the enemy at (-10.00, 0.00, 10.00) is blocked"));
  EXPECT_TRUE(mentions(found, "NPC \"ivo\" at (6.00, 0.00, -6.00) has no visible figure"));
  EXPECT_TRUE(mentions(found, "has 1 enemies, not 2 to 4"));
}

TEST(LevelRules, SpawnInsideADoorTrigger) {
  Arena a;
  a.b.add_node(-1, {{"door", Value(std::string("leaf_kingdom"))}}, {1.5f, 0, 0});
  EXPECT_TRUE(mentions(a.check(), "spawn is within the trigger of the door to leaf_kingdom"));
}

TEST(LevelRules, ArrivalPointIsThreeUnitsTowardsTheSpawn) {
  Arena a;
  a.b.add_node(-1, {{"door", Value(std::string("ulvena"))}}, {0, 0, -10});
  auto level = std::get<ulvena::Level>(ulvena::build_level(a.b.glb()));
  auto p = arrival_point(level, "ulvena");
  ASSERT_TRUE(p.has_value());
  EXPECT_NEAR(p->z, -7.0f, 1e-5f);
  EXPECT_FALSE(arrival_point(level, "sand_kingdom").has_value());
}

// The game's eight levels, empty but for their NPCs: each registered NPC at home.
std::map<std::string, ulvena::Level> game_with_npcs_at_home() {
  std::map<std::string, ulvena::Level> levels;
  for (const auto& [id, doors] : expected_doors()) levels[id];
  for (const auto& [npc, home] : npc_homes()) levels[home].npcs.push_back({npc, {1, 0, 1}, 0.0f});
  return levels;
}

std::vector<std::string> npc_lines(const std::vector<std::string>& found) {
  std::vector<std::string> out;
  for (const std::string& s : found)
    if (s.find("placed") != std::string::npos || s.find("lives in") != std::string::npos ||
        s.find("nobody") != std::string::npos || s.find("home") != std::string::npos)
      out.push_back(s);
  return out;
}

TEST(GameRules, EveryRegisteredNpcHasAHome) {
  std::set<std::string> registered, homed;
  for (const auto& [npc, info] : ulvena::npc_registry()) registered.insert(npc);
  for (const auto& [npc, home] : npc_homes()) {
    homed.insert(npc);
    EXPECT_TRUE(expected_doors().contains(home)) << npc << " lives in " << home;
  }
  EXPECT_EQ(homed, registered);
  EXPECT_EQ(npc_homes().at("brannoc"), "shiver_kingdom");
  EXPECT_EQ(npc_homes().at("ivo"), "leaf_kingdom");
  EXPECT_EQ(npc_homes().at("tavrin"), "sweet_kingdom");
}

TEST(GameRules, NpcsAwayFromHomeTwiceOrMissingAndEmptyLevels) {
  EXPECT_EQ(npc_lines(check_game(game_with_npcs_at_home())), std::vector<std::string>{});

  struct Case {
    const char* what;
    std::function<void(std::map<std::string, ulvena::Level>&)> change;
    std::vector<std::string> lines;
  } cases[] = {
      {"brannoc in the leaf kingdom",
       [](auto& g) {
         g["shiver_kingdom"].npcs.clear();
         g["leaf_kingdom"].npcs.push_back({"brannoc", {}, 0.0f});
       },
       {"brannoc: lives in leaf_kingdom, not shiver_kingdom", "shiver_kingdom: nobody to talk to"}},
      {"ivo twice",
       [](auto& g) {
         g["ulvena"].npcs.push_back({"ivo", {}, 0.0f});
       },
       {"ivo: placed 2 times, not once"}},
      {"pell nowhere",
       [](auto& g) { g["aqua_kingdom"].npcs.clear(); },
       {"pell: placed 0 times, not once", "aqua_kingdom: nobody to talk to"}},
  };
  for (const Case& c : cases) {
    auto game = game_with_npcs_at_home();
    c.change(game);
    EXPECT_EQ(npc_lines(check_game(game)), c.lines) << c.what;
  }
}

}  // namespace
}  // namespace levelcheck
