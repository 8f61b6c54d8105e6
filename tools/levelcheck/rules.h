// The content rules every level must keep: door graph, placements on walkable floor, distances, clearances, a
// boundary no jump gets over.
#pragma once
#include <cstdint>
#include <map>
#include <optional>
#include <span>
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

// Where a player who walks and jumps from the spots of `walk` gets out of the level: the first move that finds
// open air with no floor below it within 30 units (a boundary low enough to jump over, or none at all).
std::optional<ulvena::Vector> jump_out(const ulvena::Level& level, const WalkMap& walk);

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

// What the first-view rule reads from a level file beyond the game's own placements: the point the level shows
// off (the node whose extras hold "showpiece": true) and, per door target, the horizontal unit direction the
// door's front faces (its node's local +z; the player walks in against it).
struct ViewMarks {
  std::optional<ulvena::Vector> showpiece;
  std::map<std::string, ulvena::Vector> door_front;
};
ViewMarks read_view_marks(std::span<const uint8_t> glb);

// The camera looks along +z when a game starts and keeps its heading through a door, which the player walked
// into against its front. So the first view at the spawn looks along +z, and on arrival through a door it looks
// the way the player walked into the matching door of the level they left. From the spawn and from every arrival
// the showpiece must lie within 30 degrees of that view and, as the camera rig frames it behind the player (its
// default pitch, height and zoom, pulled in before walls), within 21 degrees of the middle of the picture's
// height (a showpiece too far off sits above the picture's top edge); and the door the player came through (at the spawn: the
// first door of the level's list in expected_doors, the way back towards the hub, which the hub itself lacks) within 60 degrees of straight
// behind.
std::vector<std::string> check_first_views(const std::string& id, const ulvena::Level& level,
                                           const std::map<std::string, ulvena::Level>& levels,
                                           const std::map<std::string, ViewMarks>& marks);

}  // namespace levelcheck
