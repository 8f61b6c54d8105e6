// update_game: the order of the gameplay steps over App, with the sounds, hit-stop and shake they cause.
#include "src/main/update_game.h"

#include "src/audio/sound_effects.h"
#include "src/base/log.h"
#include "src/camera/camera_rig.h"
#include "src/enemy/combat.h"
#include "src/enemy/enemy_step.h"
#include "src/game/player_step.h"
#include "src/main/characters.h"
#include "src/main/door_change.h"
#include "src/main/settings.h"

namespace ulvena {

ActionPresses action_presses(const FrameInput& in) {
  return {in.jump_pressed != 0, in.dodge_pressed != 0, in.attack_pressed != 0, in.shoot_pressed != 0,
          in.shield_pressed != 0};
}

namespace {

// ULVENA_INPUT_DEBUG, read on every step so that it can be set for a run of a debugger.
void trace_input(const App& app) {
  const auto& movement = app.frame_input.movement;
  if (movement[0] == 0.0f && movement[1] == 0.0f) return;
  if (!env_text("ULVENA_INPUT_DEBUG")) return;
  log_line(input_trace_line(movement, app.player.position, app.camera.rig_yaw));
}

// Every press plays its sound, also when the action itself is refused (cooldown, stun).
void play_press_sounds(App& app, const ActionPresses& presses) {
  if (presses.dodge) play_dodge_sound(app.audio);
  if (presses.attack) play_attack_sound(app.audio);
  if (presses.shoot) play_shot_sound(app.audio);
}

// The level's collision world; before any level is set up (only in tests of the shell) an empty one.
const hullark::ColliderSet& world_of(const App& app) {
  static const hullark::ColliderSet empty;
  return app.current_level ? app.current_level->collision : empty;
}

}  // namespace

void update_game(App& app, float dt) {
  Player& player = app.player;

  trace_input(app);
  player.move_direction = camera_relative_move(app.frame_input.movement, app.camera.yaw);

  ActionPresses presses = action_presses(app.frame_input);
  apply_action_presses(player, presses);
  play_press_sounds(app, presses);
  if (app.frame_input.switch_character_pressed) switch_character(app);
  apply_camera_input(app.camera,
                     {app.frame_input.camera_turn, app.frame_input.camera_zoom, app.frame_input.wheel_delta,
                      app.frame_input.camera_preset_pressed != 0},
                     dt);

  if (!advance_hit_stop(app.hit_stop, app.shake, dt)) {
    update_player(player, world_of(app), dt);
    update_shots(player.shots, dt);
    // After a level change everything below runs on the new level: nothing above keeps a reference into it.
    apply_door(app);
    update_enemies(app.enemies, player.position, world_of(app), dt);
  }

  for (const GameEvent& event : resolve_combat(player, app.enemies)) {
    apply_event_effects(event, app.hit_stop, app.shake);
    play_game_event_sound(app.audio, event.kind);
  }

  remove_enemies_following_lock_on(app.enemies, app.lock_on, enemy_finished);
  check_lock_on(app.lock_on, app.enemies, player.position, player.orientation);

  player.talk_target = find_talk_target(player.position, app.npcs);
  update_camera_rig(app.camera, player.position, world_of(app), dt);
  update_character_animation(app, dt);
}

}  // namespace ulvena
