// Combat: the melee box, shots and enemy strikes resolved into damage, knockback and game events, and the
// events turned into hit-stop and camera shake.
#pragma once
#include <vector>

#include "hullark/hullark.h"
#include "src/enemy/enemy.h"
#include "src/game/player.h"

namespace ulvena {

inline constexpr float kHitStop = 0.05f;  // seconds of hit-stop for a hit or a hurt
inline constexpr float kShakePerDamage = 0.15f;
inline constexpr float kShakeDecay = 0.9f;  // per frame update
inline constexpr float kEnemyStrikeDamage = 15.0f;
inline constexpr float kDeflectRangeSquared = 3.375f;

// [x - r, x + r] x [y, y + h] x [z - r, z + r] of a body's feet, radius and height.
hullark::Aabb body_box(Vector feet, float radius, float height);
// Overlap with strict comparisons on all three axes: touching boxes do not overlap.
bool boxes_overlap(const hullark::Aabb& a, const hullark::Aabb& b);
// The box the player's attack reaches in front of its facing.
hullark::Aabb melee_box(const Player& player);
// The box an enemy's strike reaches in front of its facing.
hullark::Aabb strike_box(const Enemy& enemy);

// The shake decays; while hit-stop runs it counts down and the world stands still: gives true when this step's
// player, shots, doors and enemies are to be skipped.
bool advance_hit_stop(float& hit_stop, float& shake, float dt);

// Melee hits, shot hits and enemy strikes of this step. Gives the events to handle now: those the player carried
// from the last update, then this step's; a strike on the player is carried in `player.events` to the next.
std::vector<GameEvent> resolve_combat(Player& player, std::vector<Enemy>& enemies);

// Hit-stop and shake of one event (its sound is the caller's).
void apply_event_effects(const GameEvent& event, float& hit_stop, float& shake);

}  // namespace ulvena
