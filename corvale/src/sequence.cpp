// Sample generation of the Sequence sound-effect source.
#include "corvale/src/sequence.h"

#include <algorithm>
#include <cmath>

#include "corvale/src/fill_samples.h"
#include "corvale/src/track/song/numeric.h"

namespace corvale::sequence {

Sequence new_sequence(const std::vector<Step>& steps) {
  Sequence sequence;
  sequence.steps = steps;
  return sequence;
}

// The product is formed in float before the cast, so long durations at 44,100 Hz lose whole
// samples to rounding.
uint32_t step_samples(float duration, uint32_t sample_rate) {
  return saturating_cast<uint32_t>(duration * static_cast<float>(sample_rate));
}

std::optional<double> total_duration(const Sequence& sequence) {
  uint32_t total = 0;
  for (const Step& step : sequence.steps) total += step_samples(step.second, sequence.sample_rate);
  if (sequence.sample_rate == 0) return 0.0;
  return static_cast<double>(total) / static_cast<double>(sequence.sample_rate);
}

// Steps are played in order: sample_index counts within the current step, and step_index moves on
// once that count reaches the step's length. With a sample_rate of 0 every step is 0 samples long,
// so the first call already returns nothing.
std::optional<float> next_sample(Sequence& sequence) {
  for (;;) {
    if (sequence.step_index >= sequence.steps.size()) return std::nullopt;
    const Step& step = sequence.steps[sequence.step_index];
    uint32_t n = step_samples(step.second, sequence.sample_rate);
    uint32_t k = sequence.sample_index;
    if (k >= n) {
      // A step of 0 samples is skipped here too.
      sequence.step_index += 1;
      sequence.sample_index = 0;
      continue;
    }
    float t = static_cast<float>(k) / static_cast<float>(sequence.sample_rate);
    float s = std::sin((step.first * TAU) * t);
    // Attack is a quarter of the step, at most 200 samples; release is the last third, at least 1
    // sample. For n = 4410: ramp up over samples 0 to 199, full level through sample 2940, then
    // (4410 - k) / 1470 down to the end.
    uint32_t attack = std::min<uint32_t>(n / 4, 200);
    uint32_t release = std::max<uint32_t>(n / 3, 1);
    float e;
    if (k < attack) {
      e = static_cast<float>(k) / static_cast<float>(attack);
    } else if (k <= n - release) {
      e = 1.0f;
    } else {
      e = static_cast<float>(n - k) / static_cast<float>(release);
    }
    sequence.sample_index = k + 1;
    return s * e * sequence.volume;
  }
}

// fill_samples finds next_sample for Sequence by argument lookup in this namespace.
size_t fill(Sequence& sequence, float* out, size_t count) { return fill_samples(sequence, out, count); }

std::string seek_error(const Sequence&) { return "seeking is not supported by source: corvale::sequence::Sequence"; }

}  // namespace corvale::sequence
