// The content rules catch what they are for: a walled-in door, a low ceiling, a steep floor, a blocked patrol,
// an NPC without a body, a spawn inside a door's trigger, a boundary low enough to jump over, an NPC away from
// home or placed twice, a first view that misses the level's showpiece.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>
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

// A 40 x 40 floor at height 0 with a spawn at the middle, walled round `wall` high (1 thick, just outside the
// floor's edges; the west wall `west` high), plus whatever a test adds.
struct Arena {
  GlbBuilder b;
  explicit Arena(float wall = 3.0f, float west = 3.0f) {
    b.add_node(b.add_mesh({-20, 0, -20, -20, 0, 20, 20, 0, 20, 20, 0, -20}, {0, 1, 2, 0, 2, 3}), {}, {});
    b.add_node(-1, {{"spawn", Value(true)}}, {0, 0.5, 0});
    solid_box(-21, -1, -21, -20, west, 21);
    solid_box(20, -1, -21, 21, wall, 21);
    solid_box(-21, -1, -21, 21, wall, -20);
    solid_box(-21, -1, 20, 21, wall, 21);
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

// A boundary wall holds when it stands well over a jump (1.6) above the floor; a lower one, or none, lets the
// player out.
TEST(LevelRules, ABoundaryLowEnoughToJumpOverIsFound) {
  const struct {
    float west;
    bool out;
  } cases[] = {{0.0f, true}, {1.2f, true}, {2.5f, false}, {3.0f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.west);
    Arena a(3.0f, c.west);
    EXPECT_EQ(mentions(a.check(), "leaves the level"), c.out);
  }
  // No wall at all: walking off the floor's edge is enough.
  GlbBuilder open;
  open.add_node(open.add_mesh({-20, 0, -20, -20, 0, 20, 20, 0, 20, 20, 0, -20}, {0, 1, 2, 0, 2, 3}), {}, {});
  open.add_node(-1, {{"spawn", Value(true)}}, {0, 0.5, 0});
  auto level = std::get<ulvena::Level>(ulvena::build_level(open.glb()));
  EXPECT_TRUE(mentions(check_level("twilight_kingdom", level, {}), "leaves the level"));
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


// The first-view rule on hand-made levels: a kingdom whose spawn stands 7 units north of its gate back to the
// hub, so that the arrival point lies 3 units north of the gate.
struct Views {
  std::map<std::string, ulvena::Level> levels;
  std::map<std::string, ViewMarks> marks;
  explicit Views(float showpiece_bearing_degrees, float gate_bearing_degrees = 180.0f) {
    ulvena::Level& sweet = levels["sweet_kingdom"];
    sweet.spawn = {0, 0.5f, 0};
    sweet.doors.push_back({"ulvena", at_bearing(gate_bearing_degrees, 7.0f)});
    marks["sweet_kingdom"].showpiece = at_bearing(showpiece_bearing_degrees, 20.0f);
  }
  // The hub's gate to the kingdom, its front facing `front` (the player walks in against it).
  void hub_gate_facing(ulvena::Vector front) {
    levels["ulvena"].doors.push_back({"sweet_kingdom", {0, 0, 30}});
    marks["ulvena"].door_front["sweet_kingdom"] = front;
  }
  static ulvena::Vector at_bearing(float degrees, float distance) {
    const float a = degrees * 3.14159265f / 180.0f;
    auto exact = [](float v) { return std::fabs(v) < 1e-4f ? 0.0f : v; };  // straight south has x 0, not -0
    return {exact(distance * std::sin(a)), 0, exact(distance * std::cos(a))};
  }
  std::vector<std::string> check() {
    return check_first_views("sweet_kingdom", levels["sweet_kingdom"], levels, marks);
  }
};

TEST(FirstViews, ShowpieceWithinThirtyDegreesOfTheSpawnsView) {
  // The spawn looks along +z; bearings from +z towards +x.
  EXPECT_EQ(Views(29.0f).check(), std::vector<std::string>{});
  EXPECT_EQ(Views(-29.0f).check(), std::vector<std::string>{});
  EXPECT_EQ(Views(31.0f).check(),
            (std::vector<std::string>{"sweet_kingdom: the spawn at (0.00, 0.50, 0.00) sees the showpiece 31 degrees off "
                                      "its view (at most 30)"}));
  EXPECT_TRUE(mentions(Views(180.0f).check(), "sees the showpiece 180 degrees off"));
}

TEST(FirstViews, GateBackWithinSixtyDegreesOfStraightBehind) {
  EXPECT_EQ(Views(0.0f, 180.0f - 59.0f).check(), std::vector<std::string>{});
  EXPECT_EQ(Views(0.0f, 180.0f + 59.0f).check(), std::vector<std::string>{});
  EXPECT_EQ(Views(0.0f, 180.0f - 61.0f).check(),
            (std::vector<std::string>{"sweet_kingdom: the spawn at (0.00, 0.50, 0.00) has the door to ulvena 61 "
                                      "degrees off straight behind (at most 60)"}));
  // A gate in front of the spawn (the sand kingdom's old first view: its gate and the cliff behind it).
  EXPECT_TRUE(mentions(Views(0.0f, 0.0f).check(), "has the door to ulvena 180 degrees off straight behind"));
}

TEST(FirstViews, ArrivalLooksTheWayThePlayerWalkedIntoTheOtherLevelsGate) {
  // Walked in northwards (the hub's gate faces south): the arrival 3 units north of the gate looks north.
  Views north(0.0f);
  north.hub_gate_facing({0, 0, -1});
  EXPECT_EQ(north.check(), std::vector<std::string>{});
  // Walked in westwards (the gate faces east): the showpiece in the north is 90 degrees off, and the gate back,
  // straight south of the arrival, is 90 degrees off straight behind.
  Views west(0.0f);
  west.hub_gate_facing({1, 0, 0});
  EXPECT_EQ(west.check(), (std::vector<std::string>{
                              "sweet_kingdom: the arrival from ulvena at (0.00, 0.00, -4.00) sees the showpiece 90 "
                              "degrees off its view (at most 30)",
                              "sweet_kingdom: the arrival from ulvena at (0.00, 0.00, -4.00) has the door to ulvena 90 "
                              "degrees off straight behind (at most 60)"}));
}

TEST(FirstViews, ShowpieceWithinThePicturesHeight) {
  // The camera rig looks down at 0.5 radians from 6 units behind and 1.45 above the feet (its default preset and
  // zoom): the eye is at (0, 4.83, -5.27) behind the spawn at (0, 0.5, 0), in a picture 45 degrees high. A
  // showpiece on the ground 20 units ahead sits 17.8 degrees above the picture's middle, 29 units ahead 20.7
  // degrees, 40 units ahead 22.6 degrees (at the top edge); one 10 units up at 20 units ahead is above the picture.
  EXPECT_EQ(Views(0.0f).check(), std::vector<std::string>{});
  Views inside(0.0f);
  inside.marks["sweet_kingdom"].showpiece = {0, 0, 29};
  EXPECT_EQ(inside.check(), std::vector<std::string>{});
  Views far(0.0f);
  far.marks["sweet_kingdom"].showpiece = {0, 0, 40};
  EXPECT_EQ(far.check(), (std::vector<std::string>{"sweet_kingdom: the spawn at (0.00, 0.50, 0.00) sees the showpiece "
                                                   "23 degrees above the middle of the picture (at most 21)"}));
  Views high(0.0f);
  high.marks["sweet_kingdom"].showpiece = {0, 10, 20};
  EXPECT_TRUE(mentions(high.check(), "degrees above the middle of the picture"));
  // Deep under the player's feet it is below the picture.
  Views low(0.0f);
  low.marks["sweet_kingdom"].showpiece = {0, -6, 1};
  EXPECT_TRUE(mentions(low.check(), "degrees below the middle of the picture"));
}

TEST(FirstViews, LevelWithoutShowpiece) {
  Views v(0.0f);
  v.marks.clear();
  EXPECT_EQ(v.check(),
            std::vector<std::string>{"sweet_kingdom: names no showpiece (a node with extras \"showpiece\": true)"});
}

TEST(FirstViews, MarksReadFromTheLevelFile) {
  GlbBuilder b;
  b.add_node(-1, {{"showpiece", Value(true)}}, {3, 1, 4});
  const int door = b.add_node(-1, {{"door", Value(std::string("ulvena"))}}, {0, 0, -7});
  b.model.nodes[door].rotation = {0, std::sin(3.14159265 / 4), 0, std::cos(3.14159265 / 4)};  // +90 degrees
  b.add_node(-1, {{"door", Value(std::string("leaf_kingdom"))}}, {0, 0, 9});                   // unrotated
  b.add_node(-1, {{"showpiece", Value(std::string("yes"))}}, {8, 0, 8});  // not the JSON value true
  const ViewMarks marks = read_view_marks(b.glb());
  ASSERT_TRUE(marks.showpiece.has_value());
  EXPECT_EQ(*marks.showpiece, (ulvena::Vector{3, 1, 4}));
  ASSERT_EQ(marks.door_front.size(), 2u);
  EXPECT_NEAR(marks.door_front.at("ulvena").x, 1.0f, 1e-6f);
  EXPECT_NEAR(marks.door_front.at("ulvena").z, 0.0f, 1e-6f);
  EXPECT_EQ(marks.door_front.at("leaf_kingdom"), (ulvena::Vector{0, 0, 1}));
  EXPECT_FALSE(read_view_marks(std::vector<uint8_t>{1, 2, 3}).showpiece.has_value());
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
        s.find("home") != std::string::npos)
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

TEST(GameRules, NpcsAwayFromHomeTwiceOrMissing) {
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
       {"brannoc: lives in leaf_kingdom, not shiver_kingdom"}},
      {"ivo twice",
       [](auto& g) {
         g["ulvena"].npcs.push_back({"ivo", {}, 0.0f});
       },
       {"ivo: placed 2 times, not once"}},
      {"yelmi nowhere",
       [](auto& g) { g["sand_kingdom"].npcs.clear(); },
       {"yelmi: placed 0 times, not once"}},
  };
  for (const Case& c : cases) {
    auto game = game_with_npcs_at_home();
    c.change(game);
    EXPECT_EQ(npc_lines(check_game(game)), c.lines) << c.what;
  }
}

}  // namespace
}  // namespace levelcheck
