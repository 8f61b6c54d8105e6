// The enemies' state machine and movement.
#include "src/enemy/enemy_step.h"

#include <cmath>

#include "src/game/body.h"
#include "src/game/facing.h"

namespace ulvena {
namespace {

// Tag and timer are replaced together; states with no countdown get timer 0.
void enter(Enemy& e, EnemyStateTag tag, float timer = 0.0f) { e.state = {tag, timer}; }

// The patrol or idle state a chase falls back to, with its 2 s wait.
void give_up(Enemy& e) {
  // With no waypoints an Idle enemy never patrols, so it stands until the player comes within 12
  // units.
  enter(e, e.waypoints.empty() ? EnemyStateTag::Idle : EnemyStateTag::Patrol);
  e.wait = 2.0f;
}

// Chooses this step's target velocity and changes state; a change acts from the next step.
Vector think(Enemy& e, Vector player_position, float dt) {
  float dx = player_position.x - e.position.x, dz = player_position.z - e.position.z;
  float d = std::sqrt(dx * dx + dz * dz);
  // At zero distance the direction is (0, 0), and the turns below are skipped.
  float ux = d > 0.0f ? dx / d : 0.0f, uz = d > 0.0f ? dz / d : 0.0f;
  Vector target{};
  switch (e.state.tag) {
    case EnemyStateTag::Idle:
      e.wait -= dt;
      // Range is tested before the wait, so a waiting enemy reacts at once.
      if (d < kChaseRange)
        enter(e, EnemyStateTag::Chase);
      else if (e.wait <= 0.0f && !e.waypoints.empty())
        enter(e, EnemyStateTag::Patrol);
      break;
    case EnemyStateTag::Patrol: {
      if (d < kChaseRange) {
        enter(e, EnemyStateTag::Chase);
        break;
      }
      if (e.waypoints.empty()) break;
      // The modulo keeps the index in range whatever the list length.
      e.waypoint_index %= e.waypoints.size();
      Vector w = e.waypoints[e.waypoint_index];
      float wx = w.x - e.position.x, wz = w.z - e.position.z;
      float q = wx * wx + wz * wz;
      // Within 1 unit (squared distance below 1) the waypoint counts as reached. The index
      // advances with wrap-around, and the enemy idles for 2 s.
      if (q < 1.0f) {
        e.waypoint_index = (e.waypoint_index + 1) % e.waypoints.size();
        enter(e, EnemyStateTag::Idle);
        e.wait = 2.0f;
      } else {
        float l = std::sqrt(q);
        turn_towards(e.orientation, wx / l, wz / l, dt);
        target = {kPatrolSpeed * wx / l, 0.0f, kPatrolSpeed * wz / l};
      }
      break;
    }
    case EnemyStateTag::Chase:
      // A chase starts under 12 units and ends beyond 18, so an enemy near one edge does not flip
      // each step.
      if (d > kGiveUpRange) {
        give_up(e);
      } else if (e.attack_cooldown <= 0.0f && d < kStrikeRange) {
        enter(e, EnemyStateTag::WindUp, kWindUpTime);
        if (d > 0.0f) turn_towards(e.orientation, ux, uz, dt);
      } else if (d > 0.0f) {
        turn_towards(e.orientation, ux, uz, dt);
        target = {kChaseSpeed * ux, 0.0f, kChaseSpeed * uz};
      }
      break;
    case EnemyStateTag::WindUp:
      e.state.timer -= dt;
      if (e.state.timer <= 0.0f) {
        // The cooldown starts only when a wind-up completes; a hit turning it into Hurt sets none.
        e.attack_cooldown = 1.0f;
        enter(e, EnemyStateTag::Chase);
      }
      if (d > 0.0f) turn_towards(e.orientation, ux, uz, dt);
      break;
    case EnemyStateTag::Hurt:
      e.state.timer -= dt;
      // After Hurt the enemy always chases, and gives up on its next step if beyond 18 units.
      if (e.state.timer <= 0.0f) enter(e, EnemyStateTag::Chase);
      break;
    // Target stays zero, so knockback eases away while the Dead timer runs.
    case EnemyStateTag::Dead: e.state.timer -= dt; break;
  }
  return target;
}

}  // namespace

void update_enemies(std::vector<Enemy>& enemies, Vector player_position, const hullark::ColliderSet& world, float dt) {
  for (Enemy& e : enemies) {
    e.invulnerable = std::fmax(e.invulnerable - dt, 0.0f);
    e.attack_cooldown = std::fmax(e.attack_cooldown - dt, 0.0f);
    Vector target = think(e, player_position, dt);
    // The velocity eases by 1 - 2^(-10·dt). At dt = 1/60 that is about 11% of the gap to the
    // target per step.
    move_body({e.position, e.velocity, e.airborne, e.radius, e.height}, target, 10.0f, world, dt);
    // Lost below the world: removed in this same update.
    if (e.position.y < kFallResetY) enter(e, EnemyStateTag::Dead, 0.0f);
  }
}

}  // namespace ulvena
