// The player's step of the frame update.
#include "src/game/player_step.h"

#include <charconv>
#include <cmath>
#include <cstdio>

#include "src/game/body.h"
#include "src/game/facing.h"

namespace ulvena {

Vector camera_relative_move(std::array<float, 2> movement, float camera_yaw) {
  float c = std::cos(camera_yaw), s = std::sin(camera_yaw);
  float mx = movement[0], my = movement[1];
  // This rotates the stick by the camera yaw. With yaw 0, a forward stick (0, 1) gives (0, 0, -1)
  // and a right stick (1, 0) gives (1, 0, 0), so forward is -z.
  return {c * mx - s * my, 0.0f, -s * mx - c * my};
}

namespace {

bool stunned(const Player& p) { return p.stun > 0.0f; }

// Facing with y removed, normalised; (0, 0, 1) when it has no horizontal length.
Vector horizontal_facing(Quaternion q) {
  Vector f = facing(q);
  f.y = 0.0f;
  float l = length(f);
  // The isfinite test also sends an infinite or NaN length to the +z fallback.
  return l > 0.0f && std::isfinite(l) ? f * (1.0f / l) : Vector{0.0f, 0.0f, 1.0f};
}

}  // namespace

void apply_action_presses(Player& p, const ActionPresses& in) {
  // airborne is set at once, so a second jump press before landing does nothing.
  if (in.jump && !p.airborne && !stunned(p)) {
    p.velocity.y = kJumpSpeed;
    p.airborne = true;
  }
  if (in.dodge && !stunned(p) && !p.dodging && p.dodge_cooldown_timer <= 0.0f) {
    p.dodging = true;
    // With no move input the dodge follows the full facing vector, which is not flattened here as
    // the shot direction is.
    p.dodge_direction = length(p.move_direction) > 0.0f ? rounded_direction(p.move_direction) : facing(p.orientation);
    p.dodge_time = 0.0f;
    p.dodge_cooldown_timer = p.dodge_cooldown;
  }
  if (in.attack && !p.dodging && !stunned(p)) {
    bool step_set = false;
    // Inside the window and past the 0.2 s cooldown, the step cycles 1, 2, 3, 1 (3 % 3 + 1 = 1). A
    // press inside the window but before the cooldown ends is ignored and does not restart at step
    // 1.
    if (p.combo_window > 0.0f && p.attack_cooldown <= 0.0f) {
      p.combo_step = static_cast<uint8_t>(p.combo_step % 3 + 1);
      step_set = true;
    } else if (p.combo_window <= 0.0f) {
      p.combo_step = 1;
      step_set = true;
    }
    if (step_set) {
      p.combo_window = 0.4f;
      p.attack_cooldown = 0.2f;
    }
  }
  if (in.shoot && !stunned(p)) {
    Vector d = horizontal_facing(p.orientation);
    // The shot starts 0.8 above the feet and 0.5 ahead and flies at 15 units per second for 1.5 s,
    // about 22.5 units in all.
    p.shots.push_back({p.position + Vector{0.0f, 0.8f, 0.0f} + d * 0.5f, d * 15.0f, 1.5f});
  }
  // shield_timer also serves as the cooldown, so a press is refused for 5 s after the 3 s shield
  // ends.
  if (in.shield && !stunned(p) && p.shield_timer <= 0.0f && !p.shield_active) {
    p.shield_active = true;
    p.shield_timer = 3.0f;
    p.shield_angle = 0.0f;
  }
}

namespace {

// Seconds of the dodge envelope; gives the dodge velocity of this step and advances the dodge, or ends it.
std::optional<Vector> advance_dodge(Player& p, float dt) {
  if (!p.dodging) return std::nullopt;
  float t = p.dodge_time;
  // With the defaults (ramp-in 0, hold 0.25, ramp-out 0), total is 0.25 and k is 1 throughout. The
  // zero-length ramp tests avoid dividing by zero.
  float total = p.dodge_ramp_in + p.dodge_hold + p.dodge_ramp_out;
  if (t >= total) {
    p.dodging = false;
    return std::nullopt;
  }
  float k;
  if (t < p.dodge_ramp_in)
    k = p.dodge_ramp_in <= 0.0f ? 1.0f : t / p.dodge_ramp_in;
  else if (t < p.dodge_ramp_in + p.dodge_hold)
    k = 1.0f;
  else
    k = p.dodge_ramp_out <= 0.0f ? 0.0f : (total - t) / p.dodge_ramp_out;
  // The envelope is sampled before time advances, so the first step uses t = 0. The dodge ends on
  // the first call where the accumulated time has reached total.
  p.dodge_time += dt;
  return p.dodge_direction * (k * p.dodge_speed);
}

AnimState choose_anim_state(const Player& p, bool grounded) {
  // The priority runs hurt, dodge, attack, fall, then ground speed.
  if (p.health <= 0.0f || stunned(p)) return AnimState::Hurt;
  if (p.dodging) return AnimState::Dodge;
  if (p.combo_window > 0.0f)
    return p.combo_step == 1 ? AnimState::Attack1 : p.combo_step == 2 ? AnimState::Attack2 : AnimState::Attack3;
  if (!grounded) return AnimState::Fall;
  float move = length(p.move_direction);
  // With input, speed is the stick length capped at 1, times 6, so a half stick gives 3 and Walk,
  // even though the target velocity is always full run speed. Without input the real horizontal
  // velocity is used, so a slide to rest passes through Run, Walk and Idle.
  float v = move > 0.0f ? std::fmin(move, 1.0f) * kRunSpeed
                        : std::sqrt(p.velocity.x * p.velocity.x + p.velocity.z * p.velocity.z);
  if (v > 4.5f) return AnimState::Run;
  if (v > 0.5f) return AnimState::Walk;
  return AnimState::Idle;
}

}  // namespace

void update_player(Player& p, const hullark::ColliderSet& world, float dt) {
  // All timers count down before the target velocity is chosen, so this frame's movement sees the
  // updated stun, dodge and combo state.
  p.invulnerable = std::fmax(p.invulnerable - dt, 0.0f);
  if (p.shield_active) {
    p.shield_angle += 8.0f * dt;
    p.shield_timer -= dt;
    if (p.shield_timer <= 0.0f) {
      p.shield_active = false;
      // Any overshoot below zero is dropped, and the cooldown always starts at a full 5 s.
      p.shield_timer = 5.0f;
    }
  } else {
    p.shield_timer = std::fmax(p.shield_timer - dt, 0.0f);
  }
  if (p.dodge_cooldown_timer > 0.0f) p.dodge_cooldown_timer -= dt;
  std::optional<Vector> dodge_velocity = advance_dodge(p, dt);
  p.attack_cooldown = std::fmax(p.attack_cooldown - dt, 0.0f);
  if (p.stun > 0.0f) p.stun -= dt;
  if (p.combo_window > 0.0f) {
    p.combo_window -= dt;
    // Clearing the step as the window lapses lets choose_anim_state leave the attack states in the
    // same frame.
    if (p.combo_window <= 0.0f) p.combo_step = 0;
  }

  Vector target{};
  // When stunned, frozen or inside an attack window, the target velocity stays zero.
  if (stunned(p) || p.frozen) {
  } else if (dodge_velocity) {
    target = *dodge_velocity;
  } else if (p.combo_window > 0.0f) {
  } else if (length(p.move_direction) > 0.0f) {
    Vector g = rounded_direction(p.move_direction);
    target = g * kRunSpeed;
    // Turning happens only on this branch, so dodges and attacks keep the facing they started
    // with.
    turn_facing_towards(p.orientation, g.x, g.z, 14.0f, dt);
  }

  hullark::CapsuleResult hit =
      move_body({p.position, p.velocity, p.airborne, p.radius, p.height}, target, 12.0f, world, dt);
  // While airborne, the last grounded normal is kept.
  if (hit.grounded) p.ground_normal = hit.ground_normal;
  Vector& pos = p.position;

  // The reset point is 5 units above the level's origin, not its spawn point.
  if (pos.y < kFallResetY) {
    pos = {0.0f, 5.0f, 0.0f};
    p.velocity = {};
    // The reset also restores health and sets max_health back to 100.
    p.health = p.max_health = 100.0f;
    p.invulnerable = 0.0f;
  }

  // Keeping last frame's state lets callers compare the two and spot a change.
  p.previous_anim_state = p.anim_state;
  p.anim_state = choose_anim_state(p, hit.grounded);
}

void update_shots(std::vector<Projectile>& shots, float dt) {
  for (Projectile& shot : shots) {
    shot.position = shot.position + shot.velocity * dt;
    shot.life -= dt;
  }
  // Shots move before the life check, so a shot with 0.01 s left moves once more and is then
  // dropped.
  std::erase_if(shots, [](const Projectile& shot) { return shot.life <= 0.0f; });
}

std::optional<uint64_t> find_talk_target(Vector player_position, std::span<const Npc> npcs) {
  std::optional<uint64_t> best;
  float best_q = 0.0f;
  for (size_t i = 0; i < npcs.size(); ++i) {
    float dx = npcs[i].position.x - player_position.x, dz = npcs[i].position.z - player_position.z;
    float q = dx * dx + dz * dz;
    // The range test is inclusive, so exactly 3 units counts, and height is ignored. The strict <
    // keeps the earlier NPC on a tie.
    if (q <= kTalkRangeSquared && (!best || q < best_q)) {
      best = i;
      best_q = q;
    }
  }
  return best;
}

std::string debug_float_text(float v) { return hullark::float_text(v); }

std::string input_trace_line(std::array<float, 2> movement, Vector position, float rig_yaw) {
  char tail[128];
  std::snprintf(tail, sizeof tail, " player: (%.1f, %.1f) yaw: %.2f", position.x, position.z, rig_yaw);
  return "movement: [" + debug_float_text(movement[0]) + ", " + debug_float_text(movement[1]) + "]" + tail;
}

}  // namespace ulvena
