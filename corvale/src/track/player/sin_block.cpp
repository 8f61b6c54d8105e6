// sin x of a block of floats, four at a time, by the same double-precision steps as the C library's sinf (glibc's
// polynomial algorithm), so with the same bits as std::sin on each value.
#include "corvale/src/track/player/sin_block.h"

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <initializer_list>

#if defined(__x86_64__)
#include <immintrin.h>
#endif

#include "corvale/src/track/player/lanes.h"
#include "corvale/src/track/player/library_bits.h"

// The lane path rounds every step on its own, as the library's build for machines without FMA does: no
// multiply-add may be fused (GCC builds this package with -ffp-contract=off; clang needs telling). The AVX2 path
// fuses, by hand, exactly the multiply-adds the library's FMA build fuses.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace corvale {
namespace {

// The steps, for |x| < 120. n = x·2/π rounded (by way of HPI_INV, 2/π·2^24, truncated to an integer and
// rounded at bit 24), r = x − n·π/2, and sin x is ±sin r (n even) or ±cos r (n odd), the sign minus when n & 2.
// For |x| < 0.75 (below the bits 0x3f400000) n is taken as 0 and r as x. The polynomials, in r² = r·r:
//   sin r = (r + r³·S1) + (S2 + r²·S3)·r⁵, with r³ = r·r² and r⁵ = r³·r²;
//   cos r = (C0 + r²·C1 + r⁴·C2) + (C3 + r²·C4)·r⁶, with r⁴ = r²·r² and r⁶ = r⁴·r², summed as
//   ((C0 + r²·C1) + r⁴·C2) + (C3 + r²·C4)·r⁶.
// A minus sign taken out of every step changes no rounding, so ±sin r and ±cos r are the library's sign-table
// steps exactly. The coefficients are the library's.
constexpr double HPI_INV = 0x1.45f306dc9c883p+23, HPI = 0x1.921fb54442d18p+0;
constexpr double C0 = 1.0, C1 = -0x1.ffffffd0c621cp-2, C2 = 0x1.55553e1068f19p-5, C3 = -0x1.6c087e89a359dp-10,
                 C4 = 0x1.99343027bf8c3p-16;
constexpr double S1 = -0x1.555545995a603p-3, S2 = 0x1.1107605230bc4p-7, S3 = -0x1.994eb3774cf24p-13;

// The top twelve bits of |x| (sign left out) bound the paths: below SMALL_FROM the argument is not reduced, from
// OUTSIDE_FROM on (120 and more, infinities, NaN) and below TINY_FROM (under 2^-12, where sin x is x) the
// library takes paths of its own.
constexpr int32_t TINY_FROM = 0x398, SMALL_FROM = 0x3f4, OUTSIDE_FROM = 0x42f;

float library_sin(float x) { return std::sin(x); }

void sin_library(const float* in, float* out, size_t count) { by_library(library_sin, in, out, count); }

// The steps on four values in plain vector lanes, every operation rounded on its own.
void sin_lanes(const float* in, float* out, size_t count) {
  size_t b = 0;
  for (; b + 4 <= count; b += 4) {
    Float4 x;
    std::memcpy(&x, in + b, sizeof x);
    const Int4 top = (std::bit_cast<Int4>(x) >> 20) & 0x7ff;
    const Int4 outside = (top >= OUTSIDE_FROM) | (top < TINY_FROM);
    const Long4 small = __builtin_convertvector(top < SMALL_FROM, Long4);
    const Double4 xd = __builtin_convertvector(x, Double4);
    const Double4 q = xd * HPI_INV;
    // Outside lanes may hold anything; their quotient is kept in range before it becomes an integer.
    const Double4 bounded = (Double4)((Long4)q & ~__builtin_convertvector(outside, Long4));
    Int4 n = (__builtin_convertvector(bounded, Int4) + 0x800000) >> 24;
    n = n & ~__builtin_convertvector(small, Int4);
    const Double4 nd = __builtin_convertvector(n, Double4);
    const Double4 reduced = xd - nd * HPI;
    const Double4 r = (Double4)(((Long4)reduced & ~small) | ((Long4)xd & small));
    const Double4 r2 = r * r;
    const Double4 r3 = r * r2;
    const Double4 sin_tail = S2 + r2 * S3;
    const Double4 r5 = r3 * r2;
    const Double4 sin_head = r + r3 * S1;
    const Double4 sin_r = sin_head + r5 * sin_tail;
    const Double4 r4 = r2 * r2;
    const Double4 cos_tail = C3 + r2 * C4;
    const Double4 cos_low = C0 + r2 * C1;
    const Double4 r6 = r4 * r2;
    const Double4 cos_head = cos_low + r4 * C2;
    const Double4 cos_r = cos_head + r6 * cos_tail;
    const Long4 odd = __builtin_convertvector((n & 1) != 0, Long4);
    const Long4 negative = __builtin_convertvector((n & 2) != 0, Long4);
    const Double4 chosen = (Double4)(((Long4)cos_r & odd) | ((Long4)sin_r & ~odd));
    const Float4 result =
        std::bit_cast<Float4>(std::bit_cast<Int4>(__builtin_convertvector(chosen, Float4)) ^
                              (__builtin_convertvector(negative, Int4) & static_cast<int32_t>(0x80000000u)));
    const float lanes[4] = {x[0], x[1], x[2], x[3]};
    std::memcpy(out + b, &result, sizeof result);
    const int mask = (outside[0] & 1) | (outside[1] & 2) | (outside[2] & 4) | (outside[3] & 8);
    if (mask) patch_lanes(library_sin, mask, lanes, out + b);
  }
  sin_library(in + b, out + b, count - b);
}

#if defined(__x86_64__)
// The steps on four values in AVX2 registers, with the library's fused multiply-adds: r = x − n·π/2 in one
// rounding, and in the polynomials S2 + r²·S3, r + r³·S1, the last sum of each, C0 + r²·C1, C3 + r²·C4 and the
// sum with r⁴·C2.
[[gnu::target("avx2,fma")]] void sin_avx2(const float* in, float* out, size_t count) {
  const __m256d hpi_inv = _mm256_set1_pd(HPI_INV), hpi = _mm256_set1_pd(HPI);
  const __m256d c0 = _mm256_set1_pd(C0), c1 = _mm256_set1_pd(C1), c2 = _mm256_set1_pd(C2), c3 = _mm256_set1_pd(C3),
                c4 = _mm256_set1_pd(C4), s1 = _mm256_set1_pd(S1), s2 = _mm256_set1_pd(S2), s3 = _mm256_set1_pd(S3);
  const __m128i top_mask = _mm_set1_epi32(0x7ff), last_tiny = _mm_set1_epi32(TINY_FROM - 1),
                last_small = _mm_set1_epi32(SMALL_FROM - 1), last_inside = _mm_set1_epi32(OUTSIDE_FROM - 1),
                half_step = _mm_set1_epi32(0x800000), one = _mm_set1_epi32(1), two = _mm_set1_epi32(2),
                sign = _mm_set1_epi32(static_cast<int32_t>(0x80000000u));
  size_t b = 0;
  for (; b + 4 <= count; b += 4) {
    const __m128 x = _mm_loadu_ps(in + b);
    const __m128i top = _mm_and_si128(_mm_srli_epi32(_mm_castps_si128(x), 20), top_mask);
    const __m128i outside =
        _mm_or_si128(_mm_cmpgt_epi32(top, last_inside), _mm_cmpgt_epi32(_mm_add_epi32(last_tiny, one), top));
    const __m128i small = _mm_cmpgt_epi32(_mm_add_epi32(last_small, one), top);
    const __m256d xd = _mm256_cvtps_pd(x);
    // Outside lanes may hold anything; their quotient is zeroed before it becomes an integer.
    const __m256d q = _mm256_andnot_pd(_mm256_castsi256_pd(_mm256_cvtepi32_epi64(outside)), _mm256_mul_pd(xd, hpi_inv));
    __m128i n = _mm_srai_epi32(_mm_add_epi32(_mm256_cvttpd_epi32(q), half_step), 24);
    n = _mm_andnot_si128(small, n);
    const __m256d small_lanes = _mm256_castsi256_pd(_mm256_cvtepi32_epi64(small));
    const __m256d reduced = _mm256_fnmadd_pd(_mm256_cvtepi32_pd(n), hpi, xd);
    const __m256d r = _mm256_blendv_pd(reduced, xd, small_lanes);
    const __m256d r2 = _mm256_mul_pd(r, r);
    const __m256d r3 = _mm256_mul_pd(r2, r);
    const __m256d sin_tail = _mm256_fmadd_pd(r2, s3, s2);
    const __m256d r5 = _mm256_mul_pd(r3, r2);
    const __m256d sin_head = _mm256_fmadd_pd(r3, s1, r);
    const __m256d sin_r = _mm256_fmadd_pd(sin_tail, r5, sin_head);
    const __m256d r4 = _mm256_mul_pd(r2, r2);
    const __m256d cos_low = _mm256_fmadd_pd(r2, c1, c0);
    const __m256d cos_tail = _mm256_fmadd_pd(r2, c4, c3);
    const __m256d r6 = _mm256_mul_pd(r4, r2);
    const __m256d cos_head = _mm256_fmadd_pd(r4, c2, cos_low);
    const __m256d cos_r = _mm256_fmadd_pd(cos_tail, r6, cos_head);
    const __m128i odd = _mm_cmpeq_epi32(_mm_and_si128(n, one), one);
    const __m256d chosen = _mm256_blendv_pd(sin_r, cos_r, _mm256_castsi256_pd(_mm256_cvtepi32_epi64(odd)));
    const __m128i negative = _mm_cmpeq_epi32(_mm_and_si128(n, two), two);
    const __m128 result = _mm_xor_ps(_mm256_cvtpd_ps(chosen), _mm_castsi128_ps(_mm_and_si128(negative, sign)));
    float lanes[4];
    _mm_storeu_ps(lanes, x);
    _mm_storeu_ps(out + b, result);
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(outside));
    if (mask) patch_lanes(library_sin, mask, lanes, out + b);
  }
  sin_library(in + b, out + b, count - b);
}
#endif

