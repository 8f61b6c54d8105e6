// A windowless App in play on a level, driven by the real frame step with key events: the driver of the
// gameplay tests and the play-through.
#pragma once
#include <string>

#include "platform/window/keys.h"
#include "src/enemy/enemy.h"
#include "src/main/app.h"
#include "src/main/input.h"
#include "src/main/loop.h"

namespace ulvena::testing {

// Sets up `app` in play on `level` as the game's set-up does, minus the GPU: the level (or the empty one), its
// enemies and NPCs, the player on its spawn point, the default bindings, and no automatic waits.
inline void start_play(App& app, const std::string& level) {
  app.input.bindings = default_bindings();
  app.level_id = level;
  app.current_level = load_level_or_empty(level);
  app.enemies = spawn_enemies(app.current_level->enemies);
  app.npcs = spawn_npcs(app.current_level->npcs, app.registry);
  app.player.position = app.current_level->spawn;
  app.visited_levels.insert(level);
  app.clock.sleep = [](Clock::duration) {};
  app.ready = true;
  app.mode = GameMode::Playing;
}

// Frame steps with the keys held as they are.
inline void run_steps(App& app, int steps) {
  for (int i = 0; i < steps; ++i) tick_frame(app);
}

// A key down for one frame step (its press seen by that step), then up.
inline void tap(App& app, platform::KeyCode key) {
  set_key(app.input, key, true);
  tick_frame(app);
  set_key(app.input, key, false);
}

inline void hold(App& app, platform::KeyCode key, bool down) { set_key(app.input, key, down); }

}  // namespace ulvena::testing
