// Uploads through one buffer kept mapped for writing between batches.
//
// A buffer made with its contents, or a texture written through the queue, goes through memory the GPU
// library takes fresh for each upload; on the software GPU every first touch of fresh memory is a page fault,
// and those faults cost more than the copies themselves (a level's meshes and mip chains: tens of
// milliseconds). A batch here writes into one buffer that stays mapped from one batch to the next and records a
// copy out of it for every upload; its copies go to the queue with the next frame (`submit`), as the queue's own
// writes do, and then the buffer is mapped again, which the GPU finishes long before the next batch. It grows to
// the largest batch asked of it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "platform/gpu/gpu_ref.h"
#include "platform/gpu/webgpu.h"

namespace gpu {

class StagingBuffer {
 public:
  StagingBuffer() = default;
  StagingBuffer(const StagingBuffer&) = delete;
  StagingBuffer& operator=(const StagingBuffer&) = delete;
  ~StagingBuffer();

  // The room a buffer of `size` bytes takes in a batch, and a texture level of width x height 4-byte texels
  // (its rows padded to the 256 bytes a copy out of a buffer needs).
  static uint64_t buffer_room(size_t size);
  static uint64_t texture_level_room(uint32_t width, uint32_t height);

  // Opens a batch of uploads needing `room` bytes in all (submitting a closed one still waiting). False when it
  // cannot be taken through the buffer (the buffer still being mapped again after the last batch, or not to be
  // made): the caller uploads the ordinary way.
  bool begin(WGPUDevice device, WGPUQueue queue, uint64_t room);
  bool open() const { return encoder_ != nullptr; }

  // Uploads of an open batch. One the batch has no room left for (more than `begin` was told) goes the ordinary
  // way instead.
  // A buffer of `usage` holding `bytes` (size rounded up to 4, the padding zero), filled by the batch's copy.
  GpuRef<WGPUBuffer> buffer_with_data(std::string_view label, WGPUBufferUsage usage, const void* bytes, size_t size);
  // One whole mip level of a texture of 4-byte texels; rows are `bytes_per_row` apart in `data`.
  void write_texture_level(WGPUTexture texture, uint32_t mip_level, const void* data, uint32_t bytes_per_row,
                           uint32_t width, uint32_t height);

  // Closes the batch: its copies wait for `submit`.
  void end();
  // Hands a closed batch's copies to the queue given at its beginning, ahead of anything submitted after, and
  // maps the buffer again for the next batch. Does nothing when no batch waits. Call it before submitting work
  // that uses what the batch uploaded (the renderer does, before each frame's passes); copies that were never
  // submitted are dropped with the buffer.
  void submit();

  uint64_t capacity() const { return capacity_; }
  // Batches taken through the buffer so far, and of them those that found it mapped again after an earlier one.
  uint64_t batches() const { return batches_; }
  uint64_t reuses() const { return reuses_; }

 private:
  uint8_t* take(uint64_t room);

  WGPUDevice device_ = nullptr;
  WGPUQueue queue_ = nullptr;  // the batch's, from its beginning until its copies are submitted
  GpuRef<WGPUInstance> instance_;
  GpuRef<WGPUBuffer> buffer_;
  uint64_t capacity_ = 0;
  uint64_t used_ = 0;
  uint64_t batches_ = 0;
  uint64_t reuses_ = 0;
  uint8_t* mapped_ = nullptr;
  WGPUCommandEncoder encoder_ = nullptr;
  WGPUCommandBuffer closed_ = nullptr;  // a closed batch's copies, until submitted
};

}  // namespace gpu