bool machine_has(SinPath path) {
#if defined(__x86_64__)
  if (path == SinPath::Avx2Fma) return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
#endif
  return path != SinPath::Avx2Fma;
}

// Values that tell the library's steps apart from other ways of computing sin x, of either sign: a library that
// computes it any other way, or with its multiply-adds fused otherwise, gives some of them otherwise.
// clang-format off
constexpr float TELLING[] = {
    // With and without fused multiply-adds the steps part on these (and on no other float below 120).
    0x1.ab6152p+5f, 0x1.46b80ep+6f, 0x1.46ba88p+6f, 0x1.52e6cp+6f, 0x1.9eb0a8p+6f, 0x1.d0f4aap+6f,
    -0x1.ab6152p+5f, -0x1.46b80ep+6f, -0x1.46ba88p+6f, -0x1.52e6cp+6f, -0x1.9eb0a8p+6f, -0x1.d0f4aap+6f,
    // Where both give a float other than the nearest, one in each binade from 2^-6 to 64.
    0x1.414024p-6f, 0x1.82048cp-5f, 0x1.27267cp-4f, 0x1.1cc232p-3f, 0x1.08f116p-2f, 0x1.00f778p-1f, 0x1.cf97eap+0f,
    0x1.2e28a2p+1f, 0x1.67314ap+2f, 0x1.17334p+3f, 0x1.00b99ap+4f, 0x1.48fbe4p+5f, 0x1.206234p+6f,
    -0x1.414024p-6f, -0x1.82048cp-5f, -0x1.27267cp-4f, -0x1.1cc232p-3f, -0x1.08f116p-2f, -0x1.00f778p-1f,
    -0x1.cf97eap+0f, -0x1.2e28a2p+1f, -0x1.67314ap+2f, -0x1.17334p+3f, -0x1.00b99ap+4f, -0x1.48fbe4p+5f,
    -0x1.206234p+6f,
};
// clang-format on

