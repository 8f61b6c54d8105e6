// What the block maths functions (exp2_block, sin_block) share: they give a C library function's very bits on
// every value, and serve the values their own steps do not by the library function itself.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>

namespace corvale {

using FloatFunction = float (*)(float);
using BlockFunction = void (*)(const float* in, float* out, size_t count);

// out[i] = f(in[i]) for i < count, one value at a time.
inline void by_library(FloatFunction f, const float* in, float* out, size_t count) {
  for (size_t i = 0; i < count; ++i) out[i] = f(in[i]);
}

// out[lane] = f(x[lane]) for the lanes of four whose bit is set in `lanes`.
inline void patch_lanes(FloatFunction f, int lanes, const float* x, float* out) {
  for (int lane = 0; lane < 4; ++lane) {
    if (lanes & (1 << lane)) out[lane] = f(x[lane]);
  }
}

// Whether `block` gives f's bits on the `telling` values, on the `edges` and on a spread of 4096 more below
// `inside` in magnitude (`inside`: the bits of the first magnitude the steps do not serve; about every 2^19th bit
// pattern below it, of either sign).
bool gives_library_bits(BlockFunction block, FloatFunction f, std::span<const float> telling,
                        std::span<const float> edges, uint32_t inside);

}  // namespace corvale
