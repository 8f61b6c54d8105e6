// Captures of real rendered textures on the software Vulkan device, decoded back from the PNG files.
#include <unistd.h>

#include <array>
#include <cmath>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/gpu/gpu.h"
#include "quillat/src/capture.h"
#include "quillat/tests/png_decode.h"
#include "tests/platform/gpu_test_support.h"

namespace {

namespace fs = std::filesystem;

// One device for the whole suite (bringing up the software adapter takes a noticeable moment), made as the
// game makes its own.
using gpu_test::Device;
using gpu_test::shared_device;

// Tests save_texture_png end to end on one shared software device: each test renders into a small
// texture with draw_triangle, captures it, then decodes the PNG and checks pixels or the error
// text. The CaptureGpu fixture gives each test its own temporary directory and compares the
// device's error count before and after, so a capture that raises a GPU error fails even if it
// returns success. Expected bytes come from encode_unorm, which applies the sRGB curve for sRGB
// targets.
constexpr uint32_t kWidth = 100;  // 400 bytes a row: padded to 512 in the read-back
constexpr uint32_t kHeight = 60;

// The three corners lie within ±0.5 in clip space, so the triangle covers the texture's centre but
// none of its four corners, and every fragment is the same orange.
const char* const kTriangleShader = R"(
@vertex fn vs(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
    var corners = array<vec2f, 3>(vec2f(-0.5, -0.5), vec2f(0.5, -0.5), vec2f(0.0, 0.5));
    return vec4f(corners[i], 0.0, 1.0);
}
@fragment fn fs() -> @location(0) vec4f { return vec4f(0.8, 0.4, 0.0, 1.0); }
)";

// Each test target has the kWidth x kHeight size, except the large one the timeout test makes
// through gpu_test::texture directly.
WGPUTexture make_target(WGPUDevice device, WGPUTextureFormat format, WGPUTextureUsage usage) {
  return gpu_test::texture(device, "capture target", kWidth, kHeight, format, usage);
}

// Clears the texture to (0.1, 0.2, 0.3, 1) and draws an orange triangle over its middle.
void draw_triangle(const Device& d, WGPUTexture texture, WGPUTextureFormat format) {
  WGPUShaderModule module = gpu_test::shader(d.device, "triangle shader", kTriangleShader);

  WGPUColorTargetState target{};
  target.format = format;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module;
  fragment.entryPoint = gpu::sv("fs");
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPURenderPipelineDescriptor pipeline_descriptor{};
  pipeline_descriptor.label = gpu::sv("triangle pipeline");
  pipeline_descriptor.vertex.module = module;
  pipeline_descriptor.vertex.entryPoint = gpu::sv("vs");
  pipeline_descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  pipeline_descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  // No culling, so the winding of the corners does not decide whether the triangle is drawn.
  pipeline_descriptor.primitive.cullMode = WGPUCullMode_None;
  pipeline_descriptor.multisample.count = 1;
  // All sample bits enabled, so the single sample of each pixel is written.
  pipeline_descriptor.multisample.mask = 0xFFFFFFFF;
  pipeline_descriptor.fragment = &fragment;
  WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(d.device, &pipeline_descriptor);

  WGPUTextureView view = wgpuTextureCreateView(texture, nullptr);
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(d.device, nullptr);
  WGPURenderPassColorAttachment color{};
  color.view = view;
  color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  // Clear then store: the pass first fills the whole texture with clearValue, which is what the
  // corners are checked against.
  color.loadOp = WGPULoadOp_Clear;
  color.storeOp = WGPUStoreOp_Store;
  color.clearValue = WGPUColor{0.1, 0.2, 0.3, 1.0};
  WGPURenderPassDescriptor pass_descriptor{};
  pass_descriptor.colorAttachmentCount = 1;
  pass_descriptor.colorAttachments = &color;
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
  wgpuRenderPassEncoderSetPipeline(pass, pipeline);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
  // Submitted before the releases below; the capture later goes through the same queue, so it sees
  // the drawn result.
  gpu::submit(d.queue, encoder);
  wgpuTextureViewRelease(view);
  wgpuRenderPipelineRelease(pipeline);
  wgpuShaderModuleRelease(module);
}

using quillat_test::decode_png;
using quillat_test::Decoded;

