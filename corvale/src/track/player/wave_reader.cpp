// Wave-table readers: linear interpolation of a table at a phase, one phase at a time or a block of phases four
// or eight side by side, each way to the same bits.
#include "corvale/src/track/player/wave_reader.h"

#include <atomic>
#include <bit>
#include <cstring>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "corvale/src/track/player/lanes.h"

namespace corvale {

WaveReader make_wave_reader(const WaveTable& table) {
  WaveReader reader;
  const size_t n = table.size();
  reader.pairs.resize(2 * n);
  for (size_t i = 0; i < n; ++i) {
    const size_t j = i + 1 == n ? 0 : i + 1;
    reader.pairs[2 * i] = table[i];
    reader.pairs[2 * i + 1] = table[j] - table[i];
  }
  return reader;
}

namespace {

// read_wave_table on a reader, with the same operations (the step was subtracted when the reader was made).
float read_wave(const WaveReader& reader, float phase) {
  if (reader.pairs.empty()) return 0.0f;
  float p = fmod_tau(phase);
  if (p < 0) p += TAU;
  const size_t n = reader.pairs.size() / 2;
  const float pos = p / TAU * static_cast<float>(n);
  const size_t i = std::min(static_cast<size_t>(std::max(saturating_cast<int32_t>(pos), 0)), n - 1);
  return reader.pairs[2 * i] + reader.pairs[2 * i + 1] * (pos - static_cast<float>(i));
}

// read_wave at four phases. False when a phase is NaN or at least 2^24 in magnitude (read_wave handles those).
[[gnu::always_inline]] inline bool read_four(const float* pairs, float n, Float4 x, Float4& out) {
  const Int4 bits = std::bit_cast<Int4>(x);
  const Float4 magnitude = std::bit_cast<Float4>(bits & 0x7fffffff);
  const Int4 in_range = magnitude < 0x1p24f;
  if (!(in_range[0] & in_range[1] & in_range[2] & in_range[3])) return false;
  // fmod_tau's exact remainder. Below 2^24 the quotient is below 2^22, so k fits 32 bits and k·2π and the
  // difference are exact in double. The quotient is nudged up by 2^-40 (far more than its rounding error of
  // about 2^-52), so k is never too small and at most one too large: the difference lies in (-2π, 2π) and,
  // being a multiple of x's last place (2^-21 from 4 up; x itself below), it and its one correction are
  // exact in float.
  constexpr double y = static_cast<double>(TAU);
  constexpr double nudged_inverse = 1.0 / y * (1.0 + 0x1p-40);
  const Double4 m = __builtin_convertvector(magnitude, Double4);
  const Double4 k = __builtin_convertvector(__builtin_convertvector(m * nudged_inverse, Int4), Double4);
  Float4 r = __builtin_convertvector(m - k * y, Float4);
  r = r < 0.0f ? r + TAU : r;
  // x's sign on the remainder: -r below zero, and -0 kept as fmod_tau's shortcut keeps it.
  Float4 p = std::bit_cast<Float4>(std::bit_cast<Int4>(r) | (bits & static_cast<int32_t>(0x80000000u)));
  if (bits[0] < 0 || bits[1] < 0 || bits[2] < 0 || bits[3] < 0) p = p < 0.0f ? p + TAU : p;
  const Float4 pos = p / TAU * n;
  // pos is in 0..n (or -0); the last entry serves up to n itself, as in read_wave_table.
  const Float4 last = pos < n - 1.0f ? pos : n - 1.0f;
  const Int4 i = __builtin_convertvector(last, Int4);
  float a[4], step[4];
  for (int lane = 0; lane < 4; ++lane) {
    std::memcpy(&a[lane], pairs + 2 * i[lane], sizeof(float));
    std::memcpy(&step[lane], pairs + 2 * i[lane] + 1, sizeof(float));
  }
  Float4 av, sv;
  std::memcpy(&av, a, sizeof av);
  std::memcpy(&sv, step, sizeof sv);
  out = av + sv * (pos - __builtin_convertvector(i, Float4));
  return true;
}

#if defined(__x86_64__)
using Float8 = float __attribute__((vector_size(32)));
using Int8 = int32_t __attribute__((vector_size(32)));

// read_four on eight lanes with AVX2 and FMA, which most x86-64 machines have, up to the table entry: each
// lane's entry and its position past it. False as read_four.
// The remainder is the same exact one as read_four's, found in float. The quotient's estimate k is never too
// small: 1/2π in float falls short by a factor of 1 - 1.3e-8, less than half the spacing of the floats just below
// any whole number (2^-25 of it), so x · (1/2π) rounds to at least every whole number the true quotient reaches;
// and it is at most one too large (the quotient is below 2^22). So x - k·2π lies in [-2π, 2π), where it is a
// multiple of x's last place (2^-21 from 4 up; below 4, k is 0 and it is x): the fused multiply-add takes it
// exactly, and the one correction is read_four's. Everything after it is read_four's own operations on the same
// values, so the same results.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline bool place_eight(float n, Float8 x, Int8& index,
                                                                       Float8& fraction) {
  // Vector casts rather than std::bit_cast, whose 32-byte values would cross a function built without AVX.
  const Int8 bits = (Int8)x;
  const Float8 magnitude = (Float8)(bits & 0x7fffffff);
  const Int8 in_range = magnitude < 0x1p24f;
  if (_mm256_movemask_ps((__m256)in_range) != 0xff) return false;
  const __m256 y = _mm256_set1_ps(TAU);
  const __m256 m = (__m256)magnitude;
  const __m256 k =
      _mm256_round_ps(_mm256_mul_ps(m, _mm256_set1_ps(1.0f / TAU)), _MM_FROUND_TO_ZERO | _MM_FROUND_NO_EXC);
  Float8 r = (Float8)_mm256_fnmadd_ps(k, y, m);
  r = r < 0.0f ? r + TAU : r;
  Float8 p = (Float8)((Int8)r | (bits & static_cast<int32_t>(0x80000000u)));
  if (_mm256_movemask_ps((__m256)x) != 0) p = p < 0.0f ? p + TAU : p;
  const Float8 pos = p / TAU * n;
  const Float8 last = pos < n - 1.0f ? pos : n - 1.0f;
  index = __builtin_convertvector(last, Int8);
  fraction = pos - __builtin_convertvector(index, Float8);
  return true;
}

// The table's (value, step) pairs of eight entries, by plain 64-bit loads (gathers are slower than the loads on
// many machines), as the eight values and the eight steps in order: lanes 0, 1, 4, 5 and 2, 3, 6, 7 are loaded
// side by side, so that the even and the odd floats of the two halves are the values and the steps.
[[gnu::target("avx2,fma"), gnu::always_inline]] inline void fetch_eight(const float* pairs, const uint32_t* index,
                                                                   Float8& values, Float8& steps) {
  const double* base = reinterpret_cast<const double*>(pairs);
  const __m128d p01 = _mm_loadh_pd(_mm_load_sd(base + index[0]), base + index[1]);
  const __m128d p23 = _mm_loadh_pd(_mm_load_sd(base + index[2]), base + index[3]);
  const __m128d p45 = _mm_loadh_pd(_mm_load_sd(base + index[4]), base + index[5]);
  const __m128d p67 = _mm_loadh_pd(_mm_load_sd(base + index[6]), base + index[7]);
  const __m256 g0 = _mm256_castpd_ps(_mm256_insertf128_pd(_mm256_castpd128_pd256(p01), p45, 1));
  const __m256 g1 = _mm256_castpd_ps(_mm256_insertf128_pd(_mm256_castpd128_pd256(p23), p67, 1));
  values = (Float8)_mm256_shuffle_ps(g0, g1, 0x88);
  steps = (Float8)_mm256_shuffle_ps(g0, g1, 0xdd);
}
#endif

// The one loop behind the four-lane read_wave_block (Add false) and add_wave_block (Add true), a Lane of phases
// at a time by Read (read_four on Float4), the rest and the phases it refuses one by one.
template <class Lane, bool Add, class Read>
[[gnu::always_inline]] inline void wave_block_by(Read read, const WaveReader& reader, float multiplier, float weight,
                                                 const float* phases, float* out, size_t count) {
  constexpr size_t Lanes = sizeof(Lane) / sizeof(float);
  auto put = [&](size_t b, float v) {
    if constexpr (Add) {
      out[b] += weight * v;
    } else {
      out[b] = v;
    }
  };
  size_t b = 0;
  const size_t n = reader.pairs.size() / 2;
  if (n > 0 && n <= (size_t{1} << 24)) {
    const float nf = static_cast<float>(n);
    for (; b + Lanes <= count; b += Lanes) {
      Lane x, v;
      std::memcpy(&x, phases + b, sizeof x);
      x = multiplier * x;
      if (read(reader.pairs.data(), nf, x, v)) {
        if constexpr (Add) {
          Lane s;
          std::memcpy(&s, out + b, sizeof s);
          s += weight * v;
          std::memcpy(out + b, &s, sizeof s);
        } else {
          std::memcpy(out + b, &v, sizeof v);
        }
      } else {
        for (size_t k = b; k < b + Lanes; ++k) put(k, read_wave(reader, multiplier * phases[k]));
      }
    }
  }
  for (; b < count; ++b) put(b, read_wave(reader, multiplier * phases[b]));
}

template <bool Add>
void wave_block_sse(const WaveReader& reader, float multiplier, float weight, const float* phases, float* out,
                    size_t count) {
  wave_block_by<Float4, Add>([](const float* pairs, float n, Float4 x, Float4& v) { return read_four(pairs, n, x, v); },
                             reader, multiplier, weight, phases, out, count);
}

#if defined(__x86_64__)
// wave_block_by's work eight phases at a time with AVX2, in two passes over up to 256 phases: first every
// lane's table entry and position past it (kept in arrays), then the entries' reads, whose loads then take their
// addresses from memory rather than from vector lanes.
template <bool Add>
[[gnu::target("avx2,fma")]] void wave_block_avx2(const WaveReader& reader, float multiplier, float weight,
                                             const float* phases, float* out, size_t count) {
  constexpr size_t PIECE = 256;
  size_t b = 0;
  const size_t n = reader.pairs.size() / 2;
  if (n > 0 && n <= (size_t{1} << 24)) {
    const float nf = static_cast<float>(n);
    const float* pairs = reader.pairs.data();
    alignas(32) uint32_t index[PIECE];
    alignas(32) float fraction[PIECE];
    bool placed[PIECE / 8];
    while (b + 8 <= count) {
      const size_t lanes = std::min(PIECE, (count - b) & ~size_t{7});
      for (size_t c = 0; c < lanes; c += 8) {
        Float8 x;
        std::memcpy(&x, phases + b + c, sizeof x);
        x = multiplier * x;
        Int8 i;
        Float8 f;
        placed[c / 8] = place_eight(nf, x, i, f);
        if (placed[c / 8]) {
          std::memcpy(index + c, &i, sizeof i);
          std::memcpy(fraction + c, &f, sizeof f);
        }
      }
      for (size_t c = 0; c < lanes; c += 8) {
        float* const at = out + b + c;
        if (!placed[c / 8]) {
          // A NaN phase or one of 2^24 radians or more.
          for (size_t k = 0; k < 8; ++k) {
            const float v = read_wave(reader, multiplier * phases[b + c + k]);
            if constexpr (Add) {
              at[k] += weight * v;
            } else {
              at[k] = v;
            }
          }
          continue;
        }
        Float8 values, steps, f;
        fetch_eight(pairs, index + c, values, steps);
        std::memcpy(&f, fraction + c, sizeof f);
        const Float8 v = values + steps * f;
        if constexpr (Add) {
          Float8 s;
          std::memcpy(&s, at, sizeof s);
          s += weight * v;
          std::memcpy(at, &s, sizeof s);
        } else {
          std::memcpy(at, &v, sizeof v);
        }
      }
      b += lanes;
    }
  }
  for (; b < count; ++b) {
    const float v = read_wave(reader, multiplier * phases[b]);
    if constexpr (Add) {
      out[b] += weight * v;
    } else {
      out[b] = v;
    }
  }
}

#endif

bool machine_has_avx2() {
#if defined(__x86_64__)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#else
  return false;
#endif
}

std::atomic<bool> wide_reads{machine_has_avx2()};

template <bool Add>
void wave_block(const WaveReader& reader, float multiplier, float weight, const float* phases, float* out,
                size_t count) {
#if defined(__x86_64__)
  if (wide_reads.load(std::memory_order_relaxed)) {
    return wave_block_avx2<Add>(reader, multiplier, weight, phases, out, count);
  }
#endif
  wave_block_sse<Add>(reader, multiplier, weight, phases, out, count);
}

}  // namespace

bool use_wide_wave_reads(bool wanted) {
  const bool wide = wanted && machine_has_avx2();
  wide_reads.store(wide, std::memory_order_relaxed);
  return wide;
}

void read_wave_block(const WaveReader& reader, float multiplier, const float* phases, float* out, size_t count) {
  wave_block<false>(reader, multiplier, 1.0f, phases, out, count);
}

void add_wave_block(const WaveReader& reader, float multiplier, float weight, const float* phases, float* sums,
                    size_t count) {
  wave_block<true>(reader, multiplier, weight, phases, sums, count);
}

}  // namespace corvale
