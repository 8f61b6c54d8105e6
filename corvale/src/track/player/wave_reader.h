// Wave-table readers: a table read by linear interpolation at a phase in radians, one phase or a block of
// phases at a time (four or eight side by side), always to the same bits.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "corvale/src/track/song/numeric.h"

namespace corvale {

inline constexpr size_t WAVE_TABLE_SIZE = 256;

// One period: 256 values, or none (a custom wave without points, which reads as silence).
using WaveTable = std::vector<float>;

// A wave table laid out for fast reading: each entry's value and the step to the next entry (from the last
// entry back to the first), side by side, so that one read is one 8-byte load. Reads give exactly what
// read_wave_table gives on the table it was made from.
struct WaveReader {
  std::vector<float> pairs;  // value, step; empty for an empty table
};
WaveReader make_wave_reader(const WaveTable& table);

// fmod(x, 2π) for f32, bit for bit what std::fmod gives, but cheap for the phases notes reach.
[[gnu::always_inline]] inline float fmod_tau(float x) {
  if (x >= 0.0f && x < TAU) return x;
  const float magnitude = std::fabs(x);
  if (!(magnitude < 0x1p24f)) return std::fmod(x, TAU);
  // Below 2^24 the quotient has at most 22 bits, so k·2π and the difference are exact in double;
  // the estimate of k may be one off, which the two corrections repair.
  constexpr double y = static_cast<double>(TAU);
  constexpr double inverse = 1.0 / y;
  const double m = static_cast<double>(magnitude);
  const double k = static_cast<double>(saturating_cast<int64_t>(m * inverse));
  double r = m - k * y;
  if (r < 0) {
    r += y;
  } else if (r >= y) {
    r -= y;
  }
  const float result = static_cast<float>(r);
  return x < 0 ? -result : result;
}

// Linear interpolation of a table at a phase in radians.
[[gnu::always_inline]] inline float read_wave_table(const WaveTable& table, float phase) {
  if (table.empty()) return 0.0f;
  float p = fmod_tau(phase);
  if (p < 0) p += TAU;
  const size_t n = table.size();
  const float pos = p / TAU * static_cast<float>(n);
  // A signed 32-bit index converts in one instruction; pos is at most n here unless the phase was NaN.
  const size_t i = std::min(static_cast<size_t>(std::max(saturating_cast<int32_t>(pos), 0)), n - 1);
  const size_t j = i + 1 == n ? 0 : i + 1;
  return table[i] + (table[j] - table[i]) * (pos - static_cast<float>(i));
}

// Block reads take eight phases at a time where the machine has AVX2 and FMA (the default there), else four; both
// give the same bits. Returns whether wide reads are now used (never without them). For tests and comparisons.
bool use_wide_wave_reads(bool wanted);
// out[b] = read_wave_table(table, multiplier * phases[b]) for b < count, bit for bit, several at a time.
void read_wave_block(const WaveReader& reader, float multiplier, const float* phases, float* out, size_t count);
// sums[b] += weight * read_wave_table(table, multiplier * phases[b]) for b < count, bit for bit.
void add_wave_block(const WaveReader& reader, float multiplier, float weight, const float* phases, float* sums,
                    size_t count);

}  // namespace corvale
