// The shared movement of the player and the enemies: eased horizontal velocity, gravity, and the capsule
// against the collision world.
#pragma once
#include "hullark/hullark.h"
#include "src/base/math.h"

namespace ulvena {

inline constexpr float kGravity = 20.0f;      // units per second squared, on the player and every enemy
inline constexpr float kFallResetY = -20.0f;  // below this the player (and an enemy) is lost

// A capsule-shaped body as the player and each enemy carry it.
struct Body {
  Vector& position;  // feet
  Vector& velocity;  // units per second
  bool& airborne;
  float radius;
  float height;
};

// Horizontal velocity eases towards `target` by 1 - 2^(-rate*dt), gravity pulls, the body moves and is kept on
// the ground and out of walls. Gives the collision result (its normal is the ground stood on when grounded).
hullark::CapsuleResult move_body(const Body& body, Vector target, float rate, const hullark::ColliderSet& world,
                                 float dt);

}  // namespace ulvena
