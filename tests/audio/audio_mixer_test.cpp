// The mixer measured on the buffers it fills: sanitising, clamping, conversion, players, ramps and freeing.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>
#include <vector>

#include "corvale/corvale.h"
#include "src/audio/mixer.h"
#include "src/audio/sound_effects.h"

namespace ulvena {
namespace {

// Samples from a list, in any format; records on which thread it is destroyed.
struct ListSource final : AudioSource {
  // samples is interleaved, and pos counts samples, not frames.
  std::vector<float> samples;
  uint16_t ch;
  uint32_t rate;
  size_t pos = 0;
  std::atomic<std::thread::id>* destroyed_on;
  ListSource(std::vector<float> s, uint16_t c, uint32_t r, std::atomic<std::thread::id>* d = nullptr)
      : samples(std::move(s)), ch(c), rate(r), destroyed_on(d) {}
  ~ListSource() override {
    if (destroyed_on) destroyed_on->store(std::this_thread::get_id());
  }
  uint16_t channels() const override { return ch; }
  uint32_t sample_rate() const override { return rate; }
  size_t read(float* out, size_t frames) override {
    // Only whole frames are returned, so a trailing partial frame is never read. Returning fewer
    // than asked tells the mixer the source has ended.
    size_t n = std::min(frames, (samples.size() - pos) / ch);
    std::copy_n(samples.begin() + static_cast<ptrdiff_t>(pos), n * ch, out);
    pos += n * ch;
    return n;
  }
  // Every seek fails with a message.
  std::optional<std::string> try_seek(double) override { return "no"; }
  const char* type_name() const override { return "list"; }
};

std::vector<float> fill(Mixer& mixer, size_t frames) {
  // Pre-filled with 12345 so any sample the mixer fails to write stands out.
  std::vector<float> out(frames * mixer_channels(mixer), 12345.0f);
  mixer_fill(mixer, out.data(), frames);
  return out;
}

std::vector<float> channel(const std::vector<float>& interleaved, uint16_t channels, uint16_t c) {
  std::vector<float> out;
  for (size_t i = c; i < interleaved.size(); i += channels) out.push_back(interleaved[i]);
  return out;
}

// Frequency from the rising zero crossings (linearly interpolated) between `from` and `to`.
double measure_pitch(const std::vector<float>& s, double rate, size_t from, size_t to) {
  double first = -1, last = -1;
  int count = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (s[i - 1] < 0.0f && s[i] >= 0.0f) {
      // Interpolates the crossing between the two samples, as in the device test. Fewer than two
      // crossings give no period and return 0.
      double t = (i - 1) + s[i - 1] / (s[i - 1] - s[i]);
      if (first < 0) first = t;
      last = t;
      ++count;
    }
  }
  if (count < 2) return 0.0;
  return (count - 1) * rate / (last - first);
}

float peak(const std::vector<float>& s, size_t from, size_t to) {
  float p = 0.0f;
  for (size_t i = from; i < to; ++i) p = std::max(p, std::fabs(s[i]));
  return p;
}

corvale::waveform::Tone tone(float frequency, float amplitude, uint64_t samples) {
  // A steady sine at 44100 Hz with no slide and no decay, lasting the given number of samples.
  return corvale::waveform::Tone{samples, 0.0f, frequency, 0.0f, amplitude, 1.0f, 44100};
}

TEST(AudioMixerTest, SameFormatPassesSamplesThroughExactly) {
  AudioOutput output = make_pulled_output(44100, 1);
  play_tone(output, tone(700.0f, 0.5f, 1000));
  std::vector<float> out = fill(*output.mixer, 1200);
  corvale::waveform::Tone reference = tone(700.0f, 0.5f, 1000);
  // At matching rate and channels the mixer output equals the source bit for bit, with no
  // resampling.
  for (size_t i = 0; i < 1000; ++i) ASSERT_EQ(out[i], *next_sample(reference)) << i;
  for (size_t i = 1000; i < 1200; ++i) ASSERT_EQ(out[i], 0.0f) << i;
  EXPECT_EQ(mixer_stats(*output.mixer).sources, 0u);
  // frames counts all 1200 frames pulled, including the silent ones after the source ended.
  EXPECT_EQ(mixer_stats(*output.mixer).frames, 1200u);
}

TEST(AudioMixerTest, NonFiniteSamplesAreSilenceAndTheSumIsClamped) {
  AudioOutput output = make_pulled_output(44100, 1);
  Mixer& mixer = *output.mixer;
  // NaN and both infinities count as 0, so the first three frames are just the second source's
  // 0.5. After that, 0.25+0.25 = 0.5, and ±1.8 is clamped to ±1.
  mixer_add(mixer,
            std::make_unique<ListSource>(std::vector<float>{NAN, INFINITY, -INFINITY, 0.25f, 0.9f, -0.9f}, 1, 44100));
  mixer_add(mixer, std::make_unique<ListSource>(std::vector<float>{0.5f, 0.5f, 0.5f, 0.25f, 0.9f, -0.9f}, 1, 44100));
  std::vector<float> out = fill(mixer, 6);
  EXPECT_EQ(out, (std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 1.0f, -1.0f}));
  // Huge finite samples overflow the sum to infinity: still clamped, never NaN.
  for (int i = 0; i < 4; ++i) {
    // Four sources of 3e38 add up past the float maximum of about 3.4e38, which gives infinity.
    mixer_add(mixer, std::make_unique<ListSource>(std::vector<float>{3e38f, -3e38f}, 1, 44100));
  }
  out = fill(mixer, 2);
  EXPECT_EQ(out, (std::vector<float>{1.0f, -1.0f}));
}

