// The shared movement of the player and the enemies.
#include "src/game/body.h"

#include <cmath>

namespace ulvena {

hullark::CapsuleResult move_body(const Body& b, Vector target, float rate, const hullark::ColliderSet& world,
                                 float dt) {
  float s = 1.0f - std::exp2(-rate * dt);
  b.velocity.x += (target.x - b.velocity.x) * s;
  b.velocity.z += (target.z - b.velocity.z) * s;
  b.velocity.y -= kGravity * dt;
  b.position = b.position + b.velocity * dt;

  Vector& pos = b.position;
  hullark::Capsule capsule{{pos.x, pos.y + b.radius, pos.z}, {pos.x, pos.y + b.height - b.radius, pos.z}, b.radius};
  hullark::CapsuleResult hit = hullark::collide_capsule(world, capsule, b.velocity.y);
  b.airborne = !hit.grounded;
  if (hit.grounded && hit.ground_y >= pos.y) {
    b.velocity.y = std::fmax(b.velocity.y, 0.0f);
    pos.y = hit.ground_y;
  }
  pos = pos + hit.push;
  if (hit.push.x != 0.0f) b.velocity.x = 0.0f;
  if (hit.push.z != 0.0f) b.velocity.z = 0.0f;
  // A ceiling stops a rise; a push up while falling leaves the fall to the ground test.
  if (hit.push.y != 0.0f && b.velocity.y > 0.0f) b.velocity.y = 0.0f;
  return hit;
}

}  // namespace ulvena
