// Enemies: the record every enemy of a level lives in, and the spawning of a level's enemy placements.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "src/base/math.h"
#include "src/game/level.h"

namespace ulvena {

enum class EnemyStateTag : uint32_t { Idle = 0, Patrol = 1, Chase = 2, WindUp = 3, Hurt = 4, Dead = 5 };

// The AI state; the timer counts down in WindUp, Hurt and Dead.
struct EnemyState {
  EnemyStateTag tag = EnemyStateTag::Patrol;
  float timer = 0.0f;  // seconds
};

struct Enemy {
  std::vector<Vector> waypoints;  // patrol points, visited cyclically
  EnemyState state;
  Vector position;  // feet
  Vector velocity;  // units per second
  float radius = 0.5f;
  float height = 1.2f;
  Quaternion orientation;       // facing a stored as (cos a/2, 0, -sin a/2, 0)
  uint64_t waypoint_index = 0;  // next waypoint
  float health = 40.0f;
  float max_health = 40.0f;
  float invulnerable = 0.0f;     // seconds of immunity to hits
  float wait = 0.0f;             // seconds left to stand in Idle before patrolling
  float attack_cooldown = 0.0f;  // seconds until the next wind-up may start
  bool airborne = true;
};

// One enemy per placement, all alike (the kind text and the yaw are not used): patrolling from the placement
// to 4 units along +x and back.
std::vector<Enemy> spawn_enemies(std::span<const Placement> placements);

}  // namespace ulvena
