// Surface configuration choice, format names, and a real X11 surface: configure, draw, capture, present.
#include <png.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/gpu/gpu.h"
#include "platform/window/event_loop.h"
#include "quillat/quillat.h"

namespace {

// Takes the lists by value so the brace lists at each call site move straight into the caps
// without a second copy.
gpu::SurfaceCaps caps_of(std::vector<WGPUTextureFormat> formats, std::vector<WGPUPresentMode> modes,
                         WGPUTextureUsage usages) {
  gpu::SurfaceCaps caps;
  caps.formats = std::move(formats);
  caps.present_modes = std::move(modes);
  caps.usages = usages;
  return caps;
}

// The full usage a surface choice can end with: test 61 shows that an offered CopyDst is dropped
// and only these two bits are kept.
constexpr WGPUTextureUsage kRenderAndCopy = WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc;

TEST(ChooseSurfaceConfig, TakesTheFirstFormatWithoutSrgbEncoding) {
  struct Case {
    std::vector<WGPUTextureFormat> offered;
    WGPUTextureFormat chosen;
  };
  // Traced: the second case offers an sRGB format first, so the next one, rgba16float, wins even
  // though bgra8unorm follows. The last case offers only sRGB formats, so the first one offered is
  // kept.
  const std::vector<Case> cases = {
      {{WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_BGRA8Unorm}, WGPUTextureFormat_BGRA8Unorm},
      {{WGPUTextureFormat_BGRA8UnormSrgb, WGPUTextureFormat_RGBA16Float, WGPUTextureFormat_BGRA8Unorm},
       WGPUTextureFormat_RGBA16Float},
      {{WGPUTextureFormat_RGBA8Unorm, WGPUTextureFormat_BGRA8Unorm}, WGPUTextureFormat_RGBA8Unorm},
      {{WGPUTextureFormat_RGBA8UnormSrgb, WGPUTextureFormat_BGRA8UnormSrgb}, WGPUTextureFormat_RGBA8UnormSrgb},
  };
  for (const Case& c : cases) {
    const auto config =
        gpu::choose_surface_config(caps_of(c.offered, {WGPUPresentMode_Fifo}, kRenderAndCopy), 1280, 720);
    ASSERT_TRUE(config.has_value());
    // The streamed format name shows which case failed, since the loop has no case index.
    EXPECT_EQ(config->format, c.chosen) << gpu::format_name(c.chosen);
  }
}

TEST(ChooseSurfaceConfig, FixedFieldsAndTheRequestedSize) {
  const auto config = gpu::choose_surface_config(
      caps_of({WGPUTextureFormat_BGRA8Unorm}, {WGPUPresentMode_Mailbox, WGPUPresentMode_Fifo}, kRenderAndCopy), 1280,
      720);
  ASSERT_TRUE(config.has_value());
  EXPECT_EQ(config->width, 1280u);
  EXPECT_EQ(config->height, 720u);
  // Mailbox is listed before Fifo and is chosen, so the choice follows the offered order.
  EXPECT_EQ(config->present_mode, WGPUPresentMode_Mailbox) << "the first offered mode";
  EXPECT_EQ(config->desired_maximum_frame_latency, 2u);
  EXPECT_EQ(config->alpha_mode, WGPUCompositeAlphaMode_Auto);
  EXPECT_TRUE(config->view_formats.empty());
}

// Usage is the intersection of what is offered with render-attachment plus copy-source: with
// CopyDst also offered the result is still kRenderAndCopy, and without CopySrc it is
// render-attachment alone.
TEST(ChooseSurfaceConfig, CopySourceIsAddedOnlyWhenOffered) {
  const auto with = gpu::choose_surface_config(
      caps_of({WGPUTextureFormat_BGRA8Unorm}, {WGPUPresentMode_Fifo}, kRenderAndCopy | WGPUTextureUsage_CopyDst), 64,
      64);
  ASSERT_TRUE(with.has_value());
  EXPECT_EQ(with->usage, kRenderAndCopy);
  const auto without = gpu::choose_surface_config(
      caps_of({WGPUTextureFormat_BGRA8Unorm}, {WGPUPresentMode_Fifo}, WGPUTextureUsage_RenderAttachment), 64, 64);
  ASSERT_TRUE(without.has_value());
  EXPECT_EQ(without->usage, WGPUTextureUsage_RenderAttachment);
}

// An empty format list or an empty present-mode list yields an empty optional, tested through its
// bool conversion.
TEST(ChooseSurfaceConfig, NothingWithoutAFormatOrAPresentMode) {
  EXPECT_FALSE(gpu::choose_surface_config(caps_of({}, {WGPUPresentMode_Fifo}, kRenderAndCopy), 8, 8));
  EXPECT_FALSE(gpu::choose_surface_config(caps_of({WGPUTextureFormat_BGRA8Unorm}, {}, kRenderAndCopy), 8, 8));
}

// Names are the lower-case WebGPU spellings, with sRGB formats ending in "-srgb".
TEST(FormatNames, WebGpuNamesAndSrgbEncoding) {
  EXPECT_STREQ(gpu::format_name(WGPUTextureFormat_RGBA8Unorm), "rgba8unorm");
  EXPECT_STREQ(gpu::format_name(WGPUTextureFormat_BGRA8UnormSrgb), "bgra8unorm-srgb");
  EXPECT_STREQ(gpu::format_name(WGPUTextureFormat_RGBA16Float), "rgba16float");
  EXPECT_STREQ(gpu::format_name(WGPUTextureFormat_Depth32Float), "depth32float");
  EXPECT_TRUE(gpu::is_srgb_format(WGPUTextureFormat_RGBA8UnormSrgb));
  EXPECT_TRUE(gpu::is_srgb_format(WGPUTextureFormat_BGRA8UnormSrgb));
  EXPECT_FALSE(gpu::is_srgb_format(WGPUTextureFormat_BGRA8Unorm));
  EXPECT_FALSE(gpu::is_srgb_format(WGPUTextureFormat_RGBA16Float));
}

// The bring-up path of the game on a real X11 window: surface, adapter able to present to it, device,
// capabilities, configuration; then one frame is cleared, captured like a screenshot, and presented.
TEST(XlibSurface, ConfiguresDrawsCapturesAndPresents) {
  ASSERT_NE(std::getenv("DISPLAY"), nullptr) << "no X display (run the tests under scripts/xenv.sh)";
  std::string error;
  auto loop = platform::create_event_loop(error);
  ASSERT_TRUE(loop) << error;
  std::shared_ptr<platform::Window> window = platform::create_window(*loop, "gpu surface test", 320, 200, error);
  ASSERT_TRUE(window) << error;
  platform::NativeWindowHandle native;
  ASSERT_TRUE(platform::native_window_handle(*window, native, error)) << error;

  // The count is taken before any GPU object exists, so the check at the end counts only errors
  // raised during this test.
  const uint64_t errors_before = gpu::error_count();
  WGPUInstance instance = gpu::create_instance();
  ASSERT_NE(instance, nullptr);
  WGPUSurface surface = gpu::create_xlib_surface(instance, native.x11_display, native.x11_window, error);
  ASSERT_NE(surface, nullptr) << error;
  // The adapter is requested with the surface, so it must be one that can present to this window.
  WGPUAdapter adapter = gpu::request_adapter(instance, surface, error);
  ASSERT_NE(adapter, nullptr) << error;
  WGPUDevice device = gpu::request_device(instance, adapter, error);
  ASSERT_NE(device, nullptr) << error;
  WGPUQueue queue = wgpuDeviceGetQueue(device);

  gpu::SurfaceCaps caps;
  ASSERT_TRUE(gpu::get_surface_capabilities(surface, adapter, caps));
  ASSERT_FALSE(caps.formats.empty());
  ASSERT_FALSE(caps.present_modes.empty());
  EXPECT_TRUE(caps.usages & WGPUTextureUsage_RenderAttachment);
  auto config = gpu::choose_surface_config(caps, 320, 200);
  ASSERT_TRUE(config.has_value());
  // Screenshots copy from the surface texture: a surface without copy-source use would leave them untested.
  ASSERT_TRUE(config->usage & WGPUTextureUsage_CopySrc) << "the surface offers no copy-source use";
  // The surface must be configured before textures can be taken from it, and at the 320 x 200 size
  // that the checks below expect.
  gpu::configure_surface(surface, device, *config);

  // Frame 0 checks the plain acquire-clear-present path. Frame 1 also captures, after one present
  // has already gone through.
  for (int frame = 0; frame < 2; ++frame) {
    WGPUSurfaceTexture current{};
    wgpuSurfaceGetCurrentTexture(surface, &current);
    // A suboptimal texture is still drawable, so both success statuses pass.
    ASSERT_TRUE(current.status == WGPUSurfaceGetCurrentTextureStatus_SuccessOptimal ||
                current.status == WGPUSurfaceGetCurrentTextureStatus_SuccessSuboptimal)
        << "status " << current.status;
    ASSERT_NE(current.texture, nullptr);
    EXPECT_EQ(wgpuTextureGetFormat(current.texture), config->format);
    EXPECT_EQ(wgpuTextureGetWidth(current.texture), 320u);
    EXPECT_EQ(wgpuTextureGetHeight(current.texture), 200u);

    WGPUTextureView view = wgpuTextureCreateView(current.texture, nullptr);
    WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, nullptr);
    WGPURenderPassColorAttachment color{};
    color.view = view;
    // The target is a 2D texture, so no depth slice is given.
    color.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
    color.loadOp = WGPULoadOp_Clear;
    color.storeOp = WGPUStoreOp_Store;
    color.clearValue = WGPUColor{0.1, 0.2, 0.3, 1.0};
    WGPURenderPassDescriptor pass_descriptor{};
    pass_descriptor.colorAttachmentCount = 1;
    pass_descriptor.colorAttachments = &color;
    WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_descriptor);
    // The pass records no draws: the clear load alone fills the whole texture.
    wgpuRenderPassEncoderEnd(pass);
    wgpuRenderPassEncoderRelease(pass);
    gpu::submit(queue, encoder);

