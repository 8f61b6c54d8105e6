// Layer rendering: a layer's notes and motif uses into one interleaved stereo buffer, then its effects.
#pragma once

#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "corvale/src/track/player/synth.h"
#include "corvale/src/track/song/track.h"

namespace corvale {

// Twelve equal steps per octave, the ratios rounded to single precision.
const Tuning& default_tuning();

// Equal-power pan gains (left, right) for a pan in -1..1 (clamped).
std::pair<float, float> pan_gains(float pan);

// Runs one effect over every frame of an interleaved stereo buffer.
void apply_effect(std::vector<float>& buffer, const Effect& effect);

// Long first-order filters run in this many pieces side by side, from this many frames a piece on (see
// run_first_order in layer.cpp).
inline constexpr uint64_t FILTER_PIECES = 4;
inline constexpr uint64_t FILTER_PIECE_FROM = 4096;

// Frames of a layer made at a time: the voices and effects work in a window that stays in the cache.
inline constexpr uint64_t LAYER_WINDOW = 8192;

// A layer made ready to be rendered a window of frames at a time: its notes and motif uses expanded into voices
// (with every error and budget charge of render_layer, before any frame is made), its length known, and its
// effects' states. The windows must follow one another from frame 0; together they give render_layer's buffer
// bit for bit, while only a window of the layer is held at a time.
class LayerStream {
 public:
  static Result<LayerStream, RenderError> prepare(const Layer& layer, const Track& track,
                                                  const std::optional<std::string>& sample_base,
                                                  const TempoMap& tempo);
  LayerStream(LayerStream&&) noexcept;
  LayerStream& operator=(LayerStream&&) noexcept;
  ~LayerStream();

  // The layer's length in frames.
  uint64_t frames() const;
  // Writes layer frames [first, first + count) into `out` (interleaved stereo). `cleared`: out holds zeros.
  void render(float* out, uint64_t first, size_t count, bool cleared = false);

  // render in two steps, so that several layers' filters can share one thread: `begin_window` makes the voices
  // and runs the effects before the layer's first lowpass or highpass (all of them when it has none);
  // `finish_window` runs that filter and the effects after it.
  void begin_window(float* out, uint64_t first, size_t count, bool cleared = false);
  void finish_window(float* out, uint64_t first, size_t count);
  // The layer has a lowpass or highpass among its effects.
  bool has_filter() const;
  // finish_window for several layers' windows of the same frames [first, first + counts[k]), each begun: the
  // first filters of all of them run side by side, each recurrence waiting only on itself, so that the thread
  // is busy while one filter's next output waits on its last. The same bits as finish_window on each.
  static void finish_windows(std::span<LayerStream* const> streams, std::span<float* const> outs, uint64_t first,
                             std::span<const size_t> counts);

 private:
  struct State;
  explicit LayerStream(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The frames a layer's synthesized voices reach (its loop length for a looping layer), leaving out what would fail
// the layer: at most its length, known before anything is rendered.
uint64_t layer_reach_frames(const Layer& layer, const Track& track, const TempoMap& tempo);

// Renders one layer of a track at 44,100 Hz. `sample_base` is the folder relative sample names start in.
Result<std::vector<float>, RenderError> render_layer(const Layer& layer, const Track& track,
                                                     const std::optional<std::string>& sample_base,
                                                     const TempoMap& tempo);

}  // namespace corvale
