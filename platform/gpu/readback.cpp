// Texture read-back: copy, error scope, bounded wait for the mapping, rows unpadded.
#include "platform/gpu/readback.h"

#include <algorithm>
#include <memory>

#include "platform/gpu/builders.h"

namespace gpu {
namespace {

// The result of an asynchronous GPU call. It lives on the heap and the callback holds a reference of its own,
// so a callback that fires after the waiter gave up (a timed-out wait) still writes into live memory.
struct Pending {
  // Only a callback sets this. A reader that sees it still false after a wait that reported
  // completion treats the result as not delivered: map_for_reading then reports no success, and
  // read_texture reports a time-out.
  bool done = false;
  bool success = false;
  std::string message;
};

// Hands the callback its own heap-held copy of the shared pointer, so two owners keep Pending
// alive and it outlives whichever of waiter and callback finishes last. That copy is freed only
// through take_from_callback.
void* share_with_callback(const std::shared_ptr<Pending>& pending) { return new std::shared_ptr<Pending>(pending); }

// Moves the reference out of the holder before deleting it. The local shared pointer then keeps
// Pending alive while the callback writes, and the holder's memory is gone once this returns.
std::shared_ptr<Pending> take_from_callback(void* userdata) {
  auto* holder = static_cast<std::shared_ptr<Pending>*>(userdata);
  std::shared_ptr<Pending> pending = std::move(*holder);
  delete holder;
  return pending;
}

// Records a map request's outcome. A failure that comes without text gets the numeric status
// instead, so an aborted mapping (WGPUMapAsyncStatus_Aborted, 4) reads "mapping status 4".
void on_mapped(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1, void*) {
  auto pending = take_from_callback(userdata1);
  pending->done = true;
  pending->success = status == WGPUMapAsyncStatus_Success;
  pending->message = to_string(message);
  if (!pending->success && pending->message.empty()) pending->message = "mapping status " + std::to_string(status);
}

// Success needs both a scope that popped and no captured error. A scope that popped cleanly but
// caught a validation error counts as a failure, with the library's text as the message.
void on_scope_popped(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message, void* userdata1,
                     void*) {
  auto pending = take_from_callback(userdata1);
  pending->done = true;
  pending->success = status == WGPUPopErrorScopeStatus_Success && type == WGPUErrorType_NoError;
  pending->message = to_string(message);
}

// A Readback that carries only the failure kind and its text; width, height and texels keep their
// empty defaults.
Readback failed(ReadbackFailure failure, std::string message = {}) {
  Readback readback;
  readback.failure = failure;
  readback.message = std::move(message);
  return readback;
}

// Every result other than Failed becomes TimedOut, so callers pass only results that are not
// Completed.
ReadbackFailure failure_of(WaitResult wait) {
  return wait == WaitResult::Failed ? ReadbackFailure::WaitFailed : ReadbackFailure::TimedOut;
}

}  // namespace

// Rounds up to the next multiple of 256, with the addition done in 64 bits. For example, 100
// texels of 4 bytes give 400 bytes, and (400 + 255) / 256 * 256 = 512; a row of exactly 256 bytes
// stays 256.
uint32_t copy_row_pitch(uint32_t row_bytes) { return static_cast<uint32_t>((uint64_t{row_bytes} + 255) / 256 * 256); }

// Row y starts at y * pitch in the source and at y * row_bytes in the output. With pitch 512 and
// row_bytes 400, the last 112 bytes of each source row are dropped. The source must hold (height -
// 1) * pitch + row_bytes readable bytes.
std::vector<uint8_t> pack_rows(const uint8_t* rows, uint32_t row_bytes, uint32_t height, uint32_t pitch) {
  std::vector<uint8_t> packed(static_cast<size_t>(row_bytes) * height);
  for (uint32_t y = 0; y < height; ++y) {
    const uint8_t* source = rows + static_cast<size_t>(y) * pitch;
    std::copy(source, source + row_bytes, packed.begin() + static_cast<std::ptrdiff_t>(y) * row_bytes);
  }
  return packed;
}

// AllowProcessEvents lets wait_for fire on_mapped from inside its own event pumping. The fields
// are read right after the wait; if the wait gave up, the callback may still run later and writes
// into the Pending that its own reference keeps alive.
MapResult map_for_reading(WGPUInstance instance, WGPUBuffer buffer, uint64_t size, std::chrono::milliseconds timeout) {
  auto mapping = std::make_shared<Pending>();
  WGPUBufferMapCallbackInfo callback{};
  callback.mode = WGPUCallbackMode_AllowProcessEvents;
  callback.callback = on_mapped;
  callback.userdata1 = share_with_callback(mapping);
  const WGPUFuture future = wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, static_cast<size_t>(size), callback);
  MapResult result;
  result.wait = wait_for(instance, future, timeout);
  result.success = mapping->done && mapping->success;
  result.message = mapping->message;
  return result;
}

