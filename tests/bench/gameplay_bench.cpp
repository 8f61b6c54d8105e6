// The gameplay update of one frame step on a full level with 20 enemies around the player and 20 shots in flight.
#include <benchmark/benchmark.h>

#include <cmath>

#include "src/main/update_game.h"
#include "tests/main/gameplay_app.h"

namespace ulvena {
namespace {

void BM_UpdateGameFullLevel(benchmark::State& state) {
  App app;
  testing::start_play(app, "leaf_kingdom");
  const float dt = frame_dt(app);
  // 20 enemies in a ring 1.5 to 11 units around the player (chasing, winding up, striking), never killed.
  app.enemies.clear();
  for (int i = 0; i < 20; ++i) {
    float a = static_cast<float>(i) * 0.314f, r = 1.5f + static_cast<float>(i) * 0.5f;
    Enemy e;
    e.position = app.player.position + Vector{r * std::sin(a), 0.0f, r * std::cos(a)};
    e.waypoints = {e.position, e.position + Vector{4.0f, 0.0f, 0.0f}};
    e.health = e.max_health = 1e9f;
    app.enemies.push_back(e);
  }
  app.player.health = 1e9f;
  // 20 shots that live through the whole run, crossing the ring of enemies at first.
  for (int i = 0; i < 20; ++i) {
    float a = static_cast<float>(i) * 0.314f;
    app.player.shots.push_back(
        {app.player.position + Vector{0.0f, 0.8f, 0.0f}, {15.0f * std::sin(a), 0.0f, 15.0f * std::cos(a)}, 1e9f});
  }
  int steps = 0;
  for (auto _ : state) {
    // Hit-stop is cleared so that every step runs every part of the update.
    app.hit_stop = 0.0f;
    app.frame_input.movement = {std::sin(steps * 0.01f), std::cos(steps * 0.013f)};
    app.frame_input.attack_pressed = steps % 20 == 0;
    update_game(app, dt);
    ++steps;
    benchmark::DoNotOptimize(app.player.position);
  }
  state.counters["enemies"] = static_cast<double>(app.enemies.size());
  state.counters["shots"] = static_cast<double>(app.player.shots.size());
}
BENCHMARK(BM_UpdateGameFullLevel)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace ulvena
