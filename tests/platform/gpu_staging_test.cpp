// The upload batch through the kept staging buffer: what it copies arrives byte for byte, the buffer is taken
// again once mapped, and uploads it has no room for still arrive.
#include <gtest/gtest.h>

#include <numeric>
#include <vector>

#include "platform/gpu/staging.h"
#include "tests/platform/gpu_test_support.h"

namespace {

using gpu::GpuRef;

struct TextureCase {
  uint32_t width, height;
};
// Rows of 4, 12, 256 and 260 bytes: one row shorter than a copy row, one exactly one, one just over.
constexpr TextureCase kTextures[] = {{1, 1}, {3, 2}, {64, 4}, {65, 3}};
constexpr size_t kBufferSizes[] = {1, 10, 4099};

std::vector<uint8_t> pattern(size_t size, uint8_t seed) {
  std::vector<uint8_t> bytes(size);
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(seed + i * 7 + (i >> 8));
  return bytes;
}

// The buffer's bytes, read through a copy into a mappable buffer.
std::vector<uint8_t> read_buffer(const gpu_test::Device& d, WGPUBuffer source, uint64_t size) {
  auto readable =
      gpu::create_buffer(d.device, "staging test read", WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead, size);
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(d.device, nullptr);
  wgpuCommandEncoderCopyBufferToBuffer(encoder, source, 0, readable.get(), 0, size);
  gpu::submit(d.queue, encoder);
  if (!gpu::map_for_reading(d.instance, readable.get(), size, std::chrono::seconds(10)).success) return {};
  const auto* mapped = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(readable.get(), 0, size));
  std::vector<uint8_t> bytes(mapped, mapped + size);
  wgpuBufferUnmap(readable.get());
  return bytes;
}

// One mip level of a texture, rows packed tightly.
std::vector<uint8_t> read_level(const gpu_test::Device& d, WGPUTexture texture, uint32_t level, uint32_t width,
                                uint32_t height) {
  const uint32_t pitch = (width * 4 + 255) / 256 * 256;
  auto readable = gpu::create_buffer(d.device, "staging test level", WGPUBufferUsage_CopyDst | WGPUBufferUsage_MapRead,
                                     uint64_t{pitch} * height);
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(d.device, nullptr);
  WGPUTexelCopyTextureInfo from{
      .texture = texture, .mipLevel = level, .origin = {0, 0, 0}, .aspect = WGPUTextureAspect_All};
  WGPUTexelCopyBufferInfo to{.layout = {.offset = 0, .bytesPerRow = pitch, .rowsPerImage = height},
                             .buffer = readable.get()};
  WGPUExtent3D extent{width, height, 1};
  wgpuCommandEncoderCopyTextureToBuffer(encoder, &from, &to, &extent);
  gpu::submit(d.queue, encoder);
  const uint64_t size = uint64_t{pitch} * height;
  if (!gpu::map_for_reading(d.instance, readable.get(), size, std::chrono::seconds(10)).success) return {};
  const auto* mapped = static_cast<const uint8_t*>(wgpuBufferGetConstMappedRange(readable.get(), 0, size));
  std::vector<uint8_t> texels;
  for (uint32_t y = 0; y < height; ++y) texels.insert(texels.end(), mapped + y * pitch, mapped + y * pitch + width * 4);
  wgpuBufferUnmap(readable.get());
  return texels;
}

class StagingBufferTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(d.device, nullptr) << "no GPU device: " << d.error;
    errors_before = gpu::error_count();
  }
  void TearDown() override { EXPECT_EQ(gpu::error_count(), errors_before) << "uncaptured GPU errors"; }

  uint64_t room_of_everything() const {
    uint64_t room = 0;
    for (size_t size : kBufferSizes) room += gpu::StagingBuffer::buffer_room(size);
    for (const TextureCase& t : kTextures) room += gpu::StagingBuffer::texture_level_room(t.width, t.height);
    // The second level of a 5 x 3 texture with rows 20 bytes apart (2 x 1 texels).
    return room + gpu::StagingBuffer::texture_level_room(2, 1);
  }

  // Uploads every case through `staging` (its batch already open, or not) and checks what arrived.
  void upload_and_check(gpu::StagingBuffer& staging, uint8_t seed) {
    std::vector<std::pair<GpuRef<WGPUBuffer>, std::vector<uint8_t>>> buffers;
    for (size_t size : kBufferSizes) {
      std::vector<uint8_t> bytes = pattern(size, seed);
      buffers.emplace_back(staging.buffer_with_data("staging test", WGPUBufferUsage_Vertex | WGPUBufferUsage_CopySrc,
                                                    bytes.data(), size),
                           std::move(bytes));
    }
    std::vector<std::pair<GpuRef<WGPUTexture>, std::vector<uint8_t>>> textures;
    for (const TextureCase& t : kTextures) {
      std::vector<uint8_t> texels = pattern(size_t{t.width} * t.height * 4, seed + 1);
      GpuRef<WGPUTexture> texture =
          gpu::create_texture(d.device, "staging test", t.width, t.height, WGPUTextureFormat_RGBA8Unorm,
                              WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc);
      staging.write_texture_level(texture.get(), 0, texels.data(), t.width * 4, t.width, t.height);
      textures.emplace_back(std::move(texture), std::move(texels));
    }
    // A second mip level, its source rows wider than its texels.
    GpuRef<WGPUTexture> mipped = gpu::create_texture(d.device, "staging test mips", 5, 3, WGPUTextureFormat_RGBA8Unorm,
                                                     WGPUTextureUsage_CopyDst | WGPUTextureUsage_CopySrc, 2);
    const std::vector<uint8_t> rows = pattern(20, seed + 2);
    staging.write_texture_level(mipped.get(), 1, rows.data(), 20, 2, 1);
    staging.end();
    staging.submit();

    for (const auto& [buffer, bytes] : buffers) {
      std::vector<uint8_t> expected = bytes;
      expected.resize((bytes.size() + 3) / 4 * 4, 0);  // padded to 4 with zeros
      EXPECT_EQ(read_buffer(d, buffer.get(), expected.size()), expected) << bytes.size() << " bytes";
    }
    for (size_t i = 0; i < textures.size(); ++i)
      EXPECT_EQ(read_level(d, textures[i].first.get(), 0, kTextures[i].width, kTextures[i].height), textures[i].second)
          << kTextures[i].width << " x " << kTextures[i].height;
    EXPECT_EQ(read_level(d, mipped.get(), 1, 2, 1), std::vector<uint8_t>(rows.begin(), rows.begin() + 8));
  }

  const gpu_test::Device& d = gpu_test::shared_device();
  uint64_t errors_before = 0;
};

TEST_F(StagingBufferTest, CopiesArriveExactlyAndTheBufferIsTakenAgainOnceMapped) {
  gpu::StagingBuffer staging;
  const uint64_t room = room_of_everything();
  ASSERT_TRUE(staging.begin(d.device, d.queue, room));
  EXPECT_GE(staging.capacity(), room);
  EXPECT_FALSE(staging.begin(d.device, d.queue, room)) << "a second batch while one is open";
  upload_and_check(staging, 3);
  const uint64_t capacity = staging.capacity();

  // The read-backs above waited for the GPU, so the buffer is mapped again: the next batch reuses it.
  ASSERT_TRUE(staging.begin(d.device, d.queue, room));
  upload_and_check(staging, 101);
  EXPECT_EQ(staging.capacity(), capacity);
  EXPECT_EQ(staging.batches(), 2u);
  EXPECT_EQ(staging.reuses(), 1u);

  // A larger batch grows the buffer.
  ASSERT_TRUE(staging.begin(d.device, d.queue, capacity + 1));
  EXPECT_GT(staging.capacity(), capacity);
  upload_and_check(staging, 55);
  EXPECT_EQ(staging.reuses(), 1u);

  // A closed batch that was never submitted goes to the GPU when the next one begins.
  ASSERT_TRUE(staging.begin(d.device, d.queue, room));
  const std::vector<uint8_t> bytes = pattern(64, 200);
  GpuRef<WGPUBuffer> buffer =
      staging.buffer_with_data("staging test", WGPUBufferUsage_Vertex | WGPUBufferUsage_CopySrc, bytes.data(), 64);
  staging.end();
  if (staging.begin(d.device, d.queue, room)) staging.end();  // taken or not: the closed batch is submitted
  staging.submit();
  EXPECT_EQ(read_buffer(d, buffer.get(), 64), bytes);
}

TEST_F(StagingBufferTest, UploadsBeyondTheRoomAskedForStillArrive) {
  gpu::StagingBuffer staging;
  // Room for the first buffer only (the buffer itself is a whole MiB, so fill it first).
  ASSERT_TRUE(staging.begin(d.device, d.queue, 1));
  std::vector<uint8_t> filler(staging.capacity() - 16);
  staging.buffer_with_data("filler", WGPUBufferUsage_Vertex, filler.data(), filler.size());
  upload_and_check(staging, 9);
}

TEST_F(StagingBufferTest, RefusesWhatItCannotTake) {
  gpu::StagingBuffer staging;
  EXPECT_FALSE(staging.begin(d.device, d.queue, 0));
  EXPECT_FALSE(staging.begin(nullptr, d.queue, 16));
  EXPECT_FALSE(staging.begin(d.device, d.queue, (256ull << 20) + 1)) << "more than one buffer may hold";
  EXPECT_FALSE(staging.open());
  EXPECT_EQ(staging.batches(), 0u);
}

}  // namespace
