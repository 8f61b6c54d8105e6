// The camera rig that follows the player, its inputs (turn, zoom, preset), and the lock-on onto an enemy.
#include "src/camera/camera_rig.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace ulvena {

namespace {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kStepAngle = kPi / 4.0f;  // one heading step, 45 degrees
constexpr float kTurnReady = 0.05f;       // the rig must be this close to its step before the next one
constexpr float kSnap = 0.01f;            // closer than this the rig takes its step exactly
constexpr float kTurnRate = 8.0f;         // heading easing, per second
constexpr float kMinZoom = 3.0f, kMaxZoom = 20.0f;
constexpr float kZoomSpeed = 12.0f;            // units per second at full axis deflection
constexpr float kLockOnRangeSquared = 225.0f;  // 15 units
constexpr float kLockOnCone = 0.55f;           // cosine of the cone's half angle around the heading
constexpr float kFacingDeadZone = 0.001f;

float step_heading(const Camera& camera) { return static_cast<float>(camera.yaw_step) * kStepAngle; }

bool is_dead(const Enemy& enemy) { return enemy.state.tag == EnemyStateTag::Dead; }

}  // namespace

float wrap_angle_difference(float a, float b) {
  float r = std::fmod(a - b + kPi, 2.0f * kPi);
  if (r < 0.0f) r += 2.0f * kPi;
  return r - kPi;
}

void apply_camera_input(Camera& camera, const CameraInput& input, float dt) {
  // Holding the turn input steps once per 45 degrees: each step waits until the rig has nearly arrived.
  bool ready = std::fabs(wrap_angle_difference(step_heading(camera), camera.rig_yaw)) < kTurnReady;
  if (input.turn < -0.5f && ready) {
    camera.yaw_step += 1;
  } else if (input.turn > 0.5f && ready) {
    camera.yaw_step -= 1;
  }
  if (input.wheel_delta != 0.0f) camera.zoom = std::clamp(camera.zoom - input.wheel_delta, kMinZoom, kMaxZoom);
  if (std::fabs(input.zoom) > 0.1f)
    camera.zoom = std::clamp(camera.zoom + input.zoom * kZoomSpeed * dt, kMinZoom, kMaxZoom);
  if (input.preset_pressed) camera.preset = (camera.preset + 1) % 4;
}

void update_camera_rig(Camera& camera, Vector player_position, const hullark::ColliderSet& world, float dt) {
  if (camera.hold) return;
  const float goal = step_heading(camera);
  const float d = wrap_angle_difference(goal, camera.rig_yaw);
  // A heading that went NaN would never ease back; it takes its step at once instead.
  if (std::fabs(d) < kSnap || !std::isfinite(d)) {
    camera.rig_yaw = goal;
  } else {
    camera.rig_yaw += d * kTurnRate * dt;
  }
  camera.yaw = camera.rig_yaw + kPi;

  const CameraPreset& preset = kCameraPresets[camera.preset % 4];
  set_camera_pitch(camera, preset.pitch);
  camera.distance = camera.zoom;
  camera.target = player_position + Vector{0.0f, preset.height, 0.0f};

  if (!(camera.zoom > camera.ray_offset)) return;
  const float cp = std::cos(camera.pitch);
  const Vector u{cp * std::sin(camera.yaw), std::sin(camera.pitch), cp * std::cos(camera.yaw)};
  const std::optional<float> hit =
      hullark::raycast(world, camera.target + u * camera.ray_offset, u, camera.zoom - camera.ray_offset);
  if (!hit) return;
  // Kept `clearance` in front of the occluder, never nearer than min_distance (which a NaN also gives).
  const float pulled = camera.ray_offset + *hit - camera.clearance;
  const float c = pulled > camera.min_distance ? pulled : camera.min_distance;
  if (camera.zoom > c) camera.distance = c;
}

std::optional<LockOnTarget> find_lock_on_target(const std::vector<Enemy>& enemies, float player_x, float player_z,
                                                float heading) {
  const float s = std::sin(heading), c = std::cos(heading);
  std::optional<LockOnTarget> best;
  float best_q = 0.0f;
  for (size_t i = 0; i < enemies.size(); ++i) {
    const Enemy& enemy = enemies[i];
    if (is_dead(enemy)) continue;
    const float dx = enemy.position.x - player_x, dz = enemy.position.z - player_z;
    const float q = dx * dx + dz * dz;
    if (q > kLockOnRangeSquared) continue;
    if (!(q == 0.0f || (dx * s + dz * c) / std::sqrt(q) >= kLockOnCone)) continue;
    if (!best || q < best_q) {
      best = LockOnTarget{i, enemy.position};
      best_q = q;
    }
  }
  return best;
}

void toggle_lock_on(std::optional<LockOnTarget>& lock_on, const std::vector<Enemy>& enemies, Vector player_position,
                    float heading) {
  if (lock_on) {
    lock_on.reset();
  } else {
    lock_on = find_lock_on_target(enemies, player_position.x, player_position.z, heading);
  }
}

void remove_enemies_following_lock_on(std::vector<Enemy>& enemies, std::optional<LockOnTarget>& lock_on,
                                      const std::function<bool(const Enemy&)>& remove) {
  size_t kept = 0;
  bool target_removed = false;
  std::optional<uint64_t> new_index;
  for (size_t i = 0; i < enemies.size(); ++i) {
    const bool goes = remove(enemies[i]);
    if (lock_on && lock_on->index == i) {
      if (goes) {
        target_removed = true;
      } else {
        new_index = kept;
      }
    }
    if (goes) continue;
    if (kept != i) enemies[kept] = std::move(enemies[i]);
    ++kept;
  }
  enemies.resize(kept);
  if (!lock_on) return;
  if (target_removed) {
    lock_on.reset();
  } else if (new_index) {
    lock_on->index = *new_index;
  }
  // An index that was already beyond the list stays so; the lock-on check drops it.
}

void check_lock_on(std::optional<LockOnTarget>& lock_on, const std::vector<Enemy>& enemies, Vector player_position,
                   Quaternion& player_orientation) {
  if (!lock_on) return;
  if (lock_on->index >= enemies.size() || is_dead(enemies[lock_on->index])) {
    lock_on.reset();
    return;
  }
  const Enemy& enemy = enemies[lock_on->index];
  lock_on->position = enemy.position;
  const float dx = enemy.position.x - player_position.x, dz = enemy.position.z - player_position.z;
  if (std::fabs(dx) < kFacingDeadZone && std::fabs(dz) < kFacingDeadZone) return;
  const float a = std::atan2(dx, dz);
  // A NaN or infinite position gives no heading; the player keeps a valid facing rather than a NaN one.
  if (!std::isfinite(a)) return;
  player_orientation = Quaternion{std::cos(a / 2.0f), 0.0f, -std::sin(a / 2.0f), 0.0f};
}

}  // namespace ulvena
