// The player's record, its shots, the animation states and the game events that the update queues.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "src/base/game_event.h"
#include "src/base/math.h"
#include "src/mesh/anim_state.h"

namespace ulvena {

// One shot of the player's.
struct Projectile {
  Vector position;
  Vector velocity;    // units per second
  float life = 0.0f;  // seconds left
};

struct Player {
  std::optional<uint64_t> talk_target;  // index into the NPC list of the NPC in talking range
  std::vector<Projectile> shots;        // live shots, in firing order
  std::vector<GameEvent> events;        // events carried over to the next update
  Vector position{0.0f, 5.0f, 0.0f};    // feet
  Vector velocity;                      // units per second
  float radius = 0.4f;                  // capsule radius
  float height = 1.0f;                  // capsule height from the feet
  Quaternion orientation;               // facing a stored as (cos a/2, 0, -sin a/2, 0)
  bool dodging = false;
  Vector dodge_direction;             // horizontal unit direction of the running dodge
  float dodge_time = 0.0f;            // seconds since the running dodge began
  float dodge_cooldown_timer = 0.0f;  // seconds until the next dodge may start
  float dodge_speed = 18.0f;          // units per second
  float dodge_ramp_in = 0.0f;         // seconds
  float dodge_hold = 0.25f;           // seconds at full speed
  float dodge_ramp_out = 0.0f;        // seconds
  float dodge_cooldown = 0.5f;        // seconds, given to dodge_cooldown_timer when a dodge starts
  float shield_timer = 0.0f;          // while active: seconds left; afterwards: cooldown left
  float shield_angle = 0.0f;          // angle of the shield orbs, radians
  bool shield_active = false;
  Vector move_direction;  // this frame's world-space move input (y always 0)
  Vector ground_normal{0.0f, 1.0f, 0.0f};
  float health = 100.0f;
  float max_health = 100.0f;
  float invulnerable = 0.0f;     // seconds of immunity to enemy attacks
  float combo_window = 0.0f;     // seconds in which the next attack continues the combo
  float attack_cooldown = 0.0f;  // seconds until a press can continue the combo
  float stun = 0.0f;             // seconds in which actions and movement are blocked
  bool airborne = true;
  bool frozen = false;  // set while a conversation runs
  AnimState anim_state = AnimState::Idle;
  AnimState previous_anim_state = AnimState::Idle;
  uint8_t combo_step = 0;  // 0 none, else the current combo step 1 to 3
};

}  // namespace ulvena
