// The block exp2 of the vibrato's pitch factors: the bits of std::exp2 on every float it may be given.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "corvale/src/track/player/exp2_block.h"

namespace corvale {
namespace {

const char* path_name(Exp2Path path) {
  switch (path) {
    case Exp2Path::Avx512: return "avx512";
    case Exp2Path::Avx2: return "avx2";
    case Exp2Path::Lanes: return "lanes";
    case Exp2Path::Library: return "library";
  }
  return "?";
}

uint32_t bits(float x) { return std::bit_cast<uint32_t>(x); }

// The paths that compute by their own steps on this machine.
std::vector<Exp2Path> own_paths() {
  std::vector<Exp2Path> paths{Exp2Path::Lanes};
  if (__builtin_cpu_supports("avx2")) paths.push_back(Exp2Path::Avx2);
  if (__builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f")) paths.push_back(Exp2Path::Avx512);
  return paths;
}

// Where the library's exp2f has the steps of the lane paths (glibc's, with or without FMA), exp2_block takes the
// widest of them: the proof below then covers what every render does. CORVALE_EXP2_PATH names the path a test
// run expects where it knows better.
TEST(Exp2Block, TakesTheWidestLanePath) {
  const Exp2Path path = exp2_block_path();
  const char* wanted = std::getenv("CORVALE_EXP2_PATH");
  const std::string expected = wanted                                                                ? wanted
                               : __builtin_cpu_supports("avx2") && __builtin_cpu_supports("avx512f") ? "avx512"
                               : __builtin_cpu_supports("avx2")                                     ? "avx2"
                                                                                                    : "lanes";
  EXPECT_EQ(path_name(path), expected);
}

// Under AddressSanitizer the loop below is several times slower and proves nothing more about memory after its
// first chunks: that build takes every 61st bit pattern (a prime step, so every low-bit pattern and table entry
// still comes round); the normal build takes them all.
#if defined(__SANITIZE_ADDRESS__)
constexpr uint64_t PATTERN_STEP = 61;
#else
constexpr uint64_t PATTERN_STEP = 1;
#endif

// Every float of magnitude below 128 (where the steps serve; 2.25e9 values, about 2^31 of them in (-4, 4)), every
// lane path this machine has against std::exp2, bit for bit. Runs on a few threads, each over its share of the bit patterns.
TEST(Exp2Block, EveryFloatBelow128GivesTheLibraryBits) {
  constexpr uint64_t INSIDE = 0x43000000;  // bit patterns of 0..128 (128 excluded) of either sign
  constexpr uint64_t TOTAL = 2 * INSIDE;
  constexpr size_t CHUNK = 4096;
  const std::vector<Exp2Path> paths = own_paths();
  const unsigned workers = std::clamp(std::thread::hardware_concurrency(), 1u, 4u);
  std::atomic<uint64_t> next{0}, mismatches{0};
  std::atomic<uint32_t> first_wrong{0};
  auto work = [&] {
    std::vector<float> x(CHUNK), want(CHUNK), got(CHUNK);
    for (;;) {
      const uint64_t begin = next.fetch_add(CHUNK * PATTERN_STEP);
      if (begin >= TOTAL) return;
      const size_t n =
          static_cast<size_t>(std::min<uint64_t>(CHUNK, (TOTAL - begin + PATTERN_STEP - 1) / PATTERN_STEP));
      for (size_t i = 0; i < n; ++i) {
        const uint64_t k = begin + i * PATTERN_STEP;
        const uint32_t pattern = k < INSIDE ? static_cast<uint32_t>(k) : static_cast<uint32_t>(k - INSIDE) | 0x80000000u;
        x[i] = std::bit_cast<float>(pattern);
        want[i] = std::exp2(x[i]);
      }
      for (Exp2Path path : paths) {
        exp2_block_by(path, x.data(), got.data(), n);
        for (size_t i = 0; i < n; ++i) {
          if (bits(got[i]) != bits(want[i])) {
            if (mismatches.fetch_add(1) == 0) first_wrong = bits(x[i]);
          }
        }
      }
    }
  };
  std::vector<std::thread> threads;
  for (unsigned t = 0; t < workers; ++t) threads.emplace_back(work);
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(mismatches.load(), 0u) << "first at x = " << std::bit_cast<float>(first_wrong.load()) << " (bits 0x"
                                   << std::hex << first_wrong.load() << ")";
}

// Values the steps do not serve (128 and more in magnitude, infinities, NaNs) and values just inside, alone in
// each lane of a group of four and in the tail after the groups, in place and into another array.
TEST(Exp2Block, ValuesOutsideTheRangeGoToTheLibrary) {
  const float inf = std::numeric_limits<float>::infinity();
  const float cases[] = {
      128.0f,      -128.0f,        std::nextafter(128.0f, 0.0f), std::nextafter(-128.0f, 0.0f),
      129.5f,      -149.0f,        -149.5f,                      -150.0f,
      -160.0f,     1e30f,          -1e30f,                       std::numeric_limits<float>::max(),
      inf,         -inf,           std::numeric_limits<float>::quiet_NaN(), -std::numeric_limits<float>::quiet_NaN(),
      std::bit_cast<float>(0x7fc12345u), 0x1p-149f,              -0x1p-149f,                   0.0f,
      -0.0f,       1.0f / 64,      -1.0f / 64,                   0.2f / 12,
  };
  for (Exp2Path path : {Exp2Path::Lanes, Exp2Path::Avx2, Exp2Path::Avx512, Exp2Path::Library}) {
    for (float value : cases) {
      for (size_t count : {1u, 3u, 4u, 5u, 8u, 11u, 16u, 19u}) {
        for (size_t at = 0; at < count; ++at) {
          std::vector<float> x(count);
          for (size_t i = 0; i < count; ++i) x[i] = 0.25f * static_cast<float>(i) - 1.0f;
          x[at] = value;
          std::vector<float> got(count), in_place = x;
          exp2_block_by(path, x.data(), got.data(), count);
          exp2_block_by(path, in_place.data(), in_place.data(), count);
          for (size_t i = 0; i < count; ++i) {
            const uint32_t want = bits(std::exp2(x[i]));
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