    if (frame == 1) {
      namespace fs = std::filesystem;
      const fs::path path = fs::temp_directory_path() / ("gpu_surface_" + std::to_string(::getpid()) + ".png");
      // The capture reads current.texture after the submit and before the present, while it is
      // still this frame's texture.
      const auto capture_error = quillat::save_texture_png(instance, device, queue, current.texture, path);
      ASSERT_FALSE(capture_error.has_value()) << quillat::to_string(*capture_error);
      png_image image{};
      image.version = PNG_IMAGE_VERSION;
      ASSERT_TRUE(png_image_begin_read_from_file(&image, path.c_str()));
      // The format must be set before PNG_IMAGE_SIZE, which sizes the buffer for four bytes per
      // pixel.
      image.format = PNG_FORMAT_RGBA;
      std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
      ASSERT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
      // The file is removed before the checks, so a failing expectation does not leave it behind.
      fs::remove(path);
      EXPECT_EQ(image.width, 320u);
      EXPECT_EQ(image.height, 200u);
      // A surface format without sRGB encoding stores the clear colour as plain unorm bytes.
      const bool srgb = gpu::is_srgb_format(config->format);
      // Row 100, column 160 of a 320-wide RGBA image: (100 x 320 + 160) x 4 = 128640.
      const uint8_t* middle = &rgba[(100 * 320 + 160) * 4];
      // Unorm: 0.1 x 255 = 25.5 and 0.3 x 255 = 76.5 both round within the tolerance of 1, to 26
      // and 76. sRGB encodes linear 0.1, 0.2 and 0.3 to about 89, 124 and 149.
      EXPECT_NEAR(middle[0], srgb ? 89 : 26, 1);
      EXPECT_NEAR(middle[1], srgb ? 124 : 51, 1);
      EXPECT_NEAR(middle[2], srgb ? 149 : 76, 1);
      EXPECT_EQ(middle[3], 255);
    }
    // The view goes before the present. The texture reference is dropped only after the present.
    wgpuTextureViewRelease(view);
    wgpuSurfacePresent(surface);
    wgpuTextureRelease(current.texture);
  }

  // The surface goes before its device: releasing a configured surface after the device crashes the library.
  wgpuSurfaceUnconfigure(surface);
  wgpuSurfaceRelease(surface);
  // The rest is released in the reverse order of creation.
  wgpuQueueRelease(queue);
  wgpuDeviceRelease(device);
  wgpuAdapterRelease(adapter);
  wgpuInstanceRelease(instance);
  EXPECT_EQ(gpu::error_count(), errors_before);
  // Any validation error or device loss during the test fails it here, even if every check above
  // passed.
  EXPECT_FALSE(gpu::device_lost());
}

}  // namespace
