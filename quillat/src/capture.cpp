// Texture read-back for screenshots: copy into a mapped buffer, wait boundedly, unpad rows, hand to the PNG writer.
#include "quillat/src/capture.h"

#include <memory>

#include "platform/gpu/gpu.h"

namespace quillat {
namespace {

// The result of an asynchronous GPU call. It lives on the heap and the callback holds a reference of its own,
// so a callback that fires after the capture gave up (a timed-out wait) still writes into live memory.
struct Pending {
    bool done = false;
    bool success = false;
    std::string message;
};

void* share_with_callback(const std::shared_ptr<Pending>& pending) { return new std::shared_ptr<Pending>(pending); }

std::shared_ptr<Pending> take_from_callback(void* userdata) {
    auto* holder = static_cast<std::shared_ptr<Pending>*>(userdata);
    std::shared_ptr<Pending> pending = std::move(*holder);
    delete holder;
    return pending;
}

// Completion callback of the buffer mapping: delivers the mapping result to the waiting capture.
void on_mapped(WGPUMapAsyncStatus status, WGPUStringView message, void* userdata1, void*) {
    auto pending = take_from_callback(userdata1);
    pending->done = true;
    pending->success = status == WGPUMapAsyncStatus_Success;
    pending->message = gpu::to_string(message);
    if (!pending->success && pending->message.empty()) pending->message = "mapping status " + std::to_string(status);
}

void on_scope_popped(WGPUPopErrorScopeStatus status, WGPUErrorType type, WGPUStringView message, void* userdata1,
                     void*) {
    auto pending = take_from_callback(userdata1);
    pending->done = true;
    pending->success = status == WGPUPopErrorScopeStatus_Success && type == WGPUErrorType_NoError;
    pending->message = gpu::to_string(message);
}

CaptureError error_of(CaptureErrorKind kind, std::string message) {
    CaptureError error;
    error.kind = kind;
    error.message = std::move(message);
    return error;
}

std::string timeout_text(std::chrono::milliseconds timeout) {
    return "the GPU did not finish within " + std::to_string(timeout.count()) + " ms";
}

bool is_bgra(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_BGRA8Unorm || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

// Releases the read-back buffer of one capture however it ends.
struct CaptureObjects {
    WGPUBuffer buffer = nullptr;
    ~CaptureObjects() {
        if (buffer) wgpuBufferRelease(buffer);
    }
};

}  // namespace

std::string to_string(const CaptureError& error) {
    switch (error.kind) {
        case CaptureErrorKind::Poll: return "failed to poll device: " + error.message;
        case CaptureErrorKind::Map: return "failed to map read-back buffer: " + error.message;
        case CaptureErrorKind::UnsupportedFormat:
            return std::string("unsupported texture format ") + gpu::format_name(error.format) +
                   "; use an 8-bit Rgba8 or Bgra8 format";
        case CaptureErrorKind::Copy: return "failed to copy texture: " + error.message;
        case CaptureErrorKind::Write: return "failed to write " + error.path + ": " + error.message;
        case CaptureErrorKind::Png: return "png encoding failed: " + error.message;
    }
    return error.message;
}

uint32_t padded_row_size(uint32_t width) {
    const uint64_t row = static_cast<uint64_t>(width) * 4;
    return static_cast<uint32_t>((row + 255) / 256 * 256);
}

bool is_capturable_format(WGPUTextureFormat format) {
    return format == WGPUTextureFormat_RGBA8Unorm || format == WGPUTextureFormat_RGBA8UnormSrgb || is_bgra(format);
}

std::vector<uint8_t> unpad_rows(const uint8_t* mapped, uint32_t width, uint32_t height, bool bgra) {
    const size_t row_bytes = static_cast<size_t>(width) * 4;
    const size_t stride = padded_row_size(width);
    std::vector<uint8_t> image(row_bytes * height);
    for (uint32_t y = 0; y < height; ++y) {
        const uint8_t* source = mapped + y * stride;
        uint8_t* target = image.data() + y * row_bytes;
        if (!bgra) {
            std::copy(source, source + row_bytes, target);
            continue;
        }
        for (size_t x = 0; x < row_bytes; x += 4) {
            target[x + 0] = source[x + 2];
            target[x + 1] = source[x + 1];
            target[x + 2] = source[x + 0];
            target[x + 3] = source[x + 3];
        }
    }
    return image;
}

std::optional<CaptureError> save_texture_png(WGPUInstance instance, WGPUDevice device, WGPUQueue queue,
                                             WGPUTexture texture, const std::filesystem::path& path,
                                             std::chrono::milliseconds timeout) {
    const WGPUTextureFormat format = wgpuTextureGetFormat(texture);
    if (!is_capturable_format(format)) {
        CaptureError error = error_of(CaptureErrorKind::UnsupportedFormat, {});
        error.format = format;
        return error;
    }
    // Checked here rather than left to the GPU: an invalid copy would only raise a validation error and
    // hand back a buffer of zeros, saved as a black picture.
    if ((wgpuTextureGetUsage(texture) & WGPUTextureUsage_CopySrc) == 0)
        return error_of(CaptureErrorKind::Copy, "the texture does not allow copy-source use");
    if (wgpuTextureGetDimension(texture) != WGPUTextureDimension_2D || wgpuTextureGetSampleCount(texture) != 1)
        return error_of(CaptureErrorKind::Copy, "only single-sampled 2D textures can be copied");
    const uint32_t width = wgpuTextureGetWidth(texture);
    const uint32_t height = wgpuTextureGetHeight(texture);
    const uint32_t stride = padded_row_size(width);
    const uint64_t size = static_cast<uint64_t>(stride) * height;

    // Whatever the GPU still rejects (a texture of another device, say) is caught here and reported, instead
    // of reaching the device's uncaptured-error handler.
    wgpuDevicePushErrorScope(device, WGPUErrorFilter_Validation);
    CaptureObjects objects;
    WGPUBufferDescriptor buffer_descriptor{};
    buffer_descriptor.label = gpu::sv("quillat_readback");
    buffer_descriptor.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead;
    buffer_descriptor.size = size;
    buffer_descriptor.mappedAtCreation = 0;
    objects.buffer = wgpuDeviceCreateBuffer(device, &buffer_descriptor);

    WGPUCommandEncoderDescriptor encoder_descriptor{};
    encoder_descriptor.label = gpu::sv("quillat_copy");
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &encoder_descriptor);
    WGPUTexelCopyTextureInfo source{};
    source.texture = texture;
    source.mipLevel = 0;
    source.origin = WGPUOrigin3D{0, 0, 0};
    source.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo destination{};
    destination.layout.offset = 0;
    destination.layout.bytesPerRow = stride;
    destination.layout.rowsPerImage = height;
    destination.buffer = objects.buffer;
    const WGPUExtent3D extent{width, height, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &extent);
    gpu::submit(queue, encoder);

