// The music player's track changes and cross-fade, run on the main thread.
#include "src/audio/music.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <system_error>

namespace ulvena {

namespace {

std::vector<corvale::MixInput> mix_inputs(const RenderedTrack& track, size_t& longest) {
  std::vector<corvale::MixInput> inputs;
  longest = 0;
  for (const RenderedLayer& layer : track.layers) {
    inputs.push_back({layer.samples.data(), layer.samples.size(), layer.volume});
    longest = std::max(longest, layer.samples.size());
  }
  return inputs;
}

}  // namespace

std::vector<float> mix_rendered_track(const RenderedTrack& track) {
  if (track.mix) return *track.mix;
  size_t length = 0;
  const std::vector<corvale::MixInput> inputs = mix_inputs(track, length);
  std::vector<float> mix(length);
  corvale::mix_and_clip(inputs, mix.data(), length);
  return mix;
}

std::vector<float> mix_rendered_track(RenderedTrack&& track) {
  if (track.mix) return std::move(*track.mix);
  size_t length = 0;
  const std::vector<corvale::MixInput> inputs = mix_inputs(track, length);
  if (track.layers.empty() || track.layers[0].samples.size() != length) return mix_rendered_track(track);
  // The first layer's buffer is long enough to hold the mix: no further track-long buffer is touched.
  std::vector<float> mix = std::move(track.layers[0].samples);
  corvale::mix_and_clip(inputs, mix.data(), length);
  return mix;
}

namespace {

TrackChangeOutcome load_and_render(const TrackLoader& load_track, std::string_view name) {
  TrackChangeOutcome outcome;
  std::optional<TrackRenderJob> job = load_track(name);
  if (!job || !*job) return outcome;
  outcome.loaded = true;
  outcome.rendered = (*job)();
  return outcome;
}

}  // namespace

PendingMusic begin_music(const AudioState& state, std::string_view name) {
  PendingMusic pending;
  pending.name = std::string(name);
  if ((state.current_track && *state.current_track == name) || !state.load_track) return pending;
  auto task = [load = state.load_track, name = pending.name] { return load_and_render(load, name); };
  try {
    pending.outcome = std::async(std::launch::async, task);
  } catch (const std::system_error&) {
    // No thread to spare: the track is rendered here and now instead.
    std::promise<TrackChangeOutcome> ready;
    ready.set_value(task());
    pending.outcome = ready.get_future();
  }
  return pending;
}

void finish_music(AudioState& state, PendingMusic pending) {
  if (!pending.outcome.valid()) return;
  TrackChangeOutcome outcome = pending.outcome.get();
  if (!outcome.loaded) return;

  // A track still fading out in the idle slot is cut now (its player fades over a few milliseconds).
  const size_t idle = 1 - state.current_slot;
  state.slots[idle].player.reset();
  state.slots[idle].volume = 0.0f;

  std::optional<RenderedTrack>& rendered = outcome.rendered;
  if (!rendered) return;
  const bool repeat = rendered->repeats;
  // Once the player is done with the mix, its memory goes to the next render (when there is mix memory).
  const std::shared_ptr<const std::vector<float>> mix(
      new std::vector<float>(mix_rendered_track(std::move(*rendered))),
      [memory = state.mix_memory](std::vector<float>* played) {
        if (memory) memory->give_back(std::move(*played));
        delete played;
      });
  // Any layer buffers go here, on the main thread (the game's renders hand over the mix alone); the mix is freed
  // (or given back) here too once its player is collected.
  rendered.reset();

  if (!mix->empty() && state.output && state.output->mixer) {
    AudioPlayer player = attach_player(*state.output->mixer, 0.0f);
    player_append(player, make_buffer_source(mix, 2, kMusicSampleRate, repeat));
    state.slots[idle].player = std::move(player);
    state.slots[idle].volume = 0.0f;
  }
  state.current_slot = idle;
  state.fading = true;
  state.fade_time = 0.0f;
  state.current_track = std::move(pending.name);
}

void play_music(AudioState& state, std::string_view name) { finish_music(state, begin_music(state, name)); }

void update_music_crossfade(AudioState& state, float dt) {
  if (state.output) service_audio_output(*state.output);
  const float v = state.master_volume * state.music_volume * kMusicGain;
  MusicSlot& current = state.slots[state.current_slot];
  if (!state.fading) {
    if (current.player) {
      current.volume = v;
      player_set_volume(*current.player, v);
    }
    return;
  }
  MusicSlot& other = state.slots[1 - state.current_slot];
  state.fade_time += dt;
  const float x = std::clamp(state.fade_time / kCrossfadeSeconds, 0.0f, 1.0f);
  current.volume = std::sqrt(x) * v;
  if (current.player) player_set_volume(*current.player, current.volume);
  other.volume = v * std::sqrt(1.0f - x);
  if (other.player) player_set_volume(*other.player, other.volume);
  if (x >= 1.0f) {
    other.player.reset();
    other.volume = 0.0f;
    state.fading = false;
  }
}

}  // namespace ulvena
