// Render pipelines made on the GPU library's worker threads: they draw like pipelines made the ordinary way, in
// whatever order they are taken, and one that cannot be made reports its error once, as the ordinary way does.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tests/platform/gpu_test_support.h"

namespace {

using gpu_test::shared_device;

// One full-screen triangle in the colour the fragment entry point names.
constexpr const char* kSolidShader = R"wgsl(
@vertex fn vertex(@builtin(vertex_index) i: u32) -> @builtin(position) vec4<f32> {
  let xy = array<vec2<f32>, 3>(vec2<f32>(-1.0, -1.0), vec2<f32>(3.0, -1.0), vec2<f32>(-1.0, 3.0));
  return vec4<f32>(xy[i], 0.0, 1.0);
}
@fragment fn red() -> @location(0) vec4<f32> { return vec4<f32>(1.0, 0.0, 0.0, 1.0); }
@fragment fn green() -> @location(0) vec4<f32> { return vec4<f32>(0.0, 1.0, 0.0, 1.0); }
@fragment fn blue() -> @location(0) vec4<f32> { return vec4<f32>(0.0, 0.0, 1.0, 1.0); }
)wgsl";

struct SolidPipeline {
  WGPUColorTargetState target{.format = WGPUTextureFormat_RGBA8Unorm, .writeMask = WGPUColorWriteMask_All};
  WGPUFragmentState fragment{};
  WGPURenderPipelineDescriptor desc{};

  SolidPipeline(WGPUShaderModule module, const char* entry) {
    fragment = {.module = module, .entryPoint = {entry, WGPU_STRLEN}, .targetCount = 1, .targets = &target};
    desc = {.label = {entry, WGPU_STRLEN},
            .vertex = {.module = module, .entryPoint = {"vertex", WGPU_STRLEN}},
            .primitive = {.topology = WGPUPrimitiveTopology_TriangleList, .frontFace = WGPUFrontFace_CCW,
                          .cullMode = WGPUCullMode_None},
            .multisample = {.count = 1, .mask = 0xFFFFFFFF},
            .fragment = &fragment};
  }
};

// The colour the pipeline draws over a 4 x 4 target: its first texel.
std::vector<uint8_t> drawn_by(const gpu_test::Device& d, WGPURenderPipeline pipeline) {
  std::vector<uint8_t> texels =
      gpu_test::pass_over_small_target(d, "pipeline test target", {0, 0, 0, 0}, [&](WGPURenderPassEncoder pass) {
        wgpuRenderPassEncoderSetPipeline(pass, pipeline);
        wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
      });
  texels.resize(std::min<size_t>(texels.size(), 4));
  return texels;
}

TEST(PipelinesOnWorkers, EachDrawsLikeTheOrdinaryOneWhateverTheOrderTaken) {
  const gpu_test::Device& d = shared_device();
  ASSERT_NE(d.device, nullptr) << "no GPU device: " << d.error;
  const uint64_t errors = gpu::error_count();
  auto module = gpu::create_shader(d.device, "solid shader", kSolidShader);
  const SolidPipeline red(module.get(), "red"), green(module.get(), "green"), blue(module.get(), "blue");
  gpu::PipelineOrder orders[] = {gpu::begin_pipeline(d.device, &red.desc), gpu::begin_pipeline(d.device, &green.desc),
                                 gpu::begin_pipeline(d.device, &blue.desc)};
  // Taken last to first; each is compared with the same descriptor made the ordinary way.
  for (int k = 2; k >= 0; --k) {
    gpu::GpuRef<WGPURenderPipeline> made = gpu::finish_pipeline(d.device, orders[k]);
    ASSERT_TRUE(made);
    gpu::GpuRef<WGPURenderPipeline> ordinary(wgpuDeviceCreateRenderPipeline(d.device, orders[k].descriptor));
    const std::vector<uint8_t> expected = drawn_by(d, ordinary.get());
    ASSERT_EQ(expected.size(), 4u);
    EXPECT_EQ(expected[static_cast<size_t>(k)], 255) << k;  // red, green, blue in turn
    EXPECT_EQ(drawn_by(d, made.get()), expected) << k;
  }
  EXPECT_EQ(gpu::error_count(), errors);
}

TEST(PipelinesOnWorkers, OneThatCannotBeMadeReportsItsErrorOnce) {
  const gpu_test::Device& d = shared_device();
  ASSERT_NE(d.device, nullptr) << "no GPU device: " << d.error;
  const uint64_t errors = gpu::error_count();
  auto module = gpu::create_shader(d.device, "solid shader", kSolidShader);
  const SolidPipeline missing(module.get(), "no_such_entry_point");
  ::testing::internal::CaptureStderr();
  gpu::PipelineOrder order = gpu::begin_pipeline(d.device, &missing.desc);
  gpu::GpuRef<WGPURenderPipeline> made = gpu::finish_pipeline(d.device, order);
  wgpuInstanceProcessEvents(d.instance);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(made);  // an error object, as the ordinary way gives
  EXPECT_EQ(gpu::error_count(), errors + 1);
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_EQ(printed.rfind("WebGPU error: ", 0), 0u) << printed;
}

}  // namespace
