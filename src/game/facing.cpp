// Facing of the player's and the enemies' orientations and the eased turn about the vertical axis.
#include "src/game/facing.h"

#include <cmath>
#include <numbers>

namespace ulvena {

Vector facing(Quaternion q) {
  return {2.0f * (q.x * q.z - q.w * q.y), -2.0f * (q.w * q.z + q.x * q.y),
          q.w * q.w + q.x * q.x - q.y * q.y - q.z * q.z};
}

Quaternion yaw_orientation(float a) { return {std::cos(a / 2.0f), 0.0f, -std::sin(a / 2.0f), 0.0f}; }

Vector rounded_direction(Vector direction) {
  constexpr float kStep = std::numbers::pi_v<float> / 4.0f;
  float a = std::round(std::atan2(direction.x, direction.z) / kStep) * kStep;
  return {std::sin(a), 0.0f, std::cos(a)};
}

void turn_facing_towards(Quaternion& q, float dx, float dz, float rate, float dt) {
  if (!std::isfinite(dx) || !std::isfinite(dz)) return;
  if (std::fabs(dx) < 0.001f && std::fabs(dz) < 0.001f) return;
  Vector f = facing(q);
  float flen = std::sqrt(f.x * f.x + f.z * f.z);
  // A facing straight up or down (or a broken orientation) has no heading to ease from.
  if (!(flen > 0.0f) || !std::isfinite(flen)) return;
  float fx = f.x / flen, fz = f.z / flen;
  float d = fx * dx + fz * dz;
  if (!(d < 0.999f)) return;
  float angle = std::atan2(fz * dx - fx * dz, d);
  float turn = angle * (1.0f - std::exp2(-rate * dt));
  if (!std::isfinite(turn)) return;
  // Rotation about world +y by `turn` in the stored form, applied on the left.
  Quaternion r = yaw_orientation(turn);
  Quaternion n{r.w * q.w - r.y * q.y, r.w * q.x + r.y * q.z, r.w * q.y + r.y * q.w, r.w * q.z - r.y * q.x};
  float len = std::sqrt(n.w * n.w + n.x * n.x + n.y * n.y + n.z * n.z);
  if (!(len > 0.0f) || !std::isfinite(len)) return;
  q = {n.w / len, n.x / len, n.y / len, n.z / len};
}

}  // namespace ulvena