// The function of each path, std::sin's where this machine lacks the path.
BlockFunction path_function(SinPath path) {
  if (!machine_has(path)) return sin_library;
  switch (path) {
#if defined(__x86_64__)
    case SinPath::Avx2Fma: return sin_avx2;
#endif
    case SinPath::Lanes: return sin_lanes;
    default: return sin_library;
  }
}

// The first path that gives std::sin's bits on the telling values, on a spread of values across the range and on
// the edges of the steps.
SinPath choose_path() {
  constexpr float EDGES[] = {0.0f,           -0.0f,           0x1p-12f, 0x1.fffffep-13f, 0.75f, 0x1.7ffffep-1f,
                             0x1.dffffep+6f, -0x1.dffffep+6f, 120.0f,   -120.0f,         1e30f, NAN};
  for (SinPath path : {SinPath::Avx2Fma, SinPath::Lanes}) {
    if (machine_has(path) && gives_library_bits(path_function(path), library_sin, TELLING, EDGES,
                                                static_cast<uint32_t>(OUTSIDE_FROM) << 20)) {
      return path;
    }
  }
  return SinPath::Library;
}

}  // namespace

void sin_block_by(SinPath path, const float* in, float* out, size_t count) { path_function(path)(in, out, count); }

SinPath sin_block_path() {
  static const SinPath path = choose_path();
  return path;
}

void sin_block(const float* in, float* out, size_t count) { sin_block_by(sin_block_path(), in, out, count); }

}  // namespace corvale
