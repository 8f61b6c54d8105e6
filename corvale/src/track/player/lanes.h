// Plain GCC vector types for the synthesis loops: four lanes of floats, 32-bit integers, doubles and 64-bit
// integers, which the compiler lowers to the machine's own vector instructions (SSE2 on every x86-64).
#pragma once

#include <cstdint>

namespace corvale {

// Only IEEE operations that give the same result lane by lane as one by one are used on these, so every
// machine computes the same values.
using Float4 = float __attribute__((vector_size(16)));
using Int4 = int32_t __attribute__((vector_size(16)));
using Double4 = double __attribute__((vector_size(32)));
using Long4 = int64_t __attribute__((vector_size(32)));

}  // namespace corvale
