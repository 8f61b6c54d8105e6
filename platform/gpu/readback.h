// Texture read-back: a copy of a texture into a mapped buffer, waited for within a time limit.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

namespace gpu {

// Bytes between the starts of two rows of a texture-to-buffer copy: `row_bytes` rounded up to a multiple of
// 256, the GPU's alignment for such copies.
uint32_t copy_row_pitch(uint32_t row_bytes);

// The first `row_bytes` of each of `height` rows lying `pitch` bytes apart, packed back to back.
std::vector<uint8_t> pack_rows(const uint8_t* rows, uint32_t row_bytes, uint32_t height, uint32_t pitch);

struct MapResult {
  WaitResult wait = WaitResult::Failed;
  bool success = false;  // the mapping completed and succeeded
  std::string message;   // the library's text when it did not succeed
};

// Maps the first `size` bytes of a MapRead buffer for reading and waits at most `timeout`. The callback's
// state lives on the heap, so a mapping that completes after the wait gave up writes into live memory.
MapResult map_for_reading(WGPUInstance instance, WGPUBuffer buffer, uint64_t size, std::chrono::milliseconds timeout);

enum class ReadbackFailure {
  None,
  TimedOut,    // the GPU did not finish within the time limit
  WaitFailed,  // the wait itself failed
  Copy,        // the texture cannot be copied (no copy-source use, not single-sampled 2D) or the GPU refused
  Map,         // the read-back buffer could not be mapped
};

struct Readback {
  ReadbackFailure failure = ReadbackFailure::None;
  std::string message;  // what went wrong, for Copy and Map
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> texels;  // mip level 0, rows packed back to back (width x bytes per texel each)
};

// Copies mip level 0 of a single-sampled 2D texture into a read-back buffer and waits at most `timeout` for
// it. Whatever the GPU rejects on the way is caught in an error scope and reported as a Copy failure, instead
// of reaching the device's uncaptured-error handler.
Readback read_texture(WGPUInstance instance, WGPUDevice device, WGPUQueue queue, WGPUTexture texture,
                      uint32_t bytes_per_texel, std::chrono::milliseconds timeout);

}  // namespace gpu
