// Test fixture: a Renderer on the shared headless device drawing frames into a square RGBA8 target read back.
#pragma once
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/gpu/builders.h"
#include "src/renderer/renderer.h"
#include "src/renderer/scene_passes.h"
#include "tests/platform/gpu_test_support.h"

namespace ulvena {

template <uint32_t Size>
class SceneTargetTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    const gpu_test::Device& d = gpu_test::shared_device();
    if (!d.device) return;
    gpu::SurfaceConfig config;
    config.format = WGPUTextureFormat_RGBA8Unorm;
    config.width = Size;
    config.height = Size;
    renderer_ = std::make_unique<Renderer>(create_renderer(d.device, d.queue, config));
    target_ = GpuRef<WGPUTexture>(gpu_test::texture(
        d.device, "test target", Size, Size, WGPUTextureFormat_RGBA8Unorm,
        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc | WGPUTextureUsage_TextureBinding));
    target_view_ = gpu::create_view(target_.get());
  }
  static void TearDownTestSuite() {
    target_view_.reset();
    target_.reset();
    renderer_.reset();
  }

  // Derived fixtures call this first and stop on a fatal failure.
  void SetUp() override {
    ASSERT_NE(d.device, nullptr) << "no GPU device: " << d.error;
    camera.aspect = 1.0f;
    errors_before = gpu::error_count();
  }
  void TearDown() override { EXPECT_EQ(gpu::error_count(), errors_before) << "uncaptured GPU errors"; }

  // Draws the scene into the test target and reads it back.
  std::vector<uint8_t> draw(const FrameScene& scene) {
    SceneFrameInput input;
    input.camera = &camera;
    input.scene = &scene;
    draw_scene(*renderer_, d.device, d.queue, input, target_view_.get());
    return gpu_test::read_texture(d, target_.get(), 4);
  }

  const gpu_test::Device& d = gpu_test::shared_device();
  Camera camera;
  uint64_t errors_before = 0;
  static inline std::unique_ptr<Renderer> renderer_;
  static inline GpuRef<WGPUTexture> target_;
  static inline GpuRef<WGPUTextureView> target_view_;
};

}  // namespace ulvena
