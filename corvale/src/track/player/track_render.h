// Rendering a whole track: its tempo map, the audible layers each on its own worker thread, and the mix.
#pragma once

#include <functional>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvale/src/track/player/layer.h"
#include "corvale/src/track/player/synth.h"
#include "corvale/src/track/song/track.h"

namespace corvale {

// One audible layer's interleaved stereo buffer at 44,100 Hz, before its volume is applied.
struct RenderedLayer {
  size_t layer_index = 0;  // into Track::layers
  std::vector<float> samples;
  float volume = 1.0f;   // Layer::volume, applied when mixing
  bool looping = false;  // the layer has a loop length: its buffer is exactly one loop period
};

struct RenderedTrack {
  std::vector<RenderedLayer> layers;  // audible layers in track order
  bool repeats = false;               // some layer of the track (audible or not) loops: play the mix endlessly
  TempoMap tempo;
  std::optional<std::vector<float>> mix;  // the mixed and clipped track, when made already (then `layers` is empty)
};

// The track's tempo map; without @length the song length is the latest note or motif end.
TempoMap tempo_map_for(const Track& track);

// Indices of the layers that play: the solo layers that are not muted when any layer is solo,
// otherwise every layer that is not muted.
std::vector<size_t> audible_layers(const Track& track);

// How one layer is rendered; render_layer unless a test or tool substitutes its own.
using LayerRenderer = std::function<Result<std::vector<float>, RenderError>(
    const Layer&, const Track&, const std::optional<std::string>& sample_base, const TempoMap&)>;

// Renders every audible layer on its own worker thread and joins them all. Any failing layer
// (a RenderError, an exception, a thread that cannot start) abandons the whole track.
Result<RenderedTrack, RenderError> render_track_layers(const Track& track,
                                                       const std::optional<std::string>& sample_base,
                                                       const LayerRenderer& renderer = render_layer);

// Sum of the layers by volume, as long as the longest layer; no clipping.
std::vector<float> mix_layers(const RenderedTrack& rendered);
// The same sum, built in the first layer's buffer when that one is the longest (always so for a
// looping track), which spares allocating and touching one more track-long buffer.
std::vector<float> mix_layers(RenderedTrack&& rendered);

// Leaves |x| <= 0.8 alone and bends larger samples smoothly towards ±1.
float soft_clip(float x);

// One layer's samples as the mix reads them.
struct MixInput {
  const float* samples = nullptr;
  size_t size = 0;
  float volume = 1.0f;
};
// out[i] for i < size: 0 plus each input's sample times its volume, in input order (an input shorter than i
// adds nothing), then soft-clipped; that is mix_layers and soft_clip sample for sample, in one pass over the
// memory instead of one per layer. out may be the first input's own samples.
void mix_and_clip(std::span<const MixInput> inputs, float* out, size_t size);

// The mix of render_track_layers, mix_layers and soft_clip bit for bit, made without any layer-long buffer: each
// audible layer's worker makes its layer a window at a time and adds it into the mix in layer order. The result
// holds the mix (clipped) and no layers. The same refusals as render_track_layers.
// `report`, when given, receives each audible layer's processor time and the largest magnitude before clipping.
struct MixReport {
  std::vector<double> layer_cpu_ms;  // audible layers in track order
  float peak = 0.0f;
};
// `memory`, when given, lends the mix its buffer (see MixMemory).
class MixMemory;
Result<RenderedTrack, RenderError> render_track_mixed(const Track& track,
                                                      const std::optional<std::string>& sample_base,
                                                      MixReport* report = nullptr, MixMemory* memory = nullptr);

// The memory of a mix that has been played, kept for the next one. A track-long buffer fresh from the system is
// tens of megabytes of pages that each cost a fault and the kernel's zeroing when first touched, tens of
// milliseconds on the render; a buffer given back here is already the process's own. One buffer is kept: the
// largest given back, up to MIX_MEMORY_KEPT bytes. Any thread may give and take.
inline constexpr size_t MIX_MEMORY_KEPT = size_t{64} << 20;
class MixMemory {
 public:
  // Keeps `buffer`'s memory when it is larger than the one kept (which is freed) and within the bound; otherwise
  // frees it.
  void give_back(std::vector<float>&& buffer) noexcept;
  // The kept buffer, empty, when it can hold `count` samples without growing; otherwise an empty vector with no
  // memory, and a kept buffer too small for it is freed (the tracks now played are longer).
  std::vector<float> take(size_t count);
  size_t kept_capacity() const;  // in samples

 private:
  mutable std::mutex mutex_;
  std::vector<float> kept_;
};

// render_track_mixed's mix: the buffer the music player starts.
Result<std::vector<float>, RenderError> render_track(const Track& track, const std::optional<std::string>& sample_base);

}  // namespace corvale
