// Speed of the live audio: the mixer's work per device buffer, and a track change from file to player.
#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

#include "src/audio/sound_effects.h"
#include "src/audio/track_loader.h"
#include "src/base/assets.h"

namespace ulvena {
namespace {

// One device buffer (2048 frames at 48 kHz stereo) during a cross-fade: two looping music players converted
// from 44.1 kHz, plus the given number of sound effects started before each buffer.
void BM_MixerFillDuringCrossfade(benchmark::State& bench) {
  const int effects = static_cast<int>(bench.range(0));
  AudioState state;
  state.output = make_pulled_output(48000, 2);
  Mixer& mixer = *state.output->mixer;
  std::vector<AudioPlayer> players;
  for (int i = 0; i < 2; ++i) {
    auto music = std::make_shared<std::vector<float>>(2 * 44100 * 4);
    for (size_t k = 0; k < music->size(); ++k) (*music)[k] = 0.1f * static_cast<float>((k * 7919) % 200) / 200.0f;
    players.push_back(attach_player(mixer, 0.1f));
    player_append(players.back(), make_buffer_source(std::move(music), 2, 44100, true));
  }
  const size_t frames = platform::audio_buffer_frames(48000);
  std::vector<float> out(frames * 2);
  float volume = 0.0f;
  for (auto _ : bench) {
    bench.PauseTiming();
    for (int i = 0; i < effects; ++i) {
      if (i % 2) {
        play_attack_sound(state);
      } else {
        play_shot_sound(state);
      }
    }
    volume = volume > 0.2f ? 0.0f : volume + 0.01f;  // volumes move every buffer, as in a cross-fade
    player_set_volume(players[0], volume);
    player_set_volume(players[1], 0.2f - volume);
    mixer_collect_garbage(mixer);
    bench.ResumeTiming();
    mixer_fill(mixer, out.data(), frames);
    benchmark::DoNotOptimize(out.data());
  }
  bench.counters["buffer_ms"] = 1000.0 * static_cast<double>(frames) / 48000.0;
}
BENCHMARK(BM_MixerFillDuringCrossfade)->Arg(0)->Arg(8)->Arg(64)->Unit(benchmark::kMicrosecond);

// play_music end to end for one shipped track: read, parse, imports, every layer rendered, mixed, started.
void BM_PlayMusic(benchmark::State& bench, const char* name) {
  AudioState probe;
  probe.load_track = make_track_loader(load_asset);
  if (!probe.load_track(name)) {
    bench.SkipWithError("track not available");
    return;
  }
  for (auto _ : bench) {
    bench.PauseTiming();
    AudioState state;
    state.output = make_pulled_output(48000, 2);
    state.load_track = probe.load_track;
    bench.ResumeTiming();
    play_music(state, name);
    bench.PauseTiming();
    if (state.current_track != name) bench.SkipWithError("track did not render");
    state = AudioState{};  // the buffers are freed outside the measurement
    bench.ResumeTiming();
  }
}

const int kRegistered = [] {
  for (const char* name : {"title", "ulvena", "leaf_kingdom", "twilight_kingdom", "sweet_kingdom", "shiver_kingdom",
                           "sand_kingdom", "heat_kingdom", "aqua_kingdom"}) {
    benchmark::RegisterBenchmark((std::string("BM_PlayMusic/") + name).c_str(), BM_PlayMusic, name)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime()
        ->MinTime(0.5);
  }
  return 0;
}();

}  // namespace
}  // namespace ulvena
