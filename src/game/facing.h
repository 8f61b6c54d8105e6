// Facing of the player's and the enemies' orientations: the stored yaw form, the facing it gives, and the
// eased turn about the vertical axis.
#pragma once
#include "src/base/math.h"

namespace ulvena {

// The direction +z turns to under the renderer's rotation of `q` (its third column); (sin a, 0, cos a) for
// yaw_orientation(a).
Vector facing(Quaternion q);

// A facing angle a stored as (cos a/2, 0, -sin a/2, 0).
Quaternion yaw_orientation(float a);

// atan2(x, z) of a horizontal direction rounded to a multiple of pi/4 (half away from zero), as (sin a, 0, cos a).
Vector rounded_direction(Vector direction);

// Eases `q` about the vertical axis towards the horizontal direction (dx, dz) by the fraction 1 - 2^(-rate*dt) of
// the signed angle between them; nothing happens when the direction is shorter than 0.001 on both axes, when the
// facing is already within acos(0.999) of it, or when any of it is not a finite number, so the orientation stays
// unit-length and finite.
void turn_facing_towards(Quaternion& q, float dx, float dz, float rate, float dt);

// The enemies' turn: towards the unit horizontal direction (dx, dz) at rate 10.
inline void turn_towards(Quaternion& orientation, float dx, float dz, float dt) {
  turn_facing_towards(orientation, dx, dz, 10.0f, dt);
}

}  // namespace ulvena
