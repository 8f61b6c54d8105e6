// Sampler sounds played from sample files written by the test itself.
#include <gtest/gtest.h>
#include <sndfile.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <thread>

#include "corvale/src/track/player/sampler.h"
#include "test_util.h"

namespace corvale {
namespace {

using test::channel;
using test::frequency;
using test::parse_ok;

constexpr float CENTRE_GAIN = 0.70710677f;

class Sampler : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = std::filesystem::temp_directory_path() /
           ("corvale_sampler_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  // Writes interleaved float frames to a WAV file in the test folder.
  std::string write_wav(const std::string& name, const std::vector<float>& frames, int channels, int rate) {
    const std::string path = (dir_ / name).string();
    SF_INFO info{};
    info.channels = channels;
    info.samplerate = rate;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
    EXPECT_NE(f, nullptr) << sf_strerror(nullptr);
    sf_writef_float(f, frames.data(), static_cast<sf_count_t>(frames.size() / channels));
    sf_close(f);
    return path;
  }

  Result<std::vector<float>, RenderError> render(const std::string& text) {
    const Track t = parse_ok(text);
    return render_layer(t.layers.at(0), t, dir_.string(), tempo_map_for(t));
  }

  std::filesystem::path dir_;
};

std::vector<float> ramp(size_t n) {
  std::vector<float> s(n);
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<float>(i) / static_cast<float>(n);
  return s;
}

TEST_F(Sampler, PlaysTheWholeSampleAtDegreeZeroWithoutEnvelope) {
  write_wav("ramp.wav", ramp(1000), 1, 44100);
  const auto r = render("# Sounds\nk: sample \"ramp.wav\", volume 0.5\n# Layers\n## l\nk 1 0 0.001\n");
  ASSERT_TRUE(r.ok()) << describe(r.error());
  const std::vector<float> l = channel(r.value(), 0);
  // Starts at beat 1 and plays all 1000 frames although the note is far shorter.
  ASSERT_EQ(l.size(), 22050u + 1000u);
  for (size_t i = 0; i < 1000; i += 37) EXPECT_FLOAT_EQ(l[22050 + i], ramp(1000)[i] * 0.5f * CENTRE_GAIN) << i;
}

TEST_F(Sampler, PitchSetsThePlaybackRate) {
  write_wav("ramp.wav", ramp(1000), 1, 44100);
  const auto up = render("# Sounds\nk: sample \"ramp.wav\"\n# Layers\n## l\nk 0 12 1\n");
  ASSERT_TRUE(up.ok());
  const std::vector<float> l = channel(up.value(), 0);
  ASSERT_EQ(l.size(), 500u);
  EXPECT_FLOAT_EQ(l[100], 0.2f * CENTRE_GAIN);
  const auto down = render("# Sounds\nk: sample \"ramp.wav\"\n# Layers\n## l\nk 0 -12 1 vol-ramp 0 linear\n");
  const std::vector<float> d = channel(down.value(), 0);
  ASSERT_EQ(d.size(), 2000u);
  // Halfway: sample position 500 at half the volume curve.
  EXPECT_NEAR(d[1000], 0.5f * 0.5f * CENTRE_GAIN, 1e-6);
}

TEST_F(Sampler, ZonesPickTheFileByPitch) {
  std::vector<float> low(2205), high(2205);
  for (size_t i = 0; i < low.size(); ++i) {
    low[i] = std::sin(std::numbers::pi_v<float> * 2 * 100 * i / 44100.0f);
    high[i] = std::sin(std::numbers::pi_v<float> * 2 * 1000 * i / 44100.0f);
  }
  write_wav("low.wav", low, 1, 44100);
  write_wav("high.wav", high, 1, 44100);
  const std::string sounds = "# Sounds\nk: sample \"low.wav\" @-24..0, sample \"high.wav\" @1..24\n# Layers\n## l\n";
  EXPECT_NEAR(frequency(channel(render(sounds + "k 0 0 1\n").value(), 0), 0, 2205), 100.0, 1.0);
  EXPECT_NEAR(frequency(channel(render(sounds + "k 0 12 1\n").value(), 0), 0, 1100), 2000.0, 10.0);
  // Out of every range: the zone whose nearer bound is closest.
  EXPECT_NEAR(frequency(channel(render(sounds + "k 0 -36 1\n").value(), 0), 0, 17000), 12.5, 0.2);
  EXPECT_NEAR(frequency(channel(render(sounds + "k 0 30 1\n").value(), 0), 0, 389), 1000 * std::pow(2.0, 2.5), 40.0);
}

TEST_F(Sampler, StereoAndOtherRatesBecomeMonoAt44100) {
  std::vector<float> stereo;
  for (int i = 0; i < 22050; ++i) {
    stereo.push_back(0.25f);
    stereo.push_back(0.75f);
  }
  const std::string path = write_wav("st.wav", stereo, 2, 22050);
  Result<std::shared_ptr<const std::vector<float>>, std::string> d = decode_sample_file(path);
  ASSERT_TRUE(d.ok()) << d.error();
  EXPECT_EQ(d.value()->size(), 44100u);
  EXPECT_FLOAT_EQ((*d.value())[1234], 0.5f);
}

TEST_F(Sampler, SynthAndSamplerTogetherAndUnreadableFiles) {
  write_wav("ramp.wav", ramp(100), 1, 44100);
  const auto both = render("# Sounds\nk: sample \"ramp.wav\", sine 1\n# Layers\n## l\nk 0 0 1\n");
  ASSERT_TRUE(both.ok());
  const auto synth = render("# Sounds\nk: sine 1\n# Layers\n## l\nk 0 0 1\n");
  EXPECT_FLOAT_EQ(both.value()[2 * 50], synth.value()[2 * 50] + ramp(100)[50] * CENTRE_GAIN);
  const auto missing = render("# Sounds\nk: sample \"nope.wav\"\n# Layers\n## l\nk 0 0 1\n");
  ASSERT_FALSE(missing.ok());
  EXPECT_EQ(missing.error().kind, RenderErrorKind::SampleUnreadable);
  EXPECT_EQ(missing.error().name, (dir_ / "nope.wav").string());
  std::ofstream(dir_ / "junk.wav") << "not a sound file at all";
  EXPECT_EQ(render("# Sounds\nk: sample \"junk.wav\"\n# Layers\n## l\nk 0 0 1\n").error().kind,
            RenderErrorKind::SampleUnreadable);
}

// Names that are not regular files, or too large, fail at once with the reader's reason; nothing ever waits.
TEST_F(Sampler, FifoDirectoryAndOversizedFilesFailWithoutWaiting) {
  const std::filesystem::path fifo = dir_ / "pipe.wav";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  std::filesystem::create_directory(dir_ / "folder.wav");
  // A sparse file one byte over the cap: its size alone refuses it.
  std::ofstream(dir_ / "huge.wav").put('R');
  std::filesystem::resize_file(dir_ / "huge.wav", MAX_SAMPLE_FILE_BYTES + 1);
  write_wav("ok.wav", ramp(10), 1, 44100);
  std::filesystem::resize_file(dir_ / "ok.wav", MAX_SAMPLE_FILE_BYTES);
  EXPECT_EQ(MAX_SAMPLE_FILE_BYTES, 134217728u);

  // Should an open ever block on the FIFO, this writer lets it go after a minute (far longer than the reads take
  // on a loaded machine), so the test fails instead of hanging.
  std::atomic<bool> done{false};
  std::atomic<bool> released{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 1200 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    if (done) return;
    released = true;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  struct Row {
    std::string file;
    std::string cause;
  };
  const Row rows[] = {
      {"pipe.wav", "not a regular file"},
      {"folder.wav", "not a regular file"},
      {"huge.wav", "larger than 128 MB"},
  };
  for (const Row& row : rows) {
    const Track t = parse_ok("# Sounds\nk: sample \"" + row.file + "\"\n# Layers\n## l\nk 0 0 1\n");
    const Result<std::vector<float>, RenderError> r = render_track(t, dir_.string());
    ASSERT_FALSE(r.ok()) << row.file;
    EXPECT_EQ(describe(r.error()), "sample '" + (dir_ / row.file).string() + "' unreadable: " + row.cause);
  }
  // Exactly at the cap the file is read, and libsndfile judges its contents.
  const Result<std::shared_ptr<const std::vector<float>>, std::string> at_cap =
      decode_sample_file((dir_ / "ok.wav").string());
  done = true;
  watchdog.join();
  EXPECT_FALSE(released) << "a sample open blocked on a FIFO";
  ASSERT_TRUE(at_cap.ok()) << at_cap.error();
  EXPECT_EQ(at_cap.value()->size(), 10u);
}

// A header that gives a very low rate stretches every frame over a thousand at 44,100 Hz: the converted samples stop
// at a layer's ten minutes, as the source frames do, and within a track render what the decode holds (the file,
// the source samples and the converted ones) is charged to the track's budget before it is held.
TEST_F(Sampler, LowRateHeadersAreConvertedWithinTheLayerAndTrackBounds) {
  const std::string short_file = write_wav("short.wav", std::vector<float>(100, 0.25f), 1, 44);
  const std::string long_file = write_wav("long.wav", std::vector<float>(30'000, 0.25f), 1, 44);
  const auto short_decoded = decode_sample_file(short_file);
  ASSERT_TRUE(short_decoded.ok()) << short_decoded.error();
  EXPECT_EQ(short_decoded.value()->size(), 100'227u);  // 100 x 44,100 / 44
  const auto long_decoded = decode_sample_file(long_file);
  ASSERT_TRUE(long_decoded.ok()) << long_decoded.error();
  EXPECT_EQ(long_decoded.value()->size(), MAX_LAYER_FRAMES);  // not 30,068,181

  const uint64_t held = std::filesystem::file_size(short_file) + 4 * 100 + 4 * 100'227;
  for (const uint64_t spare : {held, held - 1}) {
    RenderBudget budget;
    ASSERT_FALSE(budget.charge_sample_bytes(MAX_TRACK_SAMPLE_BYTES - spare).has_value());
    const RenderBudgetScope scope(budget);
    const auto loaded = load_sample_file(short_file);
    if (spare == held) {
      EXPECT_TRUE(loaded.ok()) << describe(loaded.error());
    } else {
      ASSERT_FALSE(loaded.ok());
      EXPECT_EQ(describe(loaded.error()), "track too large: its samples would take over 256 MB");
    }
  }
  const auto unreadable = load_sample_file((dir_ / "missing.wav").string());
  ASSERT_FALSE(unreadable.ok());
  EXPECT_EQ(unreadable.error().kind, RenderErrorKind::SampleUnreadable);
}

}  // namespace
}  // namespace corvale
