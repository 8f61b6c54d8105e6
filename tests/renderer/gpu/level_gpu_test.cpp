// Every shipped level loads from the embedded table and goes onto the GPU with no validation error.
#include <gtest/gtest.h>

#include "src/game/level.h"
#include "src/renderer/model_upload.h"
#include "src/renderer/renderer.h"
#include "tests/platform/gpu_test_support.h"

namespace ulvena {
namespace {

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
    std::vector<GpuMesh> meshes = upload_level(d.device, d.queue, renderer, *level);
    ASSERT_EQ(meshes.size(), level->meshes.size()) << id;
    for (size_t i = 0; i < meshes.size(); ++i) {
      EXPECT_EQ(meshes[i].index_count, level->meshes[i].indices.size()) << id << " mesh " << i;
      EXPECT_EQ(meshes[i].opacity, level->meshes[i].opacity) << id << " mesh " << i;
      if (level->meshes[i].image) {
        EXPECT_TRUE(meshes[i].material_bind_group) << id << " mesh " << i;
        ++textured;
      }
      if (meshes[i].opacity < 1.0f) ++translucent;
    }
  }
  EXPECT_GT(textured, 0u);
  EXPECT_GT(translucent, 0u);
  EXPECT_EQ(gpu::error_count(), errors_before);
}

}  // namespace
}  // namespace ulvena
