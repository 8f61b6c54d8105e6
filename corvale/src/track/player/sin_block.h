// sin x for a block of floats at a time, with the very bits of std::sin on each.
#pragma once

#include <cstddef>

namespace corvale {

// The ways of sin_block.
enum class SinPath {
  Avx2Fma,  // four values at a time in AVX2 registers, by the C library's own steps with its fused multiply-adds
  Lanes,    // the same steps four values at a time in plain vector lanes, every operation rounded on its own
  Library,  // std::sin one value at a time
};

// out[i] = std::sin(in[i]) for i < count, bit for bit (in and out may be the same array), by the path this
// machine and its C library allow: a lane path serves only where the library's sinf gives the same bits as it
// does on a set of telling values (checked once, on first use); values of magnitude 120 or more or below 2^-12,
// NaN among them, always go to std::sin itself.
void sin_block(const float* in, float* out, size_t count);

// The path sin_block takes here.
SinPath sin_block_path();

// sin_block by the given path, or by std::sin alone where this machine lacks it (AVX2 and FMA).
void sin_block_by(SinPath path, const float* in, float* out, size_t count);

}  // namespace corvale
