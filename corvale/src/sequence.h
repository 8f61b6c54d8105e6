// Sequence: a sound-effect source of sine steps played one after another, each with its own short envelope.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace corvale::sequence {

// One step: (frequency in Hz, duration in seconds).
using Step = std::pair<float, float>;

struct Sequence {
  std::vector<Step> steps;
  uint64_t step_index = 0;    // step being played
  uint32_t sample_index = 0;  // samples already produced in the current step
  uint32_t sample_rate = 44100;
  float volume = 0.25f;  // output gain
};

// A copy of `steps` at the start, 44,100 Hz, volume 0.25 (every game use sets its own volume afterwards).
Sequence new_sequence(const std::vector<Step>& steps);

// trunc(duration x sample_rate) computed in single precision, saturating: negative or NaN gives 0,
// anything from 2^32 up gives 4294967295.
uint32_t step_samples(float duration, uint32_t sample_rate);

// (The sum of the steps' sample counts, a wrapping 32-bit count) / sample_rate, in seconds.
std::optional<double> total_duration(const Sequence& sequence);

// The next sample, or nothing once every step has played.
std::optional<float> next_sample(Sequence& sequence);

// Writes up to `count` samples; returns how many were written (fewer only when the sequence ended).
size_t fill(Sequence& sequence, float* out, size_t count);

// Seeking is not supported: the error text names the source type.
std::string seek_error(const Sequence&);

}  // namespace corvale::sequence
