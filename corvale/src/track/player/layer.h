// Layer rendering: a layer's notes and motif uses into one interleaved stereo buffer, then its effects.
#pragma once

#include <optional>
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

// Renders one layer of a track at 44,100 Hz. `sample_base` is the folder relative sample names start in.
Result<std::vector<float>, RenderError> render_layer(const Layer& layer, const Track& track,
                                                     const std::optional<std::string>& sample_base,
                                                     const TempoMap& tempo);

}  // namespace corvale
