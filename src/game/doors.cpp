// Doors between levels: which door the player walks into, where the player arrives in the next level, and
// the change of level itself with the loading passed in.
#include "src/game/doors.h"

#include <cmath>
#include <sstream>

#include "src/base/log.h"

namespace ulvena {

namespace {

constexpr float kDoorReach = 2.0f;        // horizontal trigger distance
constexpr float kDoorHeight = 3.0f;       // vertical trigger distance
constexpr float kArrivalDistance = 3.0f;  // from the door back, outside its trigger range
constexpr float kOnTheDoor = 0.001f;      // a spawn point this close to the door back gives no direction

}  // namespace

std::optional<size_t> find_triggered_door(const std::vector<Placement>& doors, Vector player_position) {
  for (size_t i = 0; i < doors.size(); ++i) {
    const Vector d = doors[i].position - player_position;
    if (std::sqrt(d.x * d.x + d.z * d.z) < kDoorReach && std::fabs(d.y) < kDoorHeight) return i;
  }
  return std::nullopt;
}

Vector arrival_position(const Level& level, std::string_view from_level_id) {
  for (const Placement& door : level.doors) {
    if (door.value != from_level_id) continue;
    const Vector d = door.position;
    const float vx = level.spawn.x - d.x, vz = level.spawn.z - d.z;
    const float length = std::sqrt(vx * vx + vz * vz);
    if (!(length >= kOnTheDoor)) return d;
    return {d.x + kArrivalDistance * vx / length, d.y, d.z + kArrivalDistance * vz / length};
  }
  return level.spawn;
}

std::string door_trace_line(Vector player_position, std::string_view from_level_id, std::string_view to_level_id) {
  std::ostringstream line;
  line << "Door triggered at player position " << player_position << ": " << from_level_id << " → " << to_level_id;
  return line.str();
}

std::optional<DoorChange> go_through_door(const std::vector<Placement>& doors, Vector player_position,
                                          std::string_view level_id, const LevelLoader& load) {
  const std::optional<size_t> door = find_triggered_door(doors, player_position);
  if (!door) return std::nullopt;
  // Both ids are copied first: nothing read after the load may point into the level `doors` belongs to, nor
  // into the record holding the current id.
  std::string target = doors[*door].value;
  const std::string from(level_id);
  log_line(door_trace_line(player_position, from, target));
  std::optional<Level> level = load(target);
  if (!level) return std::nullopt;
  Vector arrival = arrival_position(*level, from);
  return DoorChange{std::move(target), std::move(*level), arrival};
}

}  // namespace ulvena