    auto mapping = std::make_shared<Pending>();
    WGPUBufferMapCallbackInfo map_callback{};
    map_callback.mode = WGPUCallbackMode_AllowProcessEvents;
    map_callback.callback = on_mapped;
    map_callback.userdata1 = share_with_callback(mapping);
    const WGPUFuture map_future =
        wgpuBufferMapAsync(objects.buffer, WGPUMapMode_Read, 0, static_cast<size_t>(size), map_callback);

    auto scope = std::make_shared<Pending>();
    WGPUPopErrorScopeCallbackInfo scope_callback{};
    scope_callback.mode = WGPUCallbackMode_AllowProcessEvents;
    scope_callback.callback = on_scope_popped;
    scope_callback.userdata1 = share_with_callback(scope);
    const WGPUFuture scope_future = wgpuDevicePopErrorScope(device, scope_callback);

    // The blocking poll: the copy and the mapping finish together.
    switch (gpu::wait_for(instance, map_future, timeout)) {
        case gpu::WaitResult::Completed: break;
        case gpu::WaitResult::TimedOut: return error_of(CaptureErrorKind::Poll, timeout_text(timeout));
        case gpu::WaitResult::Failed: return error_of(CaptureErrorKind::Poll, "the wait for the GPU failed");
    }
    if (gpu::wait_for(instance, scope_future, timeout) != gpu::WaitResult::Completed || !scope->done ||
        !mapping->done)
        return error_of(CaptureErrorKind::Poll, timeout_text(timeout));
    if (!scope->success) {
        if (mapping->success) wgpuBufferUnmap(objects.buffer);
        return error_of(CaptureErrorKind::Copy, scope->message);
    }
    if (!mapping->success) return error_of(CaptureErrorKind::Map, mapping->message);

    const auto* mapped =
        static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(objects.buffer, 0, static_cast<size_t>(size)));
    if (mapped == nullptr) {
        wgpuBufferUnmap(objects.buffer);
        return error_of(CaptureErrorKind::Map, "the mapped range is not available");
    }
    std::vector<uint8_t> image = unpad_rows(mapped, width, height, is_bgra(format));
    wgpuBufferUnmap(objects.buffer);
    return write_png(path, image, width, height);
}

}  // namespace quillat
