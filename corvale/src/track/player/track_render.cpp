// Whole-track rendering: tempo map, audible layers on joined worker threads, mixing and soft clipping.
#include "corvale/src/track/player/track_render.h"

#include <algorithm>
#include <cmath>
#include <exception>
#include <system_error>
#include <thread>

namespace corvale {
namespace {

float latest_end(float current, float end) { return std::isnan(end) ? current : std::fmax(current, end); }

}  // namespace

TempoMap tempo_map_for(const Track& track) {
  float length = 0.0f;
  if (track.length) {
    length = *track.length;
  } else {
    for (const Layer& layer : track.layers) {
      for (const Note& note : layer.notes) length = latest_end(length, note.start + note_length(note));
      for (const MotifUse& use : layer.motif_uses) {
        float motif_end = 0.0f;
        if (auto it = track.motifs.find(use.motif); it != track.motifs.end()) {
          for (const MotifNote& mn : it->second.notes) motif_end = latest_end(motif_end, mn.start + note_length(mn));
        }
        length = latest_end(length, use.start + motif_end);
      }
    }
  }
  TempoMap map;
  map.tempo = std::fmax(track.tempo, 1.0f);
  map.ratio = std::fmax(track.tempo_ratio, 0.001f);
  map.length = std::fmax(length, 1.1920929e-7f);
  return map;
}

std::vector<size_t> audible_layers(const Track& track) {
  const bool any_solo = std::any_of(track.layers.begin(), track.layers.end(), [](const Layer& l) { return l.solo; });
  std::vector<size_t> indices;
  for (size_t i = 0; i < track.layers.size(); ++i) {
    const Layer& l = track.layers[i];
    if (!l.mute && (!any_solo || l.solo)) indices.push_back(i);
  }
  return indices;
}

Result<RenderedTrack, RenderError> render_track_layers(const Track& track,
                                                       const std::optional<std::string>& sample_base,
                                                       const LayerRenderer& renderer) {
  RenderedTrack rendered;
  rendered.tempo = tempo_map_for(track);
  rendered.repeats =
      std::any_of(track.layers.begin(), track.layers.end(), [](const Layer& l) { return l.loop_length.has_value(); });
  const std::vector<size_t> audible = audible_layers(track);
  if (audible.size() > MAX_TRACK_LAYERS) {
    return RenderError{RenderErrorKind::TrackTooLarge, "", "over 64 layers play at once"};
  }
  RenderBudget budget;

  std::vector<std::optional<Result<std::vector<float>, RenderError>>> results(audible.size());
  std::vector<std::thread> workers;
  std::optional<RenderError> start_failure;
  try {
    workers.reserve(audible.size());
    for (size_t k = 0; k < audible.size(); ++k) {
      const Layer& layer = track.layers[audible[k]];
      workers.emplace_back([&, k, &layer = layer] {
        // Nothing may leave a worker: an escaping exception would end the whole game.
        try {
          const RenderBudgetScope scope(budget);
          results[k].emplace(renderer(layer, track, sample_base, rendered.tempo));
        } catch (const std::exception& e) {
          results[k].emplace(RenderError{RenderErrorKind::WorkerFailed, layer.name, e.what()});
        } catch (...) {
          results[k].emplace(RenderError{RenderErrorKind::WorkerFailed, layer.name, "unknown failure"});
        }
      });
    }
  } catch (const std::exception& e) {
    start_failure = RenderError{RenderErrorKind::WorkerFailed, "", std::string("cannot start worker: ") + e.what()};
  }
  for (std::thread& w : workers) w.join();
  if (start_failure) return *start_failure;

  for (size_t k = 0; k < audible.size(); ++k) {
    if (!results[k]) return RenderError{RenderErrorKind::WorkerFailed, track.layers[audible[k]].name, "no result"};
    if (!*results[k]) return results[k]->error();
  }
  for (size_t k = 0; k < audible.size(); ++k) {
    const Layer& layer = track.layers[audible[k]];
    rendered.layers.push_back(
        RenderedLayer{audible[k], std::move(results[k]->value()), layer.volume, layer.loop_length.has_value()});
  }
  return rendered;
}

std::vector<float> mix_layers(const RenderedTrack& rendered) {
  size_t longest = 0;
  for (const RenderedLayer& l : rendered.layers) longest = std::max(longest, l.samples.size());
  std::vector<float> mix(longest, 0.0f);
  for (const RenderedLayer& l : rendered.layers) {
    for (size_t i = 0; i < l.samples.size(); ++i) mix[i] += l.samples[i] * l.volume;
  }
  return mix;
}

std::vector<float> mix_layers(RenderedTrack&& rendered) {
  if (rendered.layers.empty()) return {};
  const size_t first = rendered.layers[0].samples.size();
  for (const RenderedLayer& l : rendered.layers) {
    if (l.samples.size() > first) return mix_layers(static_cast<const RenderedTrack&>(rendered));
  }
  std::vector<float> mix = std::move(rendered.layers[0].samples);
  // The same operations as summing into zeros, so the result is bit for bit that of the other form.
  const float v0 = rendered.layers[0].volume;
  for (float& x : mix) x = 0.0f + x * v0;
  for (size_t k = 1; k < rendered.layers.size(); ++k) {
    const RenderedLayer& l = rendered.layers[k];
    for (size_t i = 0; i < l.samples.size(); ++i) mix[i] += l.samples[i] * l.volume;
  }
  return mix;
}

float soft_clip(float x) {
  constexpr float threshold = 0.8f;
  const float k = 1.0f - threshold;
  const float magnitude = std::fabs(x);
  if (std::isnan(x) || magnitude <= threshold) return x;
  return std::copysign(threshold + k * std::tanh((magnitude - threshold) / k), x);
}

namespace {

// mix_and_clip over samples [from, to).
void mix_and_clip_range(std::span<const MixInput> inputs, float* out, size_t from, size_t to) {
  // A few thousand samples at a time: the running sums stay in the cache while every layer is added.
  constexpr size_t CHUNK = 4096;
  float sums[CHUNK];
  for (size_t c0 = from; c0 < to; c0 += CHUNK) {
    const size_t count = std::min(CHUNK, to - c0);
    std::fill_n(sums, count, 0.0f);
    for (const MixInput& input : inputs) {
      const size_t reach = input.size > c0 ? std::min(count, input.size - c0) : 0;
      const float* s = input.samples + c0;
      const float volume = input.volume;
      for (size_t i = 0; i < reach; ++i) sums[i] += s[i] * volume;
    }
    for (size_t i = 0; i < count; ++i) {
      const float x = sums[i];
      out[c0 + i] = std::fabs(x) > 0.8f ? soft_clip(x) : x;
    }
  }
}

}  // namespace

void mix_and_clip(std::span<const MixInput> inputs, float* out, size_t size) {
  // Every sample is made on its own, so a long mix is split in two halves, the second on a helper thread;
  // the frame waits for the whole mix either way, and the two halves share the memory traffic.
  constexpr size_t PARALLEL_FROM = size_t{1} << 20;
  if (size < PARALLEL_FROM) {
    mix_and_clip_range(inputs, out, 0, size);
    return;
  }
  const size_t half = size / 2;
  std::thread helper;
  try {
    helper = std::thread([&] { mix_and_clip_range(inputs, out, half, size); });
  } catch (const std::system_error&) {
    mix_and_clip_range(inputs, out, half, size);  // no thread to be had: the caller does both halves
  }
  mix_and_clip_range(inputs, out, 0, half);
  if (helper.joinable()) helper.join();
}

Result<std::vector<float>, RenderError> render_track(const Track& track,
                                                     const std::optional<std::string>& sample_base) {
  Result<RenderedTrack, RenderError> rendered = render_track_layers(track, sample_base);
  if (!rendered) return rendered.error();
  std::vector<RenderedLayer>& layers = rendered.value().layers;
  std::vector<MixInput> inputs;
  size_t longest = 0;
  for (const RenderedLayer& l : layers) {
    inputs.push_back({l.samples.data(), l.samples.size(), l.volume});
    longest = std::max(longest, l.samples.size());
  }
  // The first layer's buffer becomes the mix when it is long enough (always so for a looping track).
  std::vector<float> mix = !layers.empty() && layers[0].samples.size() == longest ? std::move(layers[0].samples)
                                                                                  : std::vector<float>(longest);
  mix_and_clip(inputs, mix.data(), longest);
  return mix;
}

}  // namespace corvale
