// The upload batch: room taken from the mapped buffer in order, a copy recorded for each upload.
#include "platform/gpu/staging.h"

#include <cstring>
#include <utility>

#include "platform/gpu/builders.h"
#include "platform/gpu/gpu.h"

namespace gpu {

namespace {

// used_ starts at 0 and grows only by rooms rounded to this step, so every offset handed out
// within a batch keeps this alignment.
constexpr uint64_t kRoomAlignment = 16;           // every copy's source offset stays a multiple of 4
// Both texture_level_room and write_texture_level pad each row to this. The padded row pitch is
// also the copy's bytesPerRow.
constexpr uint64_t kCopyRowAlignment = 256;       // bytes per row of a buffer-to-texture copy
constexpr uint64_t kGrowthStep = 1ull << 20;      // the buffer grows by whole MiB
constexpr uint64_t kLargestBatch = 256ull << 20;  // the GPU's default limit on one buffer's size

// For example, round_up(10, 4) = 12 and round_up(12, 4) = 12. The step must not be zero.
uint64_t round_up(uint64_t value, uint64_t step) { return (value + step - 1) / step * step; }

// No userdata is passed, so the callback holds nothing that could outlive the StagingBuffer; begin
// asks the buffer for its map state instead.
void on_mapped(WGPUMapAsyncStatus, WGPUStringView, void*, void*) {}  // the state is read at the next batch

}  // namespace

// An open batch's encoder and a closed but unsubmitted command buffer are released without being
// submitted. The buffer and the instance release themselves through their GpuRef members.
StagingBuffer::~StagingBuffer() {
  if (encoder_) wgpuCommandEncoderRelease(encoder_);
  if (closed_) wgpuCommandBufferRelease(closed_);
}

// For example, 10 bytes become 12 after the 4-byte rounding and 16 after the room rounding; 0
// bytes take no room.
uint64_t StagingBuffer::buffer_room(size_t size) { return round_up(round_up(size, 4), kRoomAlignment); }

// For example, 100 x 50 texels give rows of 400 bytes, padded to 512, so 512 * 50 = 25,600 bytes,
// already a multiple of 16. This uses the same pitch that write_texture_level copies with.
uint64_t StagingBuffer::texture_level_room(uint32_t width, uint32_t height) {
  return round_up(round_up(uint64_t{width} * 4, kCopyRowAlignment) * height, kRoomAlignment);
}

bool StagingBuffer::begin(WGPUDevice device, WGPUQueue queue, uint64_t room) {
  // A room beyond the largest batch is refused outright, since no growth could hold it. submit()
  // runs first, so a closed batch still waiting goes out before its buffer is remapped or
  // replaced.
  if (open() || !device || !queue || room == 0 || room > kLargestBatch) return false;
  submit();
  if (device != device_) {  // a buffer of another device is of no use here
    buffer_.reset();
    capacity_ = 0;
    mapped_ = nullptr;
    instance_.reset();
    device_ = device;
    // The adapter and the instance come back as references that GpuRef releases. The adapter's
    // reference is dropped at the end of this block; the instance is kept for pumping the events
    // of a pending remap.
    GpuRef<WGPUAdapter> adapter(wgpuDeviceGetAdapter(device));
    if (adapter) instance_ = GpuRef<WGPUInstance>(wgpuAdapterGetInstance(adapter.get()));
  }
  bool reused = false;
  if (buffer_ && !mapped_) {
    // One round of event processing can deliver a remap the GPU has already finished. That turns
    // Pending into Mapped without blocking.
    if (wgpuBufferGetMapState(buffer_.get()) == WGPUBufferMapState_Pending && instance_)
      wgpuInstanceProcessEvents(instance_.get());
    switch (wgpuBufferGetMapState(buffer_.get())) {
      case WGPUBufferMapState_Mapped:
        // end() cleared mapped_, so the pointer is fetched again for the whole capacity.
        mapped_ = static_cast<uint8_t*>(wgpuBufferGetMappedRange(buffer_.get(), 0, static_cast<size_t>(capacity_)));
        reused = mapped_ != nullptr;
        break;
      case WGPUBufferMapState_Pending:
        return false;  // the GPU has not finished the last batch's copies: this one goes the ordinary way
      default:         // the last mapping failed: a new buffer is made below
        buffer_.reset();
        capacity_ = 0;
    }
  }
  // Growth example: a room of 1.5 MiB gives a 2 MiB buffer, created already mapped so it needs no
  // map wait. The old buffer is dropped whatever its state.
  if (room > capacity_) {
    const uint64_t size = round_up(room, kGrowthStep);
    buffer_.reset();
    mapped_ = nullptr;
    capacity_ = 0;
    WGPUBufferDescriptor descriptor{.label = sv("upload staging"),
                                    .usage = WGPUBufferUsage_MapWrite | WGPUBufferUsage_CopySrc,
                                    .size = size,
                                    .mappedAtCreation = 1};
    buffer_ = GpuRef<WGPUBuffer>(wgpuDeviceCreateBuffer(device, &descriptor));
    if (!buffer_) return false;
    mapped_ = static_cast<uint8_t*>(wgpuBufferGetMappedRange(buffer_.get(), 0, static_cast<size_t>(size)));
    if (!mapped_) {
      buffer_.reset();
      return false;
    }
    capacity_ = size;
    reused = false;
  }
  // Reached with mapped_ null when fetching the range of a reused buffer failed.
  if (!mapped_) return false;
  WGPUCommandEncoderDescriptor descriptor{.label = sv("uploads")};
  encoder_ = wgpuDeviceCreateCommandEncoder(device, &descriptor);
  if (!encoder_) return false;
  queue_ = queue;
  used_ = 0;
  ++batches_;
  // Only a batch that found the old buffer mapped again counts as a reuse; a freshly created
  // buffer clears the flag above.
  reuses_ += reused;
  return true;
}

uint8_t* StagingBuffer::take(uint64_t room) {
  // Refuses when the space left is too short. capacity_ - used_ cannot underflow, because used_
  // only grows by amounts that passed this test.
  if (!open() || room > capacity_ - used_) return nullptr;
  uint8_t* at = mapped_ + used_;
  used_ += room;
  return at;
}

GpuRef<WGPUBuffer> StagingBuffer::buffer_with_data(std::string_view label, WGPUBufferUsage usage, const void* bytes,
                                                   size_t size) {
  const uint64_t room = buffer_room(size);
  // Read before take advances used_, so it is the offset inside the staging buffer where `at`
  // points.
  const uint64_t offset = used_;
  uint8_t* at = take(room);
  if (!at) return create_buffer_with_data(device_, label, usage, bytes, size);
  const uint64_t padded = round_up(size, 4);
  // CopyDst is added so the batch's copy can write the buffer. The size is the padded one, since
  // buffer-to-buffer copy sizes must be multiples of 4.
  GpuRef<WGPUBuffer> buffer = create_buffer(device_, label, usage | WGPUBufferUsage_CopyDst, padded);
  if (!buffer) return buffer;
  if (size) std::memcpy(at, bytes, size);
  // Zeroes the 0 to 3 padding bytes, so the copy never carries stale bytes from an earlier batch
  // into the buffer's tail.
  std::memset(at + size, 0, static_cast<size_t>(padded - size));
  if (padded) wgpuCommandEncoderCopyBufferToBuffer(encoder_, buffer_.get(), offset, buffer.get(), 0, padded);
  return buffer;
}

void StagingBuffer::write_texture_level(WGPUTexture texture, uint32_t mip_level, const void* data,
                                        uint32_t bytes_per_row, uint32_t width, uint32_t height) {
  const uint64_t room = texture_level_room(width, height);
  const uint64_t offset = used_;
  uint8_t* at = take(room);
  const size_t row = size_t{width} * 4;
  if (!at) {
    // The data size counts the last row only up to its texels. For example, height 50,
    // bytes_per_row 512 and width 100 give 49 * 512 + 400 = 25,488 bytes; height 0 gives a single
    // row's width.
    write_texture(queue_, texture, mip_level, data, size_t{bytes_per_row} * (height ? height - 1 : 0) + row,
                  bytes_per_row, width, height);
    return;
  }
  const uint64_t pitch = round_up(row, kCopyRowAlignment);
  const auto* source = static_cast<const uint8_t*>(data);
  // Repacks the rows from bytes_per_row apart in the source to pitch apart in the staging buffer,
  // matching the bytesPerRow of the copy below.
  for (uint32_t y = 0; y < height; ++y) std::memcpy(at + y * pitch, source + size_t{y} * bytes_per_row, row);
  WGPUTexelCopyBufferInfo from{
      .layout = {.offset = offset, .bytesPerRow = static_cast<uint32_t>(pitch), .rowsPerImage = height},
      .buffer = buffer_.get()};
  WGPUTexelCopyTextureInfo to{
      .texture = texture, .mipLevel = mip_level, .origin = {0, 0, 0}, .aspect = WGPUTextureAspect_All};
  WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyBufferToTexture(encoder_, &from, &to, &extent);
}

void StagingBuffer::end() {
  if (!open()) return;
  // The buffer must be unmapped before its copies can run on the queue. This is also why mapped_
  // is cleared, and begin fetches the range again.
  wgpuBufferUnmap(buffer_.get());
  mapped_ = nullptr;
  // The encoder is finished into the command buffer that submit hands to the queue, and then
  // released; open() turns false from here on.
  closed_ = wgpuCommandEncoderFinish(encoder_, nullptr);
  wgpuCommandEncoderRelease(std::exchange(encoder_, nullptr));
}

void StagingBuffer::submit() {
  if (!closed_) return;
  // Only a closed batch has a command buffer, so `queue_` is always the queue given at that
  // batch's begin.
  wgpuQueueSubmit(queue_, 1, &closed_);
  wgpuCommandBufferRelease(std::exchange(closed_, nullptr));
  queue_ = nullptr;
  WGPUBufferMapCallbackInfo callback{};
  callback.mode = WGPUCallbackMode_AllowProcessEvents;
  callback.callback = on_mapped;
  // The remap for writing starts here and completes only after the submitted copies have read the
  // buffer. Until then begin finds the buffer Pending.
  wgpuBufferMapAsync(buffer_.get(), WGPUMapMode_Write, 0, static_cast<size_t>(capacity_), callback);
}

}  // namespace gpu
