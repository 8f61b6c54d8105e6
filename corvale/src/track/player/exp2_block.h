// 2^x for a block of floats at a time, with the very bits of std::exp2 on each.
#pragma once

#include <cstddef>

namespace corvale {

// The ways of exp2_block.
enum class Exp2Path {
  Avx512,   // eight values at a time in AVX-512 registers, by the C library's own steps
  Avx2,     // four values at a time in AVX2 registers, by the same steps
  Lanes,    // the same steps four values at a time in plain vector lanes (SSE2 on any x86-64)
  Library,  // std::exp2 one value at a time
};

// out[i] = std::exp2(in[i]) for i < count, bit for bit (in and out may be the same array), by the widest path
// this machine and its C library allow: the lane paths serve only where the library's exp2f gives the same bits
// as they do on a set of telling values (checked once, on first use); values outside (-128, 128), NaN among them,
// always go to std::exp2 itself.
void exp2_block(const float* in, float* out, size_t count);

// The path exp2_block takes here.
Exp2Path exp2_block_path();

// exp2_block by the given path, or by std::exp2 alone where this machine lacks it (AVX2, AVX-512).
void exp2_block_by(Exp2Path path, const float* in, float* out, size_t count);

}  // namespace corvale