Readback read_texture(WGPUInstance instance, WGPUDevice device, WGPUQueue queue, WGPUTexture texture,
                      uint32_t bytes_per_texel, std::chrono::milliseconds timeout) {
  // Checked here rather than left to the GPU: an invalid copy would only raise a validation error and hand
  // back a buffer of zeros.
  if ((wgpuTextureGetUsage(texture) & WGPUTextureUsage_CopySrc) == 0)
    return failed(ReadbackFailure::Copy, "the texture does not allow copy-source use");
  // A multisampled or non-2D texture would need a different copy layout, so both are turned away
  // before any GPU work starts.
  if (wgpuTextureGetDimension(texture) != WGPUTextureDimension_2D || wgpuTextureGetSampleCount(texture) != 1)
    return failed(ReadbackFailure::Copy, "only single-sampled 2D textures can be copied");
  const uint32_t width = wgpuTextureGetWidth(texture);
  const uint32_t height = wgpuTextureGetHeight(texture);
  // For example, a 640 x 480 texture of 4-byte texels gives row_bytes 2560. That is already a
  // multiple of 256, so pitch is also 2560 and size is 2560 * 480 = 1,228,800 bytes.
  const uint32_t row_bytes = width * bytes_per_texel;
  const uint32_t pitch = copy_row_pitch(row_bytes);
  const uint64_t size = static_cast<uint64_t>(pitch) * height;

  // No return happens between this push and the pop below. A failed buffer creation, encoder
  // creation or copy is therefore captured here together with the copy's own errors.
  wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
  GpuRef<WGPUBuffer> buffer =
      create_buffer(device, "texture read-back", WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, size);
  WGPUCommandEncoderDescriptor encoder_descriptor{.label = sv("texture read-back copy")};
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &encoder_descriptor);
  WGPUTexelCopyTextureInfo source{
      .texture = texture, .mipLevel = 0, .origin = {0, 0, 0}, .aspect = WGPUTextureAspect_All};
  WGPUTexelCopyBufferInfo destination{.layout = {.offset = 0, .bytesPerRow = pitch, .rowsPerImage = height},
                                      .buffer = buffer.get()};
  const WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &extent);
  submit(queue, encoder);

  // The copy and the mapping finish together. The scope is popped whatever the wait gave, so the device's
  // scopes stay balanced.
  const MapResult mapping = map_for_reading(instance, buffer.get(), size, timeout);
  // The pop is issued before the mapping's wait result is examined. Because of that, even a read
  // that timed out leaves the device's scope stack as deep as it was on entry.
  auto scope = std::make_shared<Pending>();
  WGPUPopErrorScopeCallbackInfo scope_callback{};
  scope_callback.mode = WGPUCallbackMode_AllowProcessEvents;
  scope_callback.callback = on_scope_popped;
  scope_callback.userdata1 = share_with_callback(scope);
  const WGPUFuture scope_future = wgpuDevicePopErrorScope(device, scope_callback);
  // Returning here leaves the pop's callback outstanding. Its Pending stays alive through the
  // callback's own reference until the library delivers it.
  if (mapping.wait != WaitResult::Completed) return failed(failure_of(mapping.wait));
  const WaitResult scope_wait = wait_for(instance, scope_future, timeout);
  // A scope whose callback has not run yet counts as a time-out, even when the wait itself
  // reported completion.
  if (scope_wait != WaitResult::Completed || !scope->done) return failed(ReadbackFailure::TimedOut);
  if (!scope->success) {
    // When the copy failed but the mapping still succeeded, the buffer is unmapped before
    // returning; its contents are not the texture's.
    if (mapping.success) wgpuBufferUnmap(buffer.get());
    return failed(ReadbackFailure::Copy, scope->message);
  }
  // Checked after the scope, so a copy error is reported as Copy with its validation text ahead of
  // any mapping failure it causes.
  if (!mapping.success) return failed(ReadbackFailure::Map, mapping.message);

  // The const range matches the MapRead mode of the buffer; a null result means the mapping is not
  // usable.
  const auto* mapped = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer.get(), 0, size));
  if (mapped == nullptr) {
    wgpuBufferUnmap(buffer.get());
    return failed(ReadbackFailure::Map, "the mapped range is not available");
  }
  Readback readback;
  readback.width = width;
  readback.height = height;
  // The texels are copied out before the unmap below, because the mapped pointer must not be read
  // after it.
  readback.texels = pack_rows(mapped, row_bytes, height, pitch);
  wgpuBufferUnmap(buffer.get());
  return readback;
}

}  // namespace gpu
