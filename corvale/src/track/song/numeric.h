// Number helpers for track data: saturating float-to-integer conversion, IEEE total order, saturating sums.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <limits>
#include <type_traits>

namespace corvale {

// Single-precision 2π, the constant every oscillator and phase step uses.
inline constexpr float TAU = 6.2831855f;
inline constexpr uint32_t SAMPLE_RATE = 44100;

// The white-noise generator of the noise sources: a 32-bit linear congruential step (modulo 2^32 by unsigned
// wrap-around), its upper 16 bits mapped to [-1, 1).
inline float lcg_noise(uint32_t& state) {
  state = state * 1103515245u + 12345u;
  return static_cast<float>(state >> 16) * 0x1p-15f - 1.0f;
}

// Track numbers may be inf, nan or huge; a plain cast of those to an integer is undefined behaviour.
// Every float-to-integer conversion in the package goes through here: NaN gives 0, values beyond
// the range give its nearest end, everything else truncates toward zero.
template <class Int, class Float>
[[gnu::always_inline]] inline Int saturating_cast(Float x) {
  static_assert(std::is_integral_v<Int> && std::is_floating_point_v<Float>);
  if (x != x) return 0;
  // Both ends as Float: the minimum is 0 or a power of two (exact); the maximum is either exact or
  // rounds up to the next power of two, so ">=" catches everything beyond the range.
  constexpr Float lo = static_cast<Float>(std::numeric_limits<Int>::min());
  constexpr Float hi = static_cast<Float>(std::numeric_limits<Int>::max());
  if (x <= lo) return std::numeric_limits<Int>::min();
  if (x >= hi) return std::numeric_limits<Int>::max();
  return static_cast<Int>(x);
}

// seconds × 44,100 as an f32 product, truncated to a frame count (negative and NaN give 0).
inline uint64_t seconds_to_frames(float seconds) {
  return saturating_cast<uint64_t>(seconds * static_cast<float>(SAMPLE_RATE));
}

inline uint64_t saturating_add(uint64_t a, uint64_t b) {
  const uint64_t s = a + b;
  return s < a ? std::numeric_limits<uint64_t>::max() : s;
}

// IEEE 754 totalOrder key: -nan < -inf < ... < -0 < +0 < ... < +inf < +nan.
inline int32_t total_order_key(float x) {
  const int32_t bits = std::bit_cast<int32_t>(x);
  return bits ^ static_cast<int32_t>(static_cast<uint32_t>(bits >> 31) >> 1);
}

inline bool total_order_less(float a, float b) { return total_order_key(a) < total_order_key(b); }

}  // namespace corvale
