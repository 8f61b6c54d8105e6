// The enemies' step of the frame update: the state machine (patrol, chase, wind-up, hurt, dead) and their
// movement against the collision world.
#pragma once
#include <vector>

#include "hullark/hullark.h"
#include "src/enemy/enemy.h"

namespace ulvena {

inline constexpr float kChaseRange = 12.0f;   // an enemy closer than this starts chasing
inline constexpr float kGiveUpRange = 18.0f;  // a chasing enemy farther than this gives up
inline constexpr float kStrikeRange = 2.0f;   // closer than this a chasing enemy winds up
inline constexpr float kWindUpTime = 0.4f;    // seconds; the strike lands in its last kStrikeTime
inline constexpr float kStrikeTime = 0.2f;
inline constexpr float kPatrolSpeed = 3.0f;
inline constexpr float kChaseSpeed = 5.0f;

// Every enemy in list order, towards or away from the player's feet.
void update_enemies(std::vector<Enemy>& enemies, Vector player_position, const hullark::ColliderSet& world, float dt);

// A dead enemy whose timer has run out: removed at the end of the update (with the lock-on kept on its own enemy).
inline bool enemy_finished(const Enemy& e) { return e.state.tag == EnemyStateTag::Dead && e.state.timer <= 0.0f; }

}  // namespace ulvena
