// The real output path: SDL's disk driver records what the mixer sent; the dummy driver counts as no device.
#include <gtest/gtest.h>

#include <unistd.h>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "corvale/corvale.h"
#include "src/audio/output.h"
#include "src/audio/sound_effects.h"

namespace ulvena {
namespace {

// Sets an environment variable for the scope of one test.
struct ScopedEnv {
  // The name is stored because the destructor needs it to unset the variable. The final argument 1
  // to setenv overwrites any existing value. The destructor removes the variable instead of
  // restoring an earlier value.
  std::string name;
  ScopedEnv(const char* n, const std::string& value) : name(n) { setenv(n, value.c_str(), 1); }
  ~ScopedEnv() { unsetenv(name.c_str()); }
};

// Reads the whole file as raw bytes and reinterprets them as native floats. The division
// truncates, so trailing bytes that do not fill a whole float are dropped. memcpy is used so the
// char buffer never has to be float-aligned.
std::vector<float> read_floats(const std::filesystem::path& path) {
  std::ifstream file(path, std::ios::binary);
  std::vector<char> bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  std::vector<float> samples(bytes.size() / sizeof(float));
  std::memcpy(samples.data(), bytes.data(), samples.size() * sizeof(float));
  return samples;
}

TEST(AudioDeviceTest, BufferIsThePowerOfTwoNearestATwentiethOfTheRate) {
  // Each rate is divided by 20 and matched to the nearest power of two. For example, 44100/20 =
  // 2205 gives 2048, 96000/20 = 4800 gives 4096, 22050/20 = 1102.5 gives 1024, and 8000/20 = 400
  // gives 512.
  const std::pair<uint32_t, uint32_t> cases[] = {{44100, 2048}, {48000, 2048}, {96000, 4096},
                                                 {22050, 1024}, {8000, 512},   {192000, 8192}};
  for (auto [rate, frames] : cases) EXPECT_EQ(platform::audio_buffer_frames(rate), frames) << rate;
}

TEST(AudioDeviceTest, DiskDriverRecordsTheMixedTone) {
  // The process id in the name keeps test processes running at the same time from writing to the
  // same file.
  auto path = std::filesystem::temp_directory_path() / ("ulvena_audio_" + std::to_string(::getpid()) + ".raw");
  // Both variables have to be set before open_audio_output, because the driver and its file are
  // chosen when the output opens.
  ScopedEnv driver("SDL_AUDIODRIVER", "disk");
  ScopedEnv file("SDL_DISKAUDIOFILE", path.string());
  std::optional<AudioOutput> output = open_audio_output();
  ASSERT_TRUE(output.has_value());
  ASSERT_TRUE(output->device.has_value());
  EXPECT_EQ(output->device->driver, "disk");
  EXPECT_EQ(output->device->format.buffer_frames, platform::audio_buffer_frames(output->sample_rate));
  const uint16_t channels = output->channels;
  const double rate = output->sample_rate;
  // The fields are remaining, phase, frequency, slide, amplitude, decay and rate. That makes 11025
  // samples (a quarter second at 44100) of a steady 700 Hz sine at 0.5, with no slide and no
  // decay.
  play_tone(*output, corvale::waveform::Tone{44100 / 4, 0.0f, 700.0f, 0.0f, 0.5f, 1.0f, 44100});
  // The disk driver writes in real time; wait for 0.6 s of frames (or give up after 10 s on a busy machine).
  const uintmax_t wanted = static_cast<uintmax_t>(rate * 0.6) * channels * sizeof(float);
  for (int i = 0; i < 200; ++i) {
    std::error_code ec;
    // On error, file_size with an error_code returns the largest uintmax_t. That value would pass
    // the size test, so ec must also be clear.
    if (std::filesystem::file_size(path, ec) >= wanted && !ec) break;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  output.reset();  // closes the device, which flushes the file

  std::vector<float> samples = read_floats(path);
  std::filesystem::remove(path);
  std::vector<float> left;
  // Takes every channels-th sample, which is channel 0 of each interleaved frame.
  for (size_t i = 0; i < samples.size(); i += channels) left.push_back(samples[i]);
  size_t first = 0;
  while (first < left.size() && left[first] == 0.0f) ++first;
  // Skips the silence before the tone's first nonzero sample. There must still be a quarter second
  // of frames after that point.
  ASSERT_LT(first + static_cast<size_t>(rate / 4), left.size()) << "the tone was not recorded";
  // A quarter second of 700 Hz at 0.5, measured on its rising zero crossings.
  const size_t end = first + static_cast<size_t>(rate / 4) - 10;
  double t_first = -1, t_last = -1;
  int crossings = 0;
  float peak = 0.0f;
  for (size_t i = first + 1; i < end; ++i) {
    peak = std::max(peak, std::fabs(left[i]));
    if (left[i - 1] < 0.0f && left[i] >= 0.0f) {
      // Interpolates linearly between the two samples around the crossing. For example, -0.1
      // followed by 0.3 puts the crossing at (i-1) + 0.25.
      double t = (i - 1) + left[i - 1] / (left[i - 1] - left[i]);
      if (t_first < 0) t_first = t;
      t_last = t;
      ++crossings;
    }
  }
  ASSERT_GT(crossings, 100);
  // There are crossings-1 whole periods between the first and last crossing. Dividing them by that
  // span in samples and multiplying by the device rate gives the frequency in Hz.
  EXPECT_NEAR((crossings - 1) * rate / (t_last - t_first), 700.0, 0.5);
  EXPECT_NEAR(peak, 0.5f, 0.01f);
  if (channels >= 2) {
    // Frame first+10 on channel 1 must equal channel 0, so the mono tone is copied to the second
    // channel.
    EXPECT_EQ(samples[first * channels + 1 + 10 * channels], left[first + 10]);
  }
}

TEST(AudioDeviceTest, DummyDriverAndNoDriverMeanNoOutput) {
  for (const char* name : {"dummy", "no_such_driver"}) {
    SCOPED_TRACE(name);
    ScopedEnv driver("SDL_AUDIODRIVER", name);
    testing::internal::CaptureStderr();
    std::optional<AudioOutput> output = open_audio_output();
    std::string printed = testing::internal::GetCapturedStderr();
    EXPECT_FALSE(output.has_value());
    EXPECT_EQ(printed, "Audio: no output device available, continuing without sound\n");
  }
}

}  // namespace
}  // namespace ulvena
