// The enemies' step of the frame update: the state machine (patrol, chase, wind-up, hurt, dead) and their
// movement against the collision world.
#pragma once
#include <optional>
#include <vector>

#include "hullark/src/bvh/collider.h"
#include "src/enemy/enemy.h"

namespace ulvena {

inline constexpr float kChaseRange = 12.0f;     // an enemy closer than this starts chasing
inline constexpr float kGiveUpRange = 18.0f;    // a chasing enemy farther than this gives up
inline constexpr float kStrikeRange = 2.0f;     // closer than this a chasing enemy winds up
inline constexpr float kWindUpTime = 0.4f;      // seconds; the strike lands in its last kStrikeTime
inline constexpr float kStrikeTime = 0.2f;
inline constexpr float kPatrolSpeed = 3.0f;
inline constexpr float kChaseSpeed = 5.0f;

// Every enemy in list order, towards or away from the player's feet.
void update_enemies(std::vector<Enemy>& enemies, Vector player_position, const hullark::ColliderSet& world, float dt);

// Drops dead enemies whose timer has run out; the others keep their order. `followed` is an index into the list
// before the removal; the result is the same enemy's index after it, or nothing when that enemy was removed.
std::optional<uint64_t> remove_finished_enemies(std::vector<Enemy>& enemies, std::optional<uint64_t> followed);

}  // namespace ulvena