// The shot has no cooldown: hundreds of overlapping effects must neither overflow nor go quiet.
TEST(AudioMixerTest, ManyOverlappingEffectsStayInRange) {
  AudioState state;
  state.output = make_pulled_output(48000, 2);
  for (int i = 0; i < 500; ++i) {
    play_shot_sound(state);
    play_attack_sound(state);
  }
  // 10000 frames at 48000 Hz is about 0.21 s.
  std::vector<float> out = fill(*state.output->mixer, 10000);
  for (float s : out) ASSERT_TRUE(s >= -1.0f && s <= 1.0f);
  // A peak of exactly 1 shows the overlapping sum is clamped, not scaled down.
  EXPECT_EQ(peak(out, 0, out.size()), 1.0f);
  EXPECT_EQ(mixer_stats(*state.output->mixer).sources, 0u);  // all ended within 0.2 s
}

std::vector<float> sine(double frequency, double amplitude, size_t samples, double rate) {
  std::vector<float> s(samples);
  for (size_t i = 0; i < samples; ++i)
    s[i] = static_cast<float>(amplitude * std::sin(6.283185307179586 * frequency * i / rate));
  return s;
}

TEST(AudioMixerTest, ConversionTo48kKeepsPitchLevelAndLength) {
  for (uint16_t channels : {uint16_t{1}, uint16_t{2}, uint16_t{6}}) {
    SCOPED_TRACE(channels);
    AudioOutput output = make_pulled_output(48000, channels);
    // One second of 700 Hz at 0.5, mono at 44100. The mixer has to resample it to 48000 and spread
    // it across the output channels.
    mixer_add(*output.mixer, std::make_unique<ListSource>(sine(700.0, 0.5, 44100, 44100.0), 1, 44100));  // 1 s
    std::vector<float> out = fill(*output.mixer, 50000);
    std::vector<float> left = channel(out, channels, 0);
    EXPECT_NEAR(measure_pitch(left, 48000.0, 0, 47000), 700.0, 0.05);
    EXPECT_NEAR(peak(left, 1000, 47000), 0.5f, 0.002f);
    // One second of input is one second of output.
    size_t last = 0;
    for (size_t i = 0; i < left.size(); ++i) {
      if (left[i] != 0.0f) last = i;
    }
    // The last nonzero frame lands within 3 frames of 48000, so the length is kept.
    EXPECT_NEAR(static_cast<double>(last), 48000.0, 3.0);
    if (channels >= 2) {
      EXPECT_EQ(channel(out, channels, 1), left);
    }
    // With 6 channels, only channels 0 and 1 carry the mono signal, and channels 2 to 5 stay
    // silent.
    for (uint16_t c = 2; c < channels; ++c) EXPECT_EQ(peak(channel(out, channels, c), 0, left.size()), 0.0f);
    EXPECT_EQ(mixer_stats(*output.mixer).sources, 0u);
  }
}