uint8_t encode_unorm(double linear, bool srgb) {
  double v = linear;
  // Standard sRGB encoding of a linear value: for 0.1 the curve gives about 0.349, so the byte is
  // 89, while a linear target stores lround(25.5) = 26.
  if (srgb) v = v <= 0.0031308 ? v * 12.92 : 1.055 * std::pow(v, 1.0 / 2.4) - 0.055;
  return static_cast<uint8_t>(std::lround(v * 255.0));
}

void expect_pixel(const uint8_t* p, const std::array<double, 4>& linear, bool srgb, const char* where) {
  for (int c = 0; c < 4; ++c) {
    // Alpha (channel 3) is never sRGB-encoded, so it is compared as a linear value, 255 for 1.0.
    const int expected = encode_unorm(linear[c], srgb && c < 3);
    // One step of tolerance allows for the GPU rounding a value differently near a .5 boundary.
    EXPECT_NEAR(p[c], expected, 1) << where << " channel " << c;
  }
}

class CaptureGpu : public ::testing::Test {
 protected:
  void SetUp() override {
    Device& d = shared_device();
    // No adapter is a failure, not a skip: the software Vulkan driver is part of every setup.
    ASSERT_NE(d.device, nullptr) << "no GPU device: " << d.error;
    // Process id and test name make the directory unique per run and per test; the removal first
    // clears anything left by an earlier crashed run.
    dir_ = fs::temp_directory_path() / ("quillat_gpu_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Snapshot of the process-wide GPU error count; TearDown fails the test if it grew.
    errors_before_ = gpu::error_count();
  }
  void TearDown() override {
    fs::remove_all(dir_);
    // Runs after the test body, so any error the drawing or the capture caused is counted.
    EXPECT_EQ(gpu::error_count(), errors_before_) << "the GPU reported errors";
    EXPECT_FALSE(gpu::device_lost());
  }
  std::optional<quillat::CaptureError> capture(WGPUTexture texture, const fs::path& path,
                                               std::chrono::milliseconds timeout = std::chrono::seconds(10)) {
    const Device& d = shared_device();
    return quillat::save_texture_png(d.instance, d.device, d.queue, texture, path, timeout);
  }
  fs::path dir_;
  uint64_t errors_before_ = 0;
};

TEST_F(CaptureGpu, RenderedTexturesDecodeToTheDrawnColoursInEveryAcceptedFormat) {
  const Device& d = shared_device();
  // Covers the four formats is_capturable_format accepts: linear and sRGB, in RGBA and BGRA order.
  for (WGPUTextureFormat format : {WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_BGRA8Unorm,
                                   WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_BGRA8UnormSrgb}) {
    SCOPED_TRACE(gpu::format_name(format));
    WGPUTexture texture = make_target(d.device, format, WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
    draw_triangle(d, texture, format);
    const fs::path path = dir_ / (std::string("shot_") + gpu::format_name(format) + ".png");
    const auto error = capture(texture, path);
    // The streamed message is evaluated only when the assertion fails, that is when error holds a
    // value, so the dereference has something to read.
    ASSERT_FALSE(error.has_value()) << quillat::to_string(*error);
    const Decoded image = decode_png(path);
    ASSERT_TRUE(image.ok);
    EXPECT_EQ(image.width, kWidth);
    EXPECT_EQ(image.height, kHeight);
    // sRGB targets store encoded bytes, and the file keeps those bytes as they are.
    const bool srgb = gpu::is_srgb_format(format);
    expect_pixel(image.at(0, 0), {0.1, 0.2, 0.3, 1.0}, srgb, "corner");
    expect_pixel(image.at(kWidth - 1, kHeight - 1), {0.1, 0.2, 0.3, 1.0}, srgb, "far corner");
    // Pixel (50, 30) has its centre at about (0.01, -0.02) in clip space, inside the triangle,
    // which spans x from -0.25 to 0.25 at that height.
    expect_pixel(image.at(kWidth / 2, kHeight / 2), {0.8, 0.4, 0.0, 1.0}, srgb, "middle");
    wgpuTextureRelease(texture);
  }
}

TEST_F(CaptureGpu, FloatTextureIsRefusedWithItsFormatName) {
  const Device& d = shared_device();
  // The texture is never drawn: the format check comes before any GPU read, so its contents do not
  // matter.
  WGPUTexture texture = make_target(d.device, WGPUTextureFormat_RGBA16Float,
                                    WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  const auto error = capture(texture, dir_ / "shot.png");
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(quillat::to_string(*error), "unsupported texture format rgba16float; use an 8-bit Rgba8 or Bgra8 format");
  EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
  wgpuTextureRelease(texture);
}

TEST_F(CaptureGpu, TextureWithoutCopySourceUseFailsCleanlyAndTheDeviceGoesOn) {
  const Device& d = shared_device();
  // RenderAttachment only: drawing into it works, but the copy out of it is refused.
  WGPUTexture texture = make_target(d.device, WGPUTextureFormat_BGRA8Unorm, WGPUTextureUsage_RenderAttachment);
  draw_triangle(d, texture, WGPUTextureFormat_BGRA8Unorm);
  const auto error = capture(texture, dir_ / "shot.png");
  ASSERT_TRUE(error.has_value());
  // TearDown also checks that this refusal raised no GPU error.
  EXPECT_EQ(quillat::to_string(*error), "failed to copy texture: the texture does not allow copy-source use");
  EXPECT_FALSE(fs::exists(dir_ / "shot.png"));
  wgpuTextureRelease(texture);

  // A second, copyable texture on the same device shows that the failed capture left the device
  // usable.
  WGPUTexture copyable =
      make_target(d.device, WGPUTextureFormat_BGRA8Unorm, WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  draw_triangle(d, copyable, WGPUTextureFormat_BGRA8Unorm);
  EXPECT_FALSE(capture(copyable, dir_ / "after.png").has_value());
  wgpuTextureRelease(copyable);
}

TEST_F(CaptureGpu, UnwritablePathIsAWriteError) {
  const Device& d = shared_device();
  WGPUTexture texture =
      make_target(d.device, WGPUTextureFormat_RGBA8Unorm, WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  draw_triangle(d, texture, WGPUTextureFormat_RGBA8Unorm);
  // The parent directory does not exist, so opening the temporary file inside write_png fails with
  // ENOENT.
  const fs::path path = dir_ / "no_such_dir" / "shot.png";
  const auto error = capture(texture, path);
  ASSERT_TRUE(error.has_value());
  // The message names the requested path, not the temporary one, followed by the system's text for
  // the error.
  EXPECT_EQ(quillat::to_string(*error), "failed to write " + path.string() + ": No such file or directory");
  wgpuTextureRelease(texture);
}

// A wait that gives up before the GPU answers must leave the late mapping callback harmless: it fires into
// state the capture no longer owns, and the next capture works as usual.
TEST_F(CaptureGpu, TimedOutWaitLeavesTheLateCallbackHarmless) {
  const Device& d = shared_device();
  // 4096 x 4096 texels: the software device cannot draw and copy 64 MB within a wait of 0 ms, so the wait
  // always gives up and the late callback is always exercised.
  WGPUTexture texture = gpu_test::texture(d.device, "large capture target", 4096, 4096, WGPUTextureFormat_RGBA8Unorm,
                                          WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  draw_triangle(d, texture, WGPUTextureFormat_RGBA8Unorm);
  // A zero timeout makes the wait give up at once, leaving the mapping request outstanding.
  const auto error = capture(texture, dir_ / "hurried.png", std::chrono::milliseconds(0));
  ASSERT_TRUE(error.has_value()) << "the capture finished within 0 ms: the timeout was not tested";
  EXPECT_EQ(error->kind, quillat::CaptureErrorKind::Poll) << quillat::to_string(*error);
  EXPECT_EQ(quillat::to_string(*error), "failed to poll device: the GPU did not finish within 0 ms");
  // Let every late callback fire.
  gpu::pump_until(
      d.instance, [] { return false; }, std::chrono::milliseconds(300));
  // The same large texture captured again with the default 10 s timeout; success shows that the
  // first capture's late callback disturbed nothing.
  EXPECT_FALSE(capture(texture, dir_ / "calm.png").has_value());
  EXPECT_TRUE(decode_png(dir_ / "calm.png").ok);
  wgpuTextureRelease(texture);
}

}  // namespace
