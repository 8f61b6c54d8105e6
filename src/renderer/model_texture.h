// Model textures: one decoded RGBA8 image as a mip-mapped sRGB texture with its sampler and bind group.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "platform/gpu/gpu_ref.h"
#include "platform/gpu/staging.h"

namespace ulvena {

using gpu::GpuRef;

// One level of a mip chain: RGBA8 texels, row 0 first.
struct MipLevel {
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> pixels;  // width x height x 4 bytes
};

// floor(log2(max(w, h))) + 1; 0 for an image with a zero side.
uint32_t mip_level_count(uint32_t width, uint32_t height);

// The next level: each texel the truncated mean of the 2x2 block at (2x, 2y), per channel, alpha included; a
// side of 1 pairs a texel with itself, and the last column or row of an odd side above 1 is not sampled.
MipLevel downsample(const MipLevel& level);

// Level 0 (a copy of the pixels) and every level after it, each computed from the one before.
std::vector<MipLevel> build_mip_chain(std::span<const uint8_t> pixels, uint32_t width, uint32_t height);

// Whether an image can become a texture on a device whose largest 2D texture side is `max_dimension`: both
// sides from 1 to that limit and at least width x height x 4 bytes of pixels.
bool model_image_usable(size_t byte_count, uint32_t width, uint32_t height, uint32_t max_dimension);

// One image made ready for the GPU, which needs no device and can run on any thread: the full mip chain of
// its pixels, or of one opaque white texel when the image cannot be a texture (a zero side, a side above
// `max_dimension`, too few bytes).
struct PreparedTexture {
  std::vector<MipLevel> chain;  // level 0 first, never empty
};
PreparedTexture prepare_model_texture(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                      uint32_t max_dimension);

// An image's decoded RGBA8 pixels, as a caller of prepare_model_textures lists them.
struct ModelImage {
  std::span<const uint8_t> pixels;  // width x height x 4 bytes, row 0 first
  uint32_t width = 0;
  uint32_t height = 0;
};

// prepare_model_texture for every image, in order, the images spread over the available cores (each image's
// chain is the same as built alone).
std::vector<PreparedTexture> prepare_model_textures(std::span<const ModelImage> images, uint32_t max_dimension);

// "model texture" holding a prepared chain, "model sampler" (repeat, linear, anisotropy 4) and "model texture
// bind group" under `layout`. With an open `staging` batch the levels are written by its copies, otherwise
// through the queue.
GpuRef<WGPUBindGroup> upload_model_texture(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout layout,
                                           const PreparedTexture& prepared, gpu::StagingBuffer* staging = nullptr);

// "model texture" with its full CPU-built mip chain, "model sampler" (repeat, linear, anisotropy 4) and
// "model texture bind group" under `layout` (the Renderer's material layout). An image that cannot be a
// texture (a zero side, a side above the device's limit, too few bytes) becomes one opaque white texel, so the
// mesh still draws and no invalid bind group reaches a frame.
GpuRef<WGPUBindGroup> create_model_texture(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout layout,
                                           std::span<const uint8_t> pixels, uint32_t width, uint32_t height);

}  // namespace ulvena
