// The content rules every level must keep: door graph, placements on walkable floor, distances, clearances.
#pragma once
#include <map>
#include <string>
#include <vector>

#include "src/game/level.h"

namespace levelcheck {

// The game's levels with the doors each must have (every door has a door back).
const std::map<std::string, std::vector<std::string>>& expected_doors();

// The level each registered NPC lives in: where its words make sense (the warden of the Shiver pass in the
// shiver kingdom, the Leaf Kingdom's gardener in the leaf kingdom).
const std::map<std::string, std::string>& npc_homes();

// What the walk analysis found: floor reachable from the spawn point on foot.
struct WalkMap {
  struct Spot {
    float x, y, z;   // feet on the ground
    float normal_y;  // of the ground stood on
  };
  std::vector<Spot> spots;
  bool reaches(ulvena::Vector p, float horizontal, float vertical) const;
};

// Flood fill from the spawn point with the player's capsule: steps up to the step height, drops of any height,
// no squeezing through walls.
WalkMap walk_from_spawn(const ulvena::Level& level);

// Every broken rule of one level, one line each ("" free). `levels` holds all loaded levels for the door checks
// that look across (the door back, the arrival point next to it). When given, `walkable_spots` receives how many
// spots the walk from the spawn reached.
std::vector<std::string> check_level(const std::string& id, const ulvena::Level& level,
                                     const std::map<std::string, ulvena::Level>& levels,
                                     size_t* walkable_spots = nullptr);

// Rules over the whole game: the door graph, fixed positions, where the registered NPCs live, somebody to talk
// to in every level.
std::vector<std::string> check_game(const std::map<std::string, ulvena::Level>& levels);

// A few lines: meshes and triangles, colliders, doors with targets, enemies, NPCs, signs, spawn.
std::string summary(const std::string& id, const ulvena::Level& level);

// Where a player arrives through the door of `level` that leads to `from` (3 units towards the spawn point).
std::optional<ulvena::Vector> arrival_point(const ulvena::Level& level, const std::string& from);

}  // namespace levelcheck
