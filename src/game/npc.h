// NPCs: the fixed registry of known characters and the spawning of a level's NPC placements.
#pragma once
#include <array>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "src/base/math.h"
#include "src/game/level.h"

namespace ulvena {

struct NpcInfo {
  std::string name;            // display name
  std::array<float, 3> color;  // red, green, blue
  float default_yaw = 0.0f;    // radians; used when a placement's yaw is within 0.01 of 0
};

// NPC id (exact match) to its entry.
using NpcRegistry = std::map<std::string, NpcInfo, std::less<>>;

struct Npc {
  std::string id;              // from the placement
  std::string name;            // from the registry
  Quaternion orientation;      // yaw y stored as (cos y/2, 0, sin y/2, 0)
  Vector position;             // from the placement
  std::array<float, 3> color;  // from the registry
};

// The known NPCs: "brannoc", "yelmi", "merith", "ivo" and "tavrin".
NpcRegistry npc_registry();

// One NPC per placement whose id is registered, in placement order; unknown ids are skipped silently.
std::vector<Npc> spawn_npcs(std::span<const Placement> placements, const NpcRegistry& registry);

}  // namespace ulvena
