// Enemy spawning.
#include "src/enemy/enemy.h"

namespace ulvena {

std::vector<Enemy> spawn_enemies(std::span<const Placement> placements) {
  std::vector<Enemy> enemies;
  enemies.reserve(placements.size());
  for (const Placement& p : placements) {
    Enemy e;
    // Patrol starts at index 0, the spot the enemy already stands on. Its first Patrol step
    // therefore goes Idle for 2 s, then it heads 4 units along +x.
    e.waypoints = {p.position, p.position + Vector{4.0f, 0.0f, 0.0f}};
    e.position = p.position;
    enemies.push_back(std::move(e));
  }
  return enemies;
}

}  // namespace ulvena
