// A windowless App in play on a level, driven by the real frame step with key events: the driver of the
// gameplay tests and the play-through.
#pragma once
#include <cmath>
#include <string>

#include "platform/window/keys.h"
#include "src/base/assets.h"
#include "src/enemy/enemy.h"
#include "src/main/app.h"
#include "src/main/input.h"
#include "src/main/key_routing.h"
#include "src/main/loop.h"

namespace ulvena::testing {

// Sets up `app` in play on `level` as the game's set-up does, minus the GPU: the level (or the empty one), its
// enemies and NPCs, the player on its spawn point, the default bindings, and no automatic waits.
inline void start_play(App& app, const std::string& level) {
  app.input.bindings = default_bindings();
  app.registry = npc_registry();
  app.level_id = level;
  app.current_level = load_level_or_empty(level, load_asset);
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

// Holds the movement keys that move the player towards (dx, dz) along the nearest of the eight directions, with
// the camera behind the player at rest (forward is +z, the right key -x); (0, 0) releases them.
inline void steer(App& app, float dx, float dz) {
  using K = platform::KeyCode;
  int sx = 0, sz = 0;
  if (dx != 0.0f || dz != 0.0f) {
    float a = std::round(std::atan2(dx, dz) / 0.78539816f) * 0.78539816f;
    sx = static_cast<int>(std::lround(std::sin(a)));
    sz = static_cast<int>(std::lround(std::cos(a)));
  }
  hold(app, K::KeyW, sz > 0);
  hold(app, K::KeyS, sz < 0);
  hold(app, K::KeyA, sx > 0);
  hold(app, K::KeyD, sx < 0);
}

// Walks towards (x, z) until within `radius` horizontally, `until` holds, or `max_steps` pass; gives whether it
// got there (or `until` held). A player stuck on something for a second sidesteps for half a second.
template <typename Until>
bool walk_to(App& app, float x, float z, float radius, int max_steps, Until until) {
  float best = INFINITY;
  int since_progress = 0;
  for (int i = 0; i < max_steps; ++i) {
    float dx = x - app.player.position.x, dz = z - app.player.position.z;
    float d = std::sqrt(dx * dx + dz * dz);
    if (d < radius || until()) {
      steer(app, 0.0f, 0.0f);
      return true;
    }
    if (d < best - 0.5f) {
      best = d;
      since_progress = 0;
    }
    if (++since_progress > 60) {
      steer(app, dz, -dx);
      run_steps(app, 30);
      since_progress = 0;
      continue;
    }
    steer(app, dx, dz);
    tick_frame(app);
  }
  steer(app, 0.0f, 0.0f);
  return false;
}

inline bool walk_to(App& app, float x, float z, float radius = 0.5f, int max_steps = 60 * 60) {
  return walk_to(app, x, z, radius, max_steps, [] { return false; });
}

}  // namespace ulvena::testing
