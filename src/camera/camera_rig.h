// The camera rig that follows the player, its inputs (turn, zoom, preset), and the lock-on onto an enemy.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "hullark/hullark.h"
#include "src/base/math.h"
#include "src/camera/camera.h"
#include "src/enemy/enemy.h"

namespace ulvena {

// The enemy the camera is locked on.
struct LockOnTarget {
  uint64_t index = 0;  // into the enemy list
  Vector position;     // the enemy's position at the last lock-on check
};

// The frame's camera inputs, as the input evaluation leaves them.
struct CameraInput {
  float turn = 0.0f;            // -1 to 1; below -0.5 steps the heading up, above 0.5 down
  float zoom = 0.0f;            // -1 to 1; zooms out at 12 units a second at full deflection
  float wheel_delta = 0.0f;     // wheel lines since the last step; each line up brings the camera 1 unit closer
  bool preset_pressed = false;  // cycles the four pitch and height presets
};

// Pitch and target height above the player's feet of each preset.
struct CameraPreset {
  float pitch;
  float height;
};
inline constexpr CameraPreset kCameraPresets[4] = {{0.35f, 1.8f}, {0.5f, 1.45f}, {0.8f, 1.2f}, {1.1f, 1.0f}};

// The difference a - b brought into [-pi, pi).
float wrap_angle_difference(float a, float b);

// Heading steps, zoom by wheel and by axis, and the preset cycle.
void apply_camera_input(Camera& camera, const CameraInput& input, float dt);

// Eases the heading towards its step, takes the preset's pitch and height, and pulls the camera in front of
// whatever the collision world puts between the target and the eye. Does nothing while `hold` is set.
void update_camera_rig(Camera& camera, Vector player_position, const hullark::ColliderSet& world, float dt);

// The nearest enemy that is not dead, within 15 units horizontally and inside the view cone around `heading`
// (or standing exactly on the player); on equal distances the earlier one.
std::optional<LockOnTarget> find_lock_on_target(const std::vector<Enemy>& enemies, float player_x, float player_z,
                                                float heading);

// The lock-on key: clears a present lock-on, otherwise locks on whatever find_lock_on_target finds.
void toggle_lock_on(std::optional<LockOnTarget>& lock_on, const std::vector<Enemy>& enemies, Vector player_position,
                    float heading);

// Removes the enemies for which `remove` holds, keeping the others' order, and keeps the lock-on on its own
// enemy: its index moves down by the number of enemies removed before it, and it is dropped when its enemy
// itself goes.
void remove_enemies_following_lock_on(std::vector<Enemy>& enemies, std::optional<LockOnTarget>& lock_on,
                                      const std::function<bool(const Enemy&)>& remove);

// Keeps the lock-on on a living enemy and turns the player to face it at once; drops it when its index is
// beyond the list or its enemy is dead.
void check_lock_on(std::optional<LockOnTarget>& lock_on, const std::vector<Enemy>& enemies, Vector player_position,
                   Quaternion& player_orientation);

}  // namespace ulvena