// The menu move tone (a 700 Hz click that dies within a few milliseconds) keeps its pitch on a 48 kHz device.
TEST(AudioMixerTest, MenuMoveToneAt48k) {
  AudioState state;
  state.output = make_pulled_output(48000, 2);
  play_menu_move_sound(state);
  std::vector<float> left = channel(fill(*state.output->mixer, 2400), 2, 0);
  // Divide out the 0.9-per-input-sample decay to see the sine underneath.
  std::vector<float> flat(left.size());
  // The decay is applied per input sample. Output frame i corresponds to i·44100/48000 input
  // samples, so 0.9 to that power is divided out.
  for (size_t i = 0; i < left.size(); ++i) flat[i] = left[i] / std::pow(0.9f, i * 44100.0f / 48000.0f);
  EXPECT_NEAR(measure_pitch(flat, 48000.0, 0, 300), 700.0, 2.0);
  // 0.18 is the move tone's amplitude b·0.6 with b = 0.3 at the default volumes.
  EXPECT_NEAR(left[5],
              0.18f * std::sin(6.2831853f * 700.0f * 5.0f / 48000.0f) * std::pow(0.9f, 5 * 44100.0f / 48000.0f), 2e-3f);
}

TEST(AudioMixerTest, ConversionDownTo22kAndStereoFoldsToMono) {
  AudioOutput output = make_pulled_output(22050, 1);
  std::vector<float> stereo;
  for (int i = 0; i < 44100; ++i) {
    // The same 700 Hz sine at 0.6 on the left and 0.2 on the right.
    float s = std::sin(6.2831853f * 700.0f * static_cast<float>(i) / 44100.0f);
    stereo.push_back(0.6f * s);
    stereo.push_back(0.2f * s);
  }
  mixer_add(*output.mixer, std::make_unique<ListSource>(stereo, 2, 44100));
  std::vector<float> out = fill(*output.mixer, 22050);
  EXPECT_NEAR(measure_pitch(out, 22050.0, 0, 22000), 700.0, 0.05);
  // Folding to mono averages the channels: (0.6+0.2)/2 = 0.4.
  EXPECT_NEAR(peak(out, 100, 22000), 0.4f, 0.002f);
}

TEST(AudioMixerTest, PlayerRepeatsItsBufferAndRampsVolumeChanges) {
  AudioOutput output = make_pulled_output(44100, 2);
  Mixer& mixer = *output.mixer;
  // Six samples make three stereo frames, which the repeating buffer source loops.
  auto buffer = std::make_shared<const std::vector<float>>(std::vector<float>{0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f});
  AudioPlayer player = attach_player(mixer, 1.0f);
  player_append(player, make_buffer_source(buffer, 2, 44100, true));
  std::vector<float> out = fill(mixer, 44100);
  // A new player fades in over the ramp (5 ms at full step), then repeats its three frames endlessly.
  EXPECT_GT(out[0], 0.0f);
  EXPECT_LT(out[0], 0.01f);
  // 5 ms at 44100 is about 220 frames, so the ramp is over by frame 300.
  EXPECT_EQ(out[2 * 300], 0.5f);
  EXPECT_EQ(out[2 * 44099 + 1], 0.5f);

  // A jump from 1 to 0 takes about 5 ms and never more than one ramp step per frame.
  player_set_volume(player, 0.0f);
  out = fill(mixer, 441);
  std::vector<float> left = channel(out, 2, 0);
  // Each frame moves by at most 1/220 of the volume range. On a 0.5 signal that is 0.5/220.
  for (size_t i = 1; i < left.size(); ++i) ASSERT_LE(std::fabs(left[i] - left[i - 1]), 0.5f / 220.0f + 1e-6f) << i;
  EXPECT_GT(left[100], 0.0f);
  // Frame 100 is still fading, and by frame 230 the ramp has reached 0.
  EXPECT_EQ(left[230], 0.0f);
  // Non-finite volumes are silence, not NaN.
  player_set_volume(player, NAN);
  EXPECT_EQ(player_volume(player), 0.0f);
}

