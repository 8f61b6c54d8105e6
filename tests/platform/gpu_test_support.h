// Shared set-up of the GPU tests: one headless device, small object builders and texture read-back.
#pragma once

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "platform/gpu/gpu.h"

namespace gpu_test {

struct Device {
    WGPUInstance instance = nullptr;
    WGPUAdapter adapter = nullptr;
    WGPUDevice device = nullptr;
    WGPUQueue queue = nullptr;
    std::string error;
};

// One device for the whole test program, made like the game makes its own (without a surface).
inline Device& shared_device() {
    static Device d = [] {
        Device made;
        made.instance = gpu::create_instance();
        if (made.instance == nullptr) {
            made.error = "no instance";
            return made;
        }
        made.adapter = gpu::request_adapter(made.instance, nullptr, made.error);
        if (made.adapter) made.device = gpu::request_device(made.instance, made.adapter, made.error);
        if (made.device) made.queue = wgpuDeviceGetQueue(made.device);
        return made;
    }();
    return d;
}

inline WGPUShaderModule shader(WGPUDevice device, const char* label, const char* wgsl) {
    WGPUShaderSourceWGSL source{};
    source.chain.sType = WGPUSType_ShaderSourceWGSL;
    source.code = gpu::sv(wgsl);
    WGPUShaderModuleDescriptor descriptor{};
    descriptor.nextInChain = &source.chain;
    descriptor.label = gpu::sv(label);
    return wgpuDeviceCreateShaderModule(device, &descriptor);
}

// A buffer created with its contents (mapped at creation, filled, unmapped).
inline WGPUBuffer buffer_with(WGPUDevice device, const char* label, WGPUBufferUsage usage, const void* data,
                              size_t size) {
    WGPUBufferDescriptor descriptor{};
    descriptor.label = gpu::sv(label);
    descriptor.usage = usage;
    descriptor.size = (size + 3) & ~size_t{3};
    descriptor.mappedAtCreation = 1;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(device, &descriptor);
    void* mapped = wgpuBufferGetMappedRange(buffer, 0, descriptor.size);
    if (mapped) std::memcpy(mapped, data, size);
    wgpuBufferUnmap(buffer);
    return buffer;
}

inline WGPUTexture texture(WGPUDevice device, const char* label, uint32_t width, uint32_t height,
                           WGPUTextureFormat format, WGPUTextureUsage usage) {
    WGPUTextureDescriptor descriptor{};
    descriptor.label = gpu::sv(label);
    descriptor.usage = usage;
    descriptor.dimension = WGPUTextureDimension_2D;
    descriptor.size = WGPUExtent3D{width, height, 1};
    descriptor.format = format;
    descriptor.mipLevelCount = 1;
    descriptor.sampleCount = 1;
    return wgpuDeviceCreateTexture(device, &descriptor);
}

// The texels of mip level 0, rows packed tightly (bytes_per_texel x width each). Empty when the read fails.
inline std::vector<uint8_t> read_texture(const Device& d, WGPUTexture source_texture, uint32_t bytes_per_texel) {
    const uint32_t width = wgpuTextureGetWidth(source_texture);
    const uint32_t height = wgpuTextureGetHeight(source_texture);
    const uint32_t row = width * bytes_per_texel;
    const uint32_t stride = (row + 255) / 256 * 256;
    WGPUBufferDescriptor descriptor{};
    descriptor.label = gpu::sv("test readback");
    descriptor.usage = WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead;
    descriptor.size = static_cast<uint64_t>(stride) * height;
    WGPUBuffer buffer = wgpuDeviceCreateBuffer(d.device, &descriptor);

    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(d.device, nullptr);
    WGPUTexelCopyTextureInfo source{};
    source.texture = source_texture;
    source.aspect = WGPUTextureAspect_All;
    WGPUTexelCopyBufferInfo destination{};
    destination.layout.bytesPerRow = stride;
    destination.layout.rowsPerImage = height;
    destination.buffer = buffer;
    const WGPUExtent3D extent{width, height, 1};
    wgpuCommandEncoderCopyTextureToBuffer(encoder, &source, &destination, &extent);
    gpu::submit(d.queue, encoder);

    auto status = std::make_shared<WGPUMapAsyncStatus>(WGPUMapAsyncStatus_Force32);
    WGPUBufferMapCallbackInfo callback{};
    callback.mode = WGPUCallbackMode_AllowProcessEvents;
    callback.callback = [](WGPUMapAsyncStatus result, WGPUStringView, void* userdata1, void*) {
        auto* holder = static_cast<std::shared_ptr<WGPUMapAsyncStatus>*>(userdata1);
        **holder = result;
        delete holder;
    };
    callback.userdata1 = new std::shared_ptr<WGPUMapAsyncStatus>(status);
    WGPUFuture future = wgpuBufferMapAsync(buffer, WGPUMapMode_Read, 0, descriptor.size, callback);
    std::vector<uint8_t> texels;
    if (gpu::wait_for(d.instance, future, std::chrono::seconds(10)) == gpu::WaitResult::Completed &&
        *status == WGPUMapAsyncStatus_Success) {
        const auto* mapped = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(buffer, 0, descriptor.size));
        if (mapped) {
            texels.resize(static_cast<size_t>(row) * height);
            for (uint32_t y = 0; y < height; ++y) std::memcpy(&texels[y * row], mapped + y * stride, row);
        }
        wgpuBufferUnmap(buffer);
    }
    wgpuBufferDestroy(buffer);
    wgpuBufferRelease(buffer);
    return texels;
}

inline float half_to_float(uint16_t half) {
    const int sign = (half >> 15) ? -1 : 1;
    const int exponent = (half >> 10) & 0x1F;
    const int mantissa = half & 0x3FF;
    if (exponent == 0) return sign * std::ldexp(static_cast<float>(mantissa), -24);
    if (exponent == 31) return mantissa ? NAN : sign * INFINITY;
    return sign * std::ldexp(static_cast<float>(mantissa + 1024), exponent - 25);
}

}  // namespace gpu_test
