// Speed of the character generator: building each character's GLB in memory (all four must take under 2 s).
#include <benchmark/benchmark.h>

#include "tools/chargen/characters.h"

static void BM_BuildCharacter(benchmark::State& state) {
  const auto& [name, build] = chargen::character_builders()[size_t(state.range(0))];
  state.SetLabel(name);
  for (auto _ : state) benchmark::DoNotOptimize(build());
}
BENCHMARK(BM_BuildCharacter)->DenseRange(0, 3)->Unit(benchmark::kMillisecond);
