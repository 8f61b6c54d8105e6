// Sample generation of the Tone and Noise sound-effect sources.
#include "corvale/src/waveform.h"

#include <cmath>

#include "corvale/src/fill_samples.h"
#include "corvale/src/track/song/numeric.h"

namespace corvale::waveform {

// Each call returns the sine at the current phase and amplitude, then advances them for the next
// sample: phase by frequency·TAU/sample_rate, frequency by slide/sample_rate, amplitude by decay.
// At 440 Hz and 44100 the phase moves 440·TAU/44100 per sample.
std::optional<float> next_sample(Tone& tone) {
  // Checked before the decrement so the unsigned count stops at zero instead of wrapping.
  if (tone.remaining == 0) return std::nullopt;
  tone.remaining -= 1;
  float sample = std::sin(tone.phase) * tone.amplitude;
  float rate = static_cast<float>(tone.sample_rate);
  tone.phase += (tone.frequency * TAU) / rate;
  tone.frequency += tone.slide / rate;
  tone.amplitude *= tone.decay;
  return sample;
}

std::optional<float> next_sample(Noise& noise) {
  // Same count handling as the tone; the sample is taken before the amplitude decays.
  if (noise.remaining == 0) return std::nullopt;
  noise.remaining -= 1;
  float sample = noise.amplitude * lcg_noise(noise.state);
  noise.amplitude *= noise.decay;
  return sample;
}

size_t fill(Tone& tone, float* out, size_t count) { return fill_samples(tone, out, count); }

size_t fill(Noise& noise, float* out, size_t count) { return fill_samples(noise, out, count); }

std::string seek_error(const Tone&) { return "seeking is not supported by source: corvale::waveform::Tone"; }
std::string seek_error(const Noise&) { return "seeking is not supported by source: corvale::waveform::Noise"; }

}  // namespace corvale::waveform
