// Doors between levels: which door the player walks into, where the player arrives in the next level, and
// the change of level itself with the loading passed in.
#pragma once
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/math.h"
#include "src/game/level.h"

namespace ulvena {

// Index of the first door, in list order, less than 2 units from the player horizontally and less than 3
// vertically.
std::optional<size_t> find_triggered_door(const std::vector<Placement>& doors, Vector player_position);

// Where the player arrives in `level` when coming from `from_level_id`: 3 units from the first door back towards
// the spawn point, at the door's height; on the door when the spawn point is (nearly) straight above it; the
// spawn point when no door leads back.
Vector arrival_position(const Level& level, std::string_view from_level_id);

// "Door triggered at player position Vector { x: 0.0, y: 0.5, z: -7.0 }: ulvena → leaf_kingdom"
std::string door_trace_line(Vector player_position, std::string_view from_level_id, std::string_view to_level_id);

// A level reached through a door, ready to become the current one.
struct DoorChange {
  std::string level_id;  // the door's target
  Level level;
  Vector arrival;  // the player's new position
};

using LevelLoader = std::function<std::optional<Level>(std::string_view id)>;

// The door step up to the load: finds the triggered door, writes its trace line and loads the target through
// `load`. Nothing when no door triggers or the load fails; the caller's level is then to be left as it is.
std::optional<DoorChange> go_through_door(const std::vector<Placement>& doors, Vector player_position,
                                          std::string_view level_id, const LevelLoader& load);

}  // namespace ulvena
