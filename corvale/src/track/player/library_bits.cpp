// The check that a block maths function gives the C library's bits, made once before its lane paths serve.
#include "corvale/src/track/player/library_bits.h"

#include <bit>
#include <vector>

namespace corvale {

bool gives_library_bits(BlockFunction block, FloatFunction f, std::span<const float> telling,
                        std::span<const float> edges, uint32_t inside) {
  constexpr uint32_t SPREAD = 4096;
  std::vector<float> x(telling.begin(), telling.end());
  for (uint32_t j = 0; j < SPREAD / 2; ++j) {
    const uint32_t bits = j * (inside / (SPREAD / 2)) + j * 7919 % 65536;
    x.push_back(std::bit_cast<float>(bits));
    x.push_back(std::bit_cast<float>(bits | 0x80000000u));
  }
  x.insert(x.end(), edges.begin(), edges.end());
  std::vector<float> got(x.size());
  block(x.data(), got.data(), x.size());
  for (size_t i = 0; i < x.size(); ++i) {
    if (std::bit_cast<uint32_t>(got[i]) != std::bit_cast<uint32_t>(f(x[i]))) return false;
  }
  return true;
}

}  // namespace corvale
