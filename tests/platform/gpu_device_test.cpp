// The device callbacks: uncaptured errors are printed and counted, a real loss is reported once, and the
// normal destruction of a device is no loss.
#include <gtest/gtest.h>

#include <future>

#include "tests/platform/gpu_test_support.h"

namespace {

using gpu_test::shared_device;

TEST(DeviceCallbacks, ValidationErrorIsPrintedOnOneLineAndCounted) {
  const gpu_test::Device& d = shared_device();
  ASSERT_NE(d.device, nullptr) << "no GPU device: " << d.error;
  const uint64_t before = gpu::error_count();
  const WGPUBufferUsage usage = WGPUBufferUsage_MapRead | WGPUBufferUsage_Uniform;  // not a valid combination
  ::testing::internal::CaptureStderr();
  WGPUBuffer buffer = gpu::create_buffer(d.device, "invalid on purpose", usage, 16).release();
  wgpuInstanceProcessEvents(d.instance);
  const std::string printed = ::testing::internal::GetCapturedStderr();
  wgpuBufferRelease(buffer);
  EXPECT_EQ(gpu::error_count(), before + 1);
  EXPECT_EQ(printed.rfind("WebGPU error: ", 0), 0u) << printed;
  EXPECT_NE(printed.find("invalid on purpose"), std::string::npos) << printed;
  EXPECT_EQ(std::count(printed.begin(), printed.end(), '\n'), 1) << printed;
  EXPECT_FALSE(gpu::device_lost());
}

TEST(DeviceCallbacks, DestroyingADeviceIsNotALoss) {
  const gpu_test::Device& d = shared_device();
  ASSERT_NE(d.device, nullptr) << "no GPU device: " << d.error;
  std::string error;
  WGPUDevice device = gpu::request_device(d.instance, d.adapter, error);
  ASSERT_NE(device, nullptr) << error;
  ::testing::internal::CaptureStderr();
  wgpuDeviceDestroy(device);
  wgpuDeviceRelease(device);
  gpu::pump_until(
      d.instance, [] { return false; }, std::chrono::milliseconds(100));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  EXPECT_FALSE(gpu::device_lost());
}

// In a child process: the loss flag is global to the program.
TEST(DeviceCallbacksDeathTest, ARealLossIsReportedOnce) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        const gpu_test::Device& d = shared_device();
        if (d.device == nullptr) std::exit(2);
        wgpuDeviceForceLoss(d.device, WGPUDeviceLostReason_Unknown, gpu::sv("lost on purpose"));
        wgpuDeviceForceLoss(d.device, WGPUDeviceLostReason_Unknown, gpu::sv("lost again"));
        gpu::pump_until(
            d.instance, [] { return gpu::device_lost(); }, std::chrono::seconds(5));
        std::exit(gpu::device_lost() ? 0 : 1);
      },
      ::testing::ExitedWithCode(0), "^WebGPU device lost: [^\n]*lost on purpose[^\n]*\n$");
}

// The start-up's early instance: its adapters found on another thread, then a device connected through it
// draws like any other (a cleared texture reads back the clear colour).
TEST(EarlyInstance, ADeviceConnectedThroughItDraws) {
  gpu::GpuRef<WGPUInstance> instance = std::async(std::launch::async, [] { return gpu::discover_adapters(); }).get();
  ASSERT_TRUE(instance);
  gpu::Connection connection;
  gpu::BringUpStep failed = gpu::BringUpStep::Surface;
  std::string error;
  WGPUInstance raw = instance.get();
  ASSERT_TRUE(gpu::connect(nullptr, connection, failed, error, std::move(instance))) << error;
  EXPECT_EQ(connection.instance.get(), raw);

  gpu_test::Device d;
  d.instance = connection.instance.get();
  d.device = connection.device.get();
  d.queue = connection.queue.get();
  const std::vector<uint8_t> texels =
      gpu_test::pass_over_small_target(d, "early instance target", {0.2, 0.4, 0.6, 1.0});
  ASSERT_EQ(texels.size(), 4u * 4u * 4u);
  for (size_t i = 0; i < texels.size(); i += 4) {
    EXPECT_EQ(texels[i + 0], 51);
    EXPECT_EQ(texels[i + 1], 102);
    EXPECT_EQ(texels[i + 2], 153);
    EXPECT_EQ(texels[i + 3], 255);
  }
}

}  // namespace