TEST(AudioMixerTest, PlayerQueuePlaysInOrderAndAStoppedPlayerFadesOutAndLeaves) {
  AudioOutput output = make_pulled_output(44100, 1);
  Mixer& mixer = *output.mixer;
  // One frame is pulled while the player is still at volume 0. The later rise to 1 ramps within
  // the first 600 frames, so frame 599 is exact.
  AudioPlayer player = attach_player(mixer, 0.0f);
  fill(mixer, 1);
  player_set_volume(player, 1.0f);
  std::vector<float> first(600, 0.25f), second(600, -0.25f);
  player_append(player, std::make_unique<ListSource>(first, 1, 44100));
  player_append(player, std::make_unique<ListSource>(second, 1, 44100));
  std::vector<float> out = fill(mixer, 1300);
  EXPECT_EQ(out[599], 0.25f);
  EXPECT_EQ(out[600], -0.25f);
  EXPECT_EQ(out[1199], -0.25f);
  // Both queued sources are used up at frame 1200, and the player stays idle.
  EXPECT_EQ(out[1200], 0.0f);
  EXPECT_EQ(mixer_stats(mixer).players, 1u);  // an idle player stays until stopped

  // A one-sample mono buffer of 0.5 that repeats until the player is stopped.
  player_append(player, make_buffer_source(std::make_shared<const std::vector<float>>(1, 0.5f), 1, 44100, true));
  fill(mixer, 100);
  player_stop(player);
  out = fill(mixer, 441);
  // Stopping does not cut the sound. The first frame after the stop is still close to 0.5.
  EXPECT_GT(out[0], 0.45f);
  EXPECT_EQ(out[440], 0.0f);
  // By 441 frames the fade has finished and the stopped player has been removed.
  EXPECT_EQ(mixer_stats(mixer).players, 0u);
  // An empty buffer ends at once even when it repeats.
  AudioPlayer empty = attach_player(mixer);
  // The empty repeating buffer gives silence and no endless loop.
  player_append(empty, make_buffer_source(std::make_shared<const std::vector<float>>(), 2, 44100, true));
  out = fill(mixer, 10);
  for (float s : out) EXPECT_EQ(s, 0.0f);
}

// The audio thread only hands finished sources back; they are destroyed on the thread that collects.
TEST(AudioMixerTest, FinishedSourcesAreFreedOnTheMainThread) {
  AudioOutput output = make_pulled_output(44100, 2);
  Mixer& mixer = *output.mixer;
  // A default thread id means the source has not been destroyed yet.
  std::atomic<std::thread::id> effect_freed{}, music_freed{};
  mixer_add(mixer, std::make_unique<ListSource>(std::vector<float>(20, 0.1f), 2, 44100, &effect_freed));
  AudioPlayer player = attach_player(mixer);
  // Mono at 48000, so this source is resampled to the 44100 Hz stereo output.
  player_append(player, std::make_unique<ListSource>(std::vector<float>(4000, 0.1f), 1, 48000, &music_freed));
  std::thread audio([&] {
    // 4096 stereo frames take 8192 floats.
    std::vector<float> out(2 * 4096);
    mixer_fill(mixer, out.data(), 4096);
    player_stop(player);
    // The second pull finishes the stop fade and releases the player.
    mixer_fill(mixer, out.data(), 4096);
  });
  audio.join();
  EXPECT_EQ(mixer_stats(mixer).sources, 0u);
  EXPECT_EQ(mixer_stats(mixer).players, 0u);
  // Neither source was destroyed on the audio thread, even though both have left the mixer.
  EXPECT_EQ(effect_freed.load(), std::thread::id{});
  EXPECT_EQ(music_freed.load(), std::thread::id{});
  // Destroys the sources the audio thread handed back, on the calling thread.
  mixer_collect_garbage(mixer);
  EXPECT_EQ(effect_freed.load(), std::this_thread::get_id());
  EXPECT_EQ(music_freed.load(), std::this_thread::get_id());
}

// Sources sent while another thread pulls are all played exactly once.
TEST(AudioMixerTest, SendingWhileTheAudioThreadPulls) {
  AudioOutput output = make_pulled_output(44100, 1);
  Mixer& mixer = *output.mixer;
  std::atomic<bool> done{false};
  double total = 0.0;
  std::thread audio([&] {
    std::vector<float> out(256);
    // Keeps pulling until the main thread is done, no sources are waiting, and some sound has been
    // heard. total is only touched by the audio thread until the join.
    while (!done.load() || mixer_stats(mixer).sources > 0 || total == 0.0) {
      mixer_fill(mixer, out.data(), out.size());
      for (float s : out) total += s;
    }
    // One more pull after the loop ends, whose samples are also added to total.
    mixer_fill(mixer, out.data(), out.size());
    for (float s : out) total += s;
  });
  for (int i = 0; i < 2000; ++i) {
    mixer_add(mixer, std::make_unique<ListSource>(std::vector<float>(10, 0.0001f), 1, 44100));
  }
  done.store(true);
  audio.join();
  mixer_collect_garbage(mixer);
  // 2000 sources × 10 samples × 0.0001 = 2.0. A lost source or one played twice would move the
  // total by 0.001, ten times the tolerance.
  EXPECT_NEAR(total, 2000 * 10 * 0.0001, 1e-4);
}

}  // namespace
}  // namespace ulvena
