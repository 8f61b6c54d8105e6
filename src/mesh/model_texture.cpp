// Model textures: the CPU mip chain (box filter with truncation) and the texture, sampler and bind group.
#include "src/mesh/model_texture.h"

#include <algorithm>
#include <bit>

namespace ulvena {

// The count is the bit width of the larger side, which gives one level per halving down to 1. For
// example, 300x5 gives bit_width(300) = 9 levels, widths 300, 150, 75, 37, 18, 9, 4, 2, 1. A zero
// side gives 0 levels.
uint32_t mip_level_count(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return 0;
  return static_cast<uint32_t>(std::bit_width(std::max(width, height)));
}

// This is a 2x2 box filter. An odd side drops its last source column or row: 5 texels become 2,
// averaged from texels 0 to 3, and texel 4 is ignored.
MipLevel downsample(const MipLevel& level) {
  MipLevel next;
  next.width = std::max(level.width / 2, 1u);
  next.height = std::max(level.height / 2, 1u);
  next.pixels.resize(static_cast<size_t>(next.width) * next.height * 4);
  // On a side of 1 the step is 0, so the same texel is read twice and only the other axis is
  // averaged.
  const uint32_t step_x = level.width > 1 ? 1 : 0;
  const uint32_t step_y = level.height > 1 ? 1 : 0;
  const size_t row = static_cast<size_t>(level.width) * 4;
  for (uint32_t y = 0; y < next.height; ++y) {
    const uint8_t* top = level.pixels.data() + static_cast<size_t>(2 * y) * row;
    const uint8_t* bottom = level.pixels.data() + static_cast<size_t>(2 * y + step_y) * row;
    uint8_t* out = next.pixels.data() + static_cast<size_t>(y) * next.width * 4;
    for (uint32_t x = 0; x < next.width; ++x) {
      const size_t a = static_cast<size_t>(2 * x) * 4;
      const size_t b = static_cast<size_t>(2 * x + step_x) * 4;
      for (int c = 0; c < 4; ++c) {
        // The sum is at most 1020, which fits in unsigned, and the division truncates: 1+2+2+2 = 7
        // gives 1.
        const unsigned sum = top[a + c] + top[b + c] + bottom[a + c] + bottom[b + c];
        out[x * 4 + c] = static_cast<uint8_t>(sum / 4);
      }
    }
  }
  return next;
}

std::vector<MipLevel> build_mip_chain(std::span<const uint8_t> pixels, uint32_t width, uint32_t height) {
  std::vector<MipLevel> chain;
  const uint32_t count = mip_level_count(width, height);
  if (count == 0) return chain;
  chain.reserve(count);
  MipLevel base{width, height, {}};
  const size_t bytes = static_cast<size_t>(width) * height * 4;
  // Input shorter than width*height*4 is padded with zero bytes, and longer input is cut off, so
  // every level has exactly the size its dimensions call for.
  base.pixels.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, pixels.size())));
  base.pixels.resize(bytes, 0);
  chain.push_back(std::move(base));
  while (chain.size() < count) chain.push_back(downsample(chain.back()));
  return chain;
}

bool model_image_usable(size_t byte_count, uint32_t width, uint32_t height, uint32_t max_dimension) {
  if (width == 0 || height == 0 || width > max_dimension || height > max_dimension) return false;
  // Dividing instead of multiplying checks the byte count without forming width*height*4. For
  // example, 16x16 needs 1024 bytes: 1020 bytes give 1020/4/16 = 15, which is below 16, so the
  // image is rejected.
  return byte_count / 4 / width >= height;
}

GpuRef<WGPUBindGroup> create_model_texture(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout layout,
                                           std::span<const uint8_t> pixels, uint32_t width, uint32_t height) {
  WGPULimits limits{};
  uint32_t max_dimension = 8192;  // the WebGPU default, should the query fail
  if (wgpuDeviceGetLimits(device, &limits) == WGPUStatus_Success) max_dimension = limits.maxTextureDimension2D;
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  // An unusable image becomes a single white texel, and its chain is one level.
  if (!model_image_usable(pixels.size(), width, height, max_dimension)) {
    pixels = std::span<const uint8_t>(kWhite, 4);
    width = height = 1;
  }
  const std::vector<MipLevel> chain = build_mip_chain(pixels, width, height);

  WGPUTextureDescriptor texture_desc{
      .label = {"model texture", WGPU_STRLEN},
      .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst,
      .dimension = WGPUTextureDimension_2D,
      .size = {width, height, 1},
      .format = WGPUTextureFormat_RGBA8UnormSrgb,
      .mipLevelCount = static_cast<uint32_t>(chain.size()),
      .sampleCount = 1,
  };
  GpuRef<WGPUTexture> texture(wgpuDeviceCreateTexture(device, &texture_desc));
  // Each level is written with its own bytesPerRow of width*4. Queue texture writes do not need
  // the 256-byte row alignment that buffer copies do.
  for (uint32_t k = 0; k < chain.size(); ++k) {
    const MipLevel& level = chain[k];
    WGPUTexelCopyTextureInfo dst{.texture = texture.get(), .mipLevel = k, .origin = {0, 0, 0},
                                 .aspect = WGPUTextureAspect_All};
    WGPUTexelCopyBufferLayout data_layout{.offset = 0, .bytesPerRow = level.width * 4, .rowsPerImage = level.height};
    WGPUExtent3D extent{level.width, level.height, 1};
    wgpuQueueWriteTexture(queue, &dst, level.pixels.data(), level.pixels.size(), &data_layout, &extent);
  }
  GpuRef<WGPUTextureView> view(wgpuTextureCreateView(texture.get(), nullptr));

  // Repeat on U and V makes coordinates outside 0 to 1 tile. lodMaxClamp 32 exceeds any chain
  // length, so every level can be sampled. WebGPU allows maxAnisotropy above 1 only when the mag,
  // min and mipmap filters are all linear.
  WGPUSamplerDescriptor sampler_desc{
      .label = {"model sampler", WGPU_STRLEN},
      .addressModeU = WGPUAddressMode_Repeat,
      .addressModeV = WGPUAddressMode_Repeat,
      .addressModeW = WGPUAddressMode_ClampToEdge,
      .magFilter = WGPUFilterMode_Linear,
      .minFilter = WGPUFilterMode_Linear,
      .mipmapFilter = WGPUMipmapFilterMode_Linear,
      .lodMinClamp = 0.0f,
      .lodMaxClamp = 32.0f,
      .compare = WGPUCompareFunction_Undefined,
      .maxAnisotropy = 4,
  };
  GpuRef<WGPUSampler> sampler(wgpuDeviceCreateSampler(device, &sampler_desc));

  // Bindings 0 and 1 must match the texture and sampler entries of the layout passed in.
  WGPUBindGroupEntry entries[2] = {
      {.binding = 0, .size = WGPU_WHOLE_SIZE, .textureView = view.get()},
      {.binding = 1, .size = WGPU_WHOLE_SIZE, .sampler = sampler.get()},
  };
  WGPUBindGroupDescriptor group_desc{
      .label = {"model texture bind group", WGPU_STRLEN}, .layout = layout, .entryCount = 2, .entries = entries};
  // The group keeps the view, the texture and the sampler alive; our own references go with this scope.
  return GpuRef<WGPUBindGroup>(wgpuDeviceCreateBindGroup(device, &group_desc));
}

}  // namespace ulvena
