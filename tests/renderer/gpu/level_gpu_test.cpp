// Every shipped level loads from the embedded table and goes onto the GPU with no validation error.
#include <gtest/gtest.h>

#include <set>

#include "src/game/level.h"
#include "src/renderer/model_upload.h"
#include "src/renderer/renderer.h"
#include "tests/platform/gpu_test_support.h"
#include "tests/renderer/gpu/scene_target_test.h"

namespace ulvena {
namespace {

// The test builds its own 1280x720 BGRA8 renderer rather than using a fixture, and reads
// gpu::error_count before any level is uploaded, so a validation error from any of the eight
// uploads fails the last check.
TEST(LevelGpu, EveryShippedLevelUploadsWithTexturesAndTranslucency) {
  gpu_test::Device& d = gpu_test::shared_device();
  ASSERT_NE(d.device, nullptr) << d.error;
  gpu::SurfaceConfig config;
  config.format = WGPUTextureFormat_BGRA8Unorm;
  config.width = 1280;
  config.height = 720;
  Renderer renderer = create_renderer(d.device, d.queue, config);
  const uint64_t errors_before = gpu::error_count();

  size_t textured = 0, translucent = 0;
  for (const char* id : {"ulvena", "leaf_kingdom", "twilight_kingdom", "sweet_kingdom", "shiver_kingdom",
                         "sand_kingdom", "heat_kingdom", "aqua_kingdom"}) {
    std::optional<Level> level = load_level(id, load_asset);
    ASSERT_TRUE(level) << id;
    // The per-index checks below assume upload_level returns one GpuMesh per level mesh, in the
    // same order.
    std::vector<GpuMesh> meshes = upload_level(d.device, d.queue, renderer, *level);
    ASSERT_EQ(meshes.size(), level->meshes.size()) << id;
    for (size_t i = 0; i < meshes.size(); ++i) {
      EXPECT_EQ(meshes[i].index_count, level->meshes[i].indices.size()) << id << " mesh " << i;
      EXPECT_EQ(meshes[i].opacity, level->meshes[i].opacity) << id << " mesh " << i;
      // A material bind group is required only for meshes that carry an image; untextured meshes
      // are not checked for one.
      if (level->meshes[i].image) {
        EXPECT_TRUE(meshes[i].material_bind_group) << id << " mesh " << i;
        ++textured;
      }
      if (meshes[i].opacity < 1.0f) ++translucent;
    }
  }
  // Both counts are summed over all eight levels, so one textured and one translucent mesh
  // anywhere is enough to pass.
  EXPECT_GT(textured, 0u);
  EXPECT_GT(translucent, 0u);
  EXPECT_EQ(gpu::error_count(), errors_before);
}

class LevelFrameGpu : public SceneTargetTest<160> {};

// A level's upload through the renderer's kept staging buffer (the first making it, the second finding it mapped
// again) draws exactly the pixels of the same level uploaded the ordinary way, textures and mip levels included.
TEST_F(LevelFrameGpu, UploadsThroughTheStagingBufferDrawTheSamePixels) {
  const Level level = load_level_or_empty("ulvena", load_asset);
  ASSERT_FALSE(level.meshes.empty());
  ASSERT_FALSE(level.images.empty());
  camera.target = level.spawn + Vector{0.0f, 1.5f, 0.0f};
  camera.pitch = 0.55f;
  auto frame_of = [&](const std::vector<GpuMesh>& meshes) {
    FrameScene scene;
    scene.level_meshes = meshes;
    return draw(scene);
  };
  const std::vector<uint8_t> ordinary = frame_of(upload_meshes<LevelMesh>(
      d.device, d.queue, renderer_->material_bind_group_layout.get(), level.meshes, level.images));
  std::set<uint32_t> colours;
  // Each pixel is packed as R | G<<8 | B<<16, with alpha left out; for example (1, 2, 3) becomes
  // 0x030201.
  for (size_t i = 0; i + 3 < ordinary.size(); i += 4)
    colours.insert(ordinary[i] | ordinary[i + 1] << 8 | ordinary[i + 2] << 16);
  EXPECT_GT(colours.size(), 200u) << "the view shows the level's textured surfaces";

  // The counters are read after the ordinary upload, so the two expected deltas cover only the two
  // staged uploads: two batches, with the second counted as one reuse.
  const gpu::StagingBuffer& staging = *renderer_->level_staging;
  const uint64_t batches = staging.batches(), reuses = staging.reuses();
  // The frames are compared byte for byte, so any texel or mip level that differs fails.
  EXPECT_EQ(frame_of(upload_level(d.device, d.queue, *renderer_, level)), ordinary);
  EXPECT_EQ(frame_of(upload_level(d.device, d.queue, *renderer_, level)), ordinary);
  EXPECT_EQ(staging.batches(), batches + 2);
  EXPECT_EQ(staging.reuses(), reuses + 1);
}

}  // namespace
}  // namespace ulvena
