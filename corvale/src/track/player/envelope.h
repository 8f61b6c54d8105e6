// Note envelopes: the attack, decay and release levels of a note's frames, their easing curves, and the levels
// of a volume curve, made a block of frames at a time.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "corvale/src/track/song/track.h"

namespace corvale {

// Frames a note makes at a time.
inline constexpr size_t VOICE_BLOCK = 256;

// ease for the envelope, g in 0..1: the same curves as ease within a few units in the last place of a float
// (well below anything audible), without a libm call per frame and several frames at a time. Written through
// sin(πg/2) and sin(πg/4): 1 - cos(πg) = 2 sin²(πg/2) and 1 - cos(πg/2) = 2 sin²(πg/4).
// Built twice, for AVX2 (four doubles an instruction) and for any x86-64; the same operations either way.
void envelope_ease(Easing easing, float* g, size_t count);

// Frame counts below 2^53 are exact in double, so a float made from the double is the float made directly.
inline float frames_to_float(uint64_t n) { return static_cast<float>(static_cast<double>(n)); }

// out[b] = float(first + b) / divisor, b < count, for frame numbers below 2^52. Below 2^31 the numbers go
// through 32-bit integers, whose conversion runs several at a time and rounds to the same float.
[[gnu::always_inline]] inline void frame_ratios(uint64_t first, size_t count, float divisor, float* out) {
  if (first + count < (uint64_t{1} << 31)) {
    const int32_t base = static_cast<int32_t>(first);
    for (size_t b = 0; b < count; ++b) out[b] = static_cast<float>(base + static_cast<int32_t>(b)) / divisor;
  } else {
    for (size_t b = 0; b < count; ++b) out[b] = frames_to_float(first + b) / divisor;
  }
}

struct EnvelopeLevels;

// A note's envelope: its stages in frames, their easings and the sustain level.
struct Envelope {
  uint64_t attack = 0, decay = 0, release = 0, length = 0;
  Easing attack_easing, decay_easing, release_easing;
  float sustain = 1;
  // The stages' levels made before for these stages and easings (see make_envelope_levels), or none: fill then
  // takes them from there instead of easing every frame anew.
  const EnvelopeLevels* levels = nullptr;

  // The attack level a, the decay level d and the release level r of frame n, each 1 outside its stage,
  // give min(a, d · r) · sustain. A stage's level is its easing at g: the fraction of the attack made, or
  // of the decay or release still to go (the decay ends at the note's end).
  // One frame of any number, by the same steps in 64-bit frame counts.
  float at_any(uint64_t n) const;
  // out[b] = at(n0 + b) for b < count <= VOICE_BLOCK; every frame number involved must be below 2^52.
  void fill(uint64_t n0, size_t count, float* out) const;
};

// The eased levels of an envelope's stages frame by frame, which every note of one sound shares: attack[n] for
// the attack's frames n, decay[j] and release[j] for j = 0 to the stage's frames, j counted as Envelope::at counts
// it (the decay's frames from its start, n + decay - length; the release's from the note's end); past a stage's
// end its level stays its last.
struct EnvelopeLevels {
  std::vector<float> attack, decay, release;
};
// The levels of `env`'s stages, each frame's value made as Envelope::fill makes it; every stage below 2^31 frames.
EnvelopeLevels make_envelope_levels(const Envelope& env);

// curve_value_at(points, u[b]) into out[b], for at least two points and u not decreasing, with the envelope's
// easing (so within a few units in the last place): each run of frames within one stretch is eased together.
void volume_levels(const std::vector<CurvePoint>& points, const float* u, float* out, size_t count);

}  // namespace corvale
