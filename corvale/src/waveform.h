// Tone and Noise: the synthesized sound-effect sources, computed one sample at a time on the mixer's thread.
#pragma once
#include <cstdint>
#include <optional>
#include <string>

namespace corvale::waveform {

// A decaying sine burst whose pitch may slide.
struct Tone {
  uint64_t remaining = 0;        // samples still to produce
  float phase = 0.0f;            // radians, never wrapped
  float frequency = 0.0f;        // Hz, current
  float slide = 0.0f;            // Hz per second (negative: falling pitch)
  float amplitude = 0.0f;        // current amplitude
  float decay = 1.0f;            // amplitude factor applied after every sample
  uint32_t sample_rate = 44100;  // used for the phase and slide steps
};

// Decaying white noise from a linear congruential generator.
struct Noise {
  uint64_t remaining = 0;  // samples still to produce
  float amplitude = 0.0f;  // current amplitude
  float decay = 1.0f;      // amplitude factor applied after every sample
  uint32_t state = 12345;  // generator state
};

// The next sample, or nothing once the source has ended.
std::optional<float> next_sample(Tone& tone);
std::optional<float> next_sample(Noise& noise);

// Writes up to `count` samples; returns how many were written (fewer only when the source ended).
size_t fill(Tone& tone, float* out, size_t count);
size_t fill(Noise& noise, float* out, size_t count);

// Seeking is not supported: the error text names the source type.
std::string seek_error(const Tone&);
std::string seek_error(const Noise&);

}  // namespace corvale::waveform
