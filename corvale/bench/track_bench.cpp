// Benchmarks: synthesis throughput of one pad voice and end-to-end rendering of every shipped track.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>

#include "corvale/src/track/format/imports.h"
#include "corvale/src/track/format/parser.h"
#include "corvale/src/track/player/layer.h"
#include "corvale/src/track/player/track_render.h"

namespace corvale {
namespace {

std::optional<std::vector<uint8_t>> read_disk(std::string_view path) {
  std::ifstream in(std::string(path), std::ios::binary);
  if (!in) return std::nullopt;
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Voice-frames per second of one layer playing a single four-second note of the sound in `text`.
void BM_VoiceFrames(benchmark::State& state, const char* text) {
  const Track track = parse_track(text).value();
  const TempoMap tempo = tempo_map_for(track);
  size_t frames = 0;
  for (auto _ : state) {
    auto out = render_layer(track.layers[0], track, std::nullopt, tempo);
    frames = out.value().size() / 2;
    benchmark::DoNotOptimize(out.value().data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));
  state.counters["voice_frames"] = static_cast<double>(frames);
}
// A three-partial pad with vibrato.
BENCHMARK_CAPTURE(BM_VoiceFrames, pad,
                  "# Sounds\npad: sine 1, saw@2 0.3, triangle@3 0.2, vibrato 5 0.2, attack 0.3, release 0.5\n"
                  "# Layers\n## l\npad 0 0 8\n")
    ->Unit(benchmark::kMillisecond);
// The cheapest common case: a two-partial pluck with a flat pitch and no modulation.
BENCHMARK_CAPTURE(BM_VoiceFrames, pluck,
                  "# Sounds\nharp: triangle 1, sine@2 0.25, attack 0.003 linear, release 1.1 ease-in\n"
                  "# Layers\n## l\nharp 0 0 8\n")
    ->Unit(benchmark::kMillisecond);

// Reading, import merging, rendering every audible layer on its worker and mixing, as a track change does.
void BM_ShippedTrack(benchmark::State& state, const std::string& name) {
  const std::string path = std::string(ULVENA_SOURCE_DIR) + "/assets/music/" + name + ".track";
  double seconds = 0;
  for (auto _ : state) {
    Result<Track, std::string> track = load_track(path, read_disk);
    if (!track) {
      state.SkipWithError(track.error().c_str());
      return;
    }
    Result<std::vector<float>, RenderError> mix = render_track(track.value(), path_folder(path));
    if (!mix) {
      state.SkipWithError(describe(mix.error()).c_str());
      return;
    }
    seconds = static_cast<double>(mix.value().size()) / 2 / 44100;
    benchmark::DoNotOptimize(mix.value().data());
  }
  state.counters["audio_seconds"] = seconds;
}

constexpr const char* TRACKS[] = {"title",          "ulvena",       "leaf_kingdom", "twilight_kingdom", "sweet_kingdom",
                                  "shiver_kingdom", "sand_kingdom", "heat_kingdom", "aqua_kingdom"};

const int registered = [] {
  for (const char* name : TRACKS) {
    benchmark::RegisterBenchmark(("BM_ShippedTrack/" + std::string(name)).c_str(), BM_ShippedTrack, std::string(name))
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
  return 0;
}();

}  // namespace
}  // namespace corvale
