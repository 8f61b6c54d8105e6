// The block sine of the tremolo effect: the bits of std::sin on every float it may be given.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "corvale/src/track/player/sin_block.h"

namespace corvale {
namespace {

const char* path_name(SinPath path) {
  switch (path) {
    case SinPath::Avx2Fma: return "avx2_fma";
    case SinPath::Lanes: return "lanes";
    case SinPath::Library: return "library";
  }
  return "?";
}

uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// The C library's sinf fuses its multiply-adds where the machine has FMA; sin_block then takes the AVX2 path,
// otherwise the plain lanes. CORVALE_SIN_PATH names the path a test run expects where it knows better (a run with
// the library told not to use FMA).
TEST(SinBlock, TakesThePathOfTheLibrarysOwnSteps) {
  const char* wanted = std::getenv("CORVALE_SIN_PATH");
  const std::string expected = wanted                                                            ? wanted
                               : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma") ? "avx2_fma"
                                                                                                 : "lanes";
  EXPECT_EQ(path_name(sin_block_path()), expected);
}

// Floats of magnitude below 120 (where the steps serve; 2.2e9 values), every 13th bit pattern (a prime step, so
// every low-bit pattern comes round), or every CORVALE_SIN_PATTERN_STEP-th (1 for all of them), against std::sin,
// bit for bit, by the path sin_block takes here. Every path must agree with it on the values where the steps with
// and without fused multiply-adds part, which the chosen path's own check holds. Runs on a few threads.
TEST(SinBlock, FloatsBelow120GiveTheLibraryBits) {
#if defined(__SANITIZE_ADDRESS__)
  uint64_t step = 61;
#else
  uint64_t step = 13;
#endif
  if (const char* s = std::getenv("CORVALE_SIN_PATTERN_STEP"))
    step = std::max<uint64_t>(1, std::strtoull(s, nullptr, 10));
  constexpr uint64_t INSIDE = 0x42f00000;  // bit patterns of 0..120 (120 excluded) of either sign
  constexpr uint64_t TOTAL = 2 * INSIDE;
  constexpr size_t CHUNK = 4096;
  const SinPath path = sin_block_path();
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::atomic<uint64_t> next{0}, mismatches{0};
  std::atomic<uint32_t> first_wrong{0};
  auto work = [&] {
    std::vector<float> x(CHUNK), got(CHUNK);
    for (;;) {
      const uint64_t begin = next.fetch_add(CHUNK * step);
      if (begin >= TOTAL) return;
      const size_t n = static_cast<size_t>(std::min<uint64_t>(CHUNK, (TOTAL - begin + step - 1) / step));
      for (size_t i = 0; i < n; ++i) {
        const uint64_t k = begin + i * step;
        const uint32_t pattern =
            k < INSIDE ? static_cast<uint32_t>(k) : static_cast<uint32_t>(k - INSIDE) | 0x80000000u;
        x[i] = std::bit_cast<float>(pattern);
      }
      sin_block_by(path, x.data(), got.data(), n);
      for (size_t i = 0; i < n; ++i) {
        if (bits(got[i]) != bits(std::sin(x[i])) && mismatches.fetch_add(1) == 0) first_wrong = bits(x[i]);
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < workers; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0u) << path_name(path) << ": first at x = " << std::bit_cast<float>(first_wrong.load())
                                   << " (bits 0x" << std::hex << first_wrong.load() << ")";
}

// Values the steps do not serve (120 and more in magnitude, infinities, NaNs, below 2^-12) and values just
// inside and at the edges of the reduction (0.75, multiples of pi/4), alone in each lane of a group of four and in
// the tail after the groups, in place and into another array, by every path this machine has.
TEST(SinBlock, ValuesOutsideTheRangeGoToTheLibrary) {
  const float inf = std::numeric_limits<float>::infinity();
  const float cases[] = {
      120.0f,
      -120.0f,
      std::nextafter(120.0f, 0.0f),
      std::nextafter(-120.0f, 0.0f),
      1e4f,
      -3e7f,
      std::numeric_limits<float>::max(),
      inf,
      -inf,
      std::numeric_limits<float>::quiet_NaN(),
      std::bit_cast<float>(0x7fc12345u),
      0x1p-149f,
      -0x1p-149f,
      0.0f,
      -0.0f,
      0x1p-12f,
      std::nextafter(0x1p-12f, 0.0f),
      -0x1p-12f,
      0.75f,
      std::nextafter(0.75f, 0.0f),
      0.7853982f,
      2.3561945f,
      -3.1415927f,
      4.712389f,
  };
  for (SinPath path : {SinPath::Lanes, SinPath::Avx2Fma, SinPath::Library}) {
    for (float value : cases) {
      for (size_t count : {1u, 3u, 4u, 5u, 8u, 11u}) {
        for (size_t at = 0; at < count; ++at) {
          std::vector<float> x(count);
          for (size_t i = 0; i < count; ++i) x[i] = 7.25f * static_cast<float>(i) - 1.0f;
          x[at] = value;
          std::vector<float> got(count), in_place = x;
          sin_block_by(path, x.data(), got.data(), count);
          sin_block_by(path, in_place.data(), in_place.data(), count);
          for (size_t i = 0; i < count; ++i) {
            const uint32_t want = bits(std::sin(x[i]));
            ASSERT_EQ(bits(got[i]), want) << path_name(path) << ": x = " << x[i] << " at " << i << " of " << count;
            ASSERT_EQ(bits(in_place[i]), want) << path_name(path) << " in place: x = " << x[i] << " at " << i;
          }
        }
      }
    }
  }
}

}  // namespace
}  // namespace corvale
