// Speed of a level change through a door: the level load, the spawns and the new track's render, as the
// frame step that hits the door pays for them (without the GPU upload, which needs a device).
#include <benchmark/benchmark.h>

#include "src/audio/track_loader.h"
#include "src/base/assets.h"
#include "src/main/door_change.h"

namespace ulvena {
namespace {

// Argument 1: with the real track render; 0: the level part alone (the track loader finds nothing).
void BM_DoorChangeHubToLeaf(benchmark::State& bench) {
  App app;
  app.registry = npc_registry();
  if (bench.range(0)) {
    app.audio.mix_memory = std::make_shared<corvale::MixMemory>();  // as the game's audio has
    app.audio.load_track = make_track_loader(load_asset, app.audio.mix_memory);
  }
  const std::optional<Level> hub = load_level("ulvena", load_asset);
  if (!hub) {
    bench.SkipWithError("hub level missing");
    return;
  }
  for (auto _ : bench) {
    bench.PauseTiming();
    app.current_level = *hub;
    app.level_id = "ulvena";
    app.audio.current_track = "ulvena";
    app.player.position = {0.0f, 0.0f, 33.0f};
    bench.ResumeTiming();
    apply_door(app);
    benchmark::DoNotOptimize(app.current_level);
    if (app.level_id != "leaf_kingdom") bench.SkipWithError("the door did not lead to leaf_kingdom");
  }
}
BENCHMARK(BM_DoorChangeHubToLeaf)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace ulvena
