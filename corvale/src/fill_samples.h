// Filling a buffer from a source that yields one sample at a time until it ends.
#pragma once
#include <cstddef>
#include <optional>

namespace corvale {

// Writes up to `count` samples of `next_sample(source)`; returns how many were written (fewer only when the
// source ended).
template <typename Source>
size_t fill_samples(Source& source, float* out, size_t count) {
  size_t written = 0;
  while (written < count) {
    const std::optional<float> s = next_sample(source);
    if (!s) break;
    out[written++] = *s;
  }
  return written;
}

}  // namespace corvale
