// Model textures: the CPU mip chain (box filter with truncation) and the texture, sampler and bind group.
#include "src/renderer/model_texture.h"

#include <algorithm>
#include <bit>

#include "platform/gpu/bindings.h"
#include "platform/gpu/builders.h"
#include "src/base/parallel.h"

namespace ulvena {

uint32_t mip_level_count(uint32_t width, uint32_t height) {
  if (width == 0 || height == 0) return 0;
  // The bit width of the longer side is the number of halvings down to 1, plus the base. 256 gives
  // 9 levels (256 to 1), and 300 also gives 9 (300, 150, 75, 37, 18, 9, 4, 2, 1). A zero side
  // gives 0.
  return static_cast<uint32_t>(std::bit_width(std::max(width, height)));
}

MipLevel downsample(const MipLevel& level) {
  MipLevel next;
  // Halving truncates and stops at 1, so a 5-wide level becomes 2 wide and its last column is
  // never read.
  next.width = std::max(level.width / 2, 1u);
  next.height = std::max(level.height / 2, 1u);
  next.pixels.resize(static_cast<size_t>(next.width) * next.height * 4);
  // When a side is already 1 the step is 0, so the same texel is read twice instead of reading
  // past the row. A 1x4 level averages only vertical pairs.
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
        // Four bytes sum to at most 1020, which fits in unsigned; the division by 4 truncates.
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
  // Copies at most width × height × 4 bytes and pads short input with zeros, so downsample always
  // reads full rows.
  base.pixels.assign(pixels.begin(), pixels.begin() + static_cast<std::ptrdiff_t>(std::min(bytes, pixels.size())));
  base.pixels.resize(bytes, 0);
  chain.push_back(std::move(base));
  while (chain.size() < count) chain.push_back(downsample(chain.back()));
  return chain;
}

bool model_image_usable(size_t byte_count, uint32_t width, uint32_t height, uint32_t max_dimension) {
  if (width == 0 || height == 0 || width > max_dimension || height > max_dimension) return false;
  // Dividing rather than multiplying keeps width × height × 4 from overflowing. 1000 bytes at
  // width 10 hold 25 rows: enough for a height of 20, but not 30.
  return byte_count / 4 / width >= height;
}

PreparedTexture prepare_model_texture(std::span<const uint8_t> pixels, uint32_t width, uint32_t height,
                                      uint32_t max_dimension) {
  static const uint8_t kWhite[4] = {255, 255, 255, 255};
  // An unusable image becomes one white texel, so every result has at least one level and
  // upload_model_texture can read chain.front().
  if (!model_image_usable(pixels.size(), width, height, max_dimension)) {
    pixels = std::span<const uint8_t>(kWhite, 4);
    width = height = 1;
  }
  return {build_mip_chain(pixels, width, height)};
}

std::vector<PreparedTexture> prepare_model_textures(std::span<const ModelImage> images, uint32_t max_dimension) {
  std::vector<PreparedTexture> prepared(images.size());
  // The largest images first, so that a big one is not left to run alone at the end.
  std::vector<size_t> order(images.size());
  for (size_t i = 0; i < order.size(); ++i) order[i] = i;
  // Texel counts are taken in 64 bits so width × height cannot wrap. stable_sort keeps equal sizes
  // in input order.
  auto texels = [&](size_t i) { return uint64_t(images[i].width) * images[i].height; };
  std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return texels(a) > texels(b); });
  // order is a permutation, so each slot of prepared is written by exactly one task.
  parallel_for(order.size(), [&](size_t k) {
    const ModelImage& image = images[order[k]];
    prepared[order[k]] = prepare_model_texture(image.pixels, image.width, image.height, max_dimension);
  });
  return prepared;
}

GpuRef<WGPUBindGroup> upload_model_texture(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout layout,
                                           const PreparedTexture& prepared, gpu::StagingBuffer* staging) {
  const std::vector<MipLevel>& chain = prepared.chain;
  GpuRef<WGPUTexture> texture = gpu::create_texture(
      device, "model texture", chain.front().width, chain.front().height, WGPUTextureFormat_RGBA8UnormSrgb,
      WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst, static_cast<uint32_t>(chain.size()));
  for (uint32_t k = 0; k < chain.size(); ++k) {
    const MipLevel& level = chain[k];
    // Rows are width × 4 bytes with no padding. An open staging batch copies the level; otherwise
    // the queue writes it directly.
    if (staging && staging->open())
      staging->write_texture_level(texture.get(), k, level.pixels.data(), level.width * 4, level.width, level.height);
    else
      gpu::write_texture(queue, texture.get(), k, level.pixels.data(), level.pixels.size(), level.width * 4,
                         level.width, level.height);
  }
  GpuRef<WGPUTextureView> view = gpu::create_view(texture.get());
  GpuRef<WGPUSampler> sampler = gpu::create_sampler(device, "model sampler",
                                                    {.address = WGPUAddressMode_Repeat,
                                                     .filter = WGPUFilterMode_Linear,
                                                     .mipmap_filter = WGPUMipmapFilterMode_Linear,
                                                     .max_anisotropy = 4});
  // The group keeps the view, the texture and the sampler alive; our own references go with this scope.
  return gpu::create_bind_group(device, "model texture bind group", layout,
                                {gpu::view_binding(0, view.get()), gpu::sampler_binding(1, sampler.get())});
}

GpuRef<WGPUBindGroup> create_model_texture(WGPUDevice device, WGPUQueue queue, WGPUBindGroupLayout layout,
                                           std::span<const uint8_t> pixels, uint32_t width, uint32_t height) {
  // One-shot path: prepares the image on the calling thread against the device's largest texture
  // side, then uploads through the queue.
  return upload_model_texture(device, queue, layout,
                              prepare_model_texture(pixels, width, height, gpu::max_texture_side(device)));
}

}  // namespace ulvena
