// 2^x of a block of floats, four or eight at a time, by the same double-precision steps as the C library's exp2f (the
// table-driven algorithm of glibc and musl), so with the same bits as std::exp2 on each value.
#include "corvale/src/track/player/exp2_block.h"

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

// Every step is one IEEE operation rounded on its own, as in the library's portable build: no multiply-add may be
// fused (GCC builds this package with -ffp-contract=off; clang needs telling). The library's build for machines
// with FMA fuses three of them; on every float below 128 in magnitude it gives the same floats all the same, as
// the tests show against both builds.
#if defined(__clang__)
#pragma clang fp contract(off)
#endif

namespace corvale {
namespace {

// The steps. x = k/32 + r with k whole and |r| <= 1/64: k/32 is x rounded to a multiple of 1/32 by adding and
// taking away SHIFT (whose double has 1/32 as its last place), r = x - k/32 (exact). 2^(k/32) is the double
// nearest 2^(i/32), i = k mod 32, with k div 32 added to its exponent: the entries below are the bits of those
// doubles less i << 47, so adding k << 47 (which carries k's low five bits into bits 47..51 and the rest into the
// exponent, and shifts SHIFT's own bits out) gives the bits of 2^(k/32). 2^r is the cubic
// 1 + C2·r + (C1 + C0·r)·r², evaluated as (C0·r + C1)·(r·r) + (C2·r + 1), and 2^x = 2^(k/32) · 2^r, rounded once
// to float at the end. The coefficients are the library's (a fit of 2^r on [-1/64, 1/64]).
constexpr uint64_t POWERS[32] = {
    0x3ff0000000000000, 0x3fefd9b0d3158574, 0x3fefb5586cf9890f, 0x3fef9301d0125b51, 0x3fef72b83c7d517b,
    0x3fef54873168b9aa, 0x3fef387a6e756238, 0x3fef1e9df51fdee1, 0x3fef06fe0a31b715, 0x3feef1a7373aa9cb,
    0x3feedea64c123422, 0x3feece086061892d, 0x3feebfdad5362a27, 0x3feeb42b569d4f82, 0x3feeab07dd485429,
    0x3feea47eb03a5585, 0x3feea09e667f3bcd, 0x3fee9f75e8ec5f74, 0x3feea11473eb0187, 0x3feea589994cce13,
    0x3feeace5422aa0db, 0x3feeb737b0cdc5e5, 0x3feec49182a3f090, 0x3feed503b23e255d, 0x3feee89f995ad3ad,
    0x3feeff76f2fb5e47, 0x3fef199bdd85529c, 0x3fef3720dcef9069, 0x3fef5818dcfba487, 0x3fef7c97337b9b5f,
    0x3fefa4afa2a490da, 0x3fefd0765b6e4540,
};
constexpr double SHIFT = 0x1.8p52 / 32;
constexpr double C0 = 0x1.c6af84b912394p-5, C1 = 0x1.ebfce50fac4f3p-3, C2 = 0x1.62e42ff0c52d6p-1;

// The steps hold for |x| < 128; from there on (and for NaN) the library takes paths of its own.
constexpr int32_t FIRST_OUTSIDE = 0x43000000;  // the bits of 128

float library_exp2(float x) { return std::exp2(x); }

void exp2_library(const float* in, float* out, size_t count) { by_library(library_exp2, in, out, count); }

// The steps on four values in plain vector lanes.
void exp2_lanes(const float* in, float* out, size_t count) {
  size_t b = 0;
  for (; b + 4 <= count; b += 4) {
    Float4 x;
    std::memcpy(&x, in + b, sizeof x);
    const Int4 outside = (std::bit_cast<Int4>(x) & 0x7fffffff) >= FIRST_OUTSIDE;
    const Double4 xd = __builtin_convertvector(x, Double4);
    Double4 kd = xd + SHIFT;
    const Long4 ki = (Long4)kd;
    kd = kd - SHIFT;
    const Double4 r = xd - kd;
    Long4 t = {static_cast<int64_t>(POWERS[ki[0] & 31]), static_cast<int64_t>(POWERS[ki[1] & 31]),
               static_cast<int64_t>(POWERS[ki[2] & 31]), static_cast<int64_t>(POWERS[ki[3] & 31])};
    t += ki << 47;
    const Double4 s = (Double4)t;
    const Double4 z = C0 * r + C1;
    const Double4 r2 = r * r;
    Double4 y = C2 * r + 1.0;
    y = z * r2 + y;
    y = y * s;
    const Float4 result = __builtin_convertvector(y, Float4);
    const float lanes[4] = {x[0], x[1], x[2], x[3]};
    std::memcpy(out + b, &result, sizeof result);
    const int mask = (outside[0] & 1) | (outside[1] & 2) | (outside[2] & 4) | (outside[3] & 8);
    if (mask) patch_lanes(library_exp2, mask, lanes, out + b);
  }
  exp2_library(in + b, out + b, count - b);
}

#if defined(__x86_64__)
// The steps on four values in AVX2 registers, eight values a turn. The table entries come by one gather.
[[gnu::target("avx2")]] void exp2_avx2(const float* in, float* out, size_t count) {
  const __m256d shift = _mm256_set1_pd(SHIFT), c0 = _mm256_set1_pd(C0), c1 = _mm256_set1_pd(C1),
                c2 = _mm256_set1_pd(C2), one = _mm256_set1_pd(1.0);
  const __m128i magnitude = _mm_set1_epi32(0x7fffffff), last_inside = _mm_set1_epi32(FIRST_OUTSIDE - 1);
  const __m256i low_five = _mm256_set1_epi64x(31);
  const auto* powers = reinterpret_cast<const long long*>(POWERS);
  size_t b = 0;
  for (; b + 4 <= count; b += 4) {
    const __m128 x = _mm_loadu_ps(in + b);
    const __m128i outside = _mm_cmpgt_epi32(_mm_and_si128(_mm_castps_si128(x), magnitude), last_inside);
    const __m256d xd = _mm256_cvtps_pd(x);
    __m256d kd = _mm256_add_pd(xd, shift);
    const __m256i ki = _mm256_castpd_si256(kd);
    kd = _mm256_sub_pd(kd, shift);
    const __m256d r = _mm256_sub_pd(xd, kd);
    const __m256i entry = _mm256_i64gather_epi64(powers, _mm256_and_si256(ki, low_five), 8);
    const __m256d s = _mm256_castsi256_pd(_mm256_add_epi64(entry, _mm256_slli_epi64(ki, 47)));
    const __m256d z = _mm256_add_pd(_mm256_mul_pd(c0, r), c1);
    const __m256d r2 = _mm256_mul_pd(r, r);
    __m256d y = _mm256_add_pd(_mm256_mul_pd(c2, r), one);
    y = _mm256_add_pd(_mm256_mul_pd(z, r2), y);
    y = _mm256_mul_pd(y, s);
    float lanes[4];
    _mm_storeu_ps(lanes, x);
    _mm_storeu_ps(out + b, _mm256_cvtpd_ps(y));
    const int mask = _mm_movemask_ps(_mm_castsi128_ps(outside));
    if (mask) patch_lanes(library_exp2, mask, lanes, out + b);
  }
  exp2_library(in + b, out + b, count - b);
}

using Float8 = float __attribute__((vector_size(32)));
using Double8 = double __attribute__((vector_size(64)));
using Long8 = int64_t __attribute__((vector_size(64)));

// The steps on eight values in AVX-512 registers (the conversions and the shift in vector types: GCC's own
// intrinsics for them warn of an undefined start value). The 32 table entries fill four registers; each lane's entry is
// picked from the first sixteen and from the last sixteen by its low four bits, and the fifth bit chooses.
[[gnu::target("avx2,avx512f")]] void exp2_avx512(const float* in, float* out, size_t count) {
  const __m512d shift = _mm512_set1_pd(SHIFT), c0 = _mm512_set1_pd(C0), c1 = _mm512_set1_pd(C1),
                c2 = _mm512_set1_pd(C2), one = _mm512_set1_pd(1.0);
  const __m256i magnitude = _mm256_set1_epi32(0x7fffffff), last_inside = _mm256_set1_epi32(FIRST_OUTSIDE - 1);
  const __m512i first8 = _mm512_loadu_si512(POWERS), second8 = _mm512_loadu_si512(POWERS + 8),
                third8 = _mm512_loadu_si512(POWERS + 16), fourth8 = _mm512_loadu_si512(POWERS + 24);
  const __m512i fifth_bit = _mm512_set1_epi64(16);
  size_t b = 0;
  for (; b + 8 <= count; b += 8) {
    const __m256 x = _mm256_loadu_ps(in + b);
    const __m256i outside = _mm256_cmpgt_epi32(_mm256_and_si256(_mm256_castps_si256(x), magnitude), last_inside);
    const __m512d xd = (__m512d)__builtin_convertvector((Float8)x, Double8);
    __m512d kd = _mm512_add_pd(xd, shift);
    const __m512i ki = _mm512_castpd_si512(kd);
    kd = _mm512_sub_pd(kd, shift);
    const __m512d r = _mm512_sub_pd(xd, kd);
    const __m512i low = _mm512_permutex2var_epi64(first8, ki, second8);
    const __m512i high = _mm512_permutex2var_epi64(third8, ki, fourth8);
    const __m512i entry = _mm512_mask_blend_epi64(_mm512_test_epi64_mask(ki, fifth_bit), low, high);
    const __m512d s = _mm512_castsi512_pd(_mm512_add_epi64(entry, (__m512i)((Long8)ki << 47)));
    const __m512d z = _mm512_add_pd(_mm512_mul_pd(c0, r), c1);
    const __m512d r2 = _mm512_mul_pd(r, r);
    __m512d y = _mm512_add_pd(_mm512_mul_pd(c2, r), one);
    y = _mm512_add_pd(_mm512_mul_pd(z, r2), y);
    y = _mm512_mul_pd(y, s);
    float lanes[8];
    _mm256_storeu_ps(lanes, x);
    _mm256_storeu_ps(out + b, (__m256)__builtin_convertvector((Double8)y, Float8));
    const int mask = _mm256_movemask_ps(_mm256_castsi256_ps(outside));
    if (mask & 0x0f) patch_lanes(library_exp2, mask & 0x0f, lanes, out + b);
    if (mask & 0xf0) patch_lanes(library_exp2, mask >> 4, lanes + 4, out + b + 4);
  }
  exp2_library(in + b, out + b, count - b);
}
#endif

bool machine_has(Exp2Path path) {
#if defined(__x86_64__)
  switch (path) {
    case Exp2Path::Avx512: return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f");
    case Exp2Path::Avx2: return __builtin_cpu_supports("avx2");
    case Exp2Path::Lanes:
    case Exp2Path::Library: return true;
  }
  return false;
#else
  return path == Exp2Path::Lanes || path == Exp2Path::Library;
#endif
}

// Values where the library's steps give a float other than the one nearest 2^x (one in every ~13,000 does), from
// 2^-16 to 62 and -2^-11 to -60: a library that computes 2^x any other way gives some of them otherwise.
constexpr float TELLING[] = {
    0x1.c671d6p-16f, 0x1.f55454p-8f,  0x1.ff625ep-7f,  0x1.673636p-5f,  0x1.ccf66p-4f,   0x1.0b6fa2p-2f,
    0x1.24b844p-1f,  0x1.f97fdcp-1f,  0x1.f9cae2p+0f,  0x1.fa1932p+1f,  0x1.fb3b78p+2f,  0x1.fab7b2p+3f,
    0x1.ed1308p+4f,  0x1.eacfe6p+5f,  -0x1.eee4cp-11f, -0x1.73130ap-8f, -0x1.01dd22p-7f, -0x1.670236p-7f,
    -0x1.1e8242p-6f, -0x1.94ecap-6f,  -0x1.8cf4e2p-5f, -0x1.4b7812p-4f, -0x1.10fdaap-3f, -0x1.d91f1ep-3f,
    -0x1.bb75d4p-2f, -0x1.e3f4e8p-1f, -0x1.e2d5e2p+0f, -0x1.e684bep+1f, -0x1.ea414cp+2f, -0x1.ebb3ap+3f,
    -0x1.e1b048p+4f, -0x1.df98cap+5f,
};

// The function of each path, std::exp2's where this machine lacks the path.
BlockFunction path_function(Exp2Path path) {
  if (!machine_has(path)) return exp2_library;
  switch (path) {
#if defined(__x86_64__)
    case Exp2Path::Avx512: return exp2_avx512;
    case Exp2Path::Avx2: return exp2_avx2;
#endif
    case Exp2Path::Lanes: return exp2_lanes;
    default: return exp2_library;
  }
}

// The widest path that gives std::exp2's bits on the telling values, on a spread of values across the range and on
// its edges.
Exp2Path choose_path() {
  constexpr float EDGES[] = {0.0f, -0.0f, 0x1p-149f, 127.99999f, -127.99999f, 128.0f, -128.0f, NAN};
  for (Exp2Path path : {Exp2Path::Avx512, Exp2Path::Avx2, Exp2Path::Lanes}) {
    if (machine_has(path) && gives_library_bits(path_function(path), library_exp2, TELLING, EDGES, FIRST_OUTSIDE)) {
      return path;
    }
  }
  return Exp2Path::Library;
}

}  // namespace

void exp2_block_by(Exp2Path path, const float* in, float* out, size_t count) { path_function(path)(in, out, count); }

Exp2Path exp2_block_path() {
  static const Exp2Path path = choose_path();
  return path;
}

void exp2_block(const float* in, float* out, size_t count) { exp2_block_by(exp2_block_path(), in, out, count); }

}  // namespace corvale
