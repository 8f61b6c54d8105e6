// Sound effects: the exact samples of Tone, Noise and Sequence, the effect table and what reaches the mixer.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "corvale/corvale.h"
#include "src/audio/sound_effects.h"
#include "src/base/game_event.h"

namespace ulvena {
namespace {

using corvale::sequence::Sequence;
using corvale::waveform::Noise;
using corvale::waveform::Tone;

// 2π to double precision, used to rebuild the expected sine phases.
constexpr double kTwoPi = 6.283185307179586;

// The play functions take the event kind as a raw byte, so each enum value is converted first.
constexpr uint8_t kind_byte(GameEventKind kind) { return static_cast<uint8_t>(kind); }

template <typename Source>
std::vector<float> drain(Source source) {
  std::vector<float> out;
  while (auto s = next_sample(source)) out.push_back(*s);
  return out;
}

TEST(AudioEffectsTest, ToneStartsAtZeroDecaysAndSlides) {
  // The fields are remaining 5, phase 0, 700 Hz, no slide, amplitude 0.5, decay 0.9 per sample,
  // rate 44100.
  Tone tone{5, 0.0f, 700.0f, 0.0f, 0.5f, 0.9f, 44100};
  std::vector<float> s = drain(tone);
  ASSERT_EQ(s.size(), 5u);
  // Sample 0 is sin(0) at full amplitude, which is exactly 0.
  EXPECT_EQ(s[0], 0.0f);
  for (int k = 1; k < 5; ++k) {
    // Sample k is the sine at phase 2π·700·k/44100, scaled by 0.5 and decayed by 0.9 to the power
    // k.
    double expected = std::sin(kTwoPi * 700.0 * k / 44100.0) * 0.5 * std::pow(0.9, k);
    EXPECT_NEAR(s[k], expected, 1e-6) << k;
  }
  // A falling slide lowers the phase step sample by sample: phase_k = 2pi/sr * sum_{j<k} (f0 + j * slide/sr).
  Tone slide{4, 0.0f, 450.0f, -200.0f, 1.0f, 1.0f, 44100};
  std::vector<float> t = drain(slide);
  double phase = 0.0;
  for (int k = 0; k < 4; ++k) {
    EXPECT_NEAR(t[k], std::sin(phase), 1e-6) << k;
    // The phase step after sample k uses frequency 450 - 200·k/44100. For example, k = 1 steps at
    // about 449.9955 Hz.
    phase += kTwoPi * (450.0 - 200.0 * k / 44100.0) / 44100.0;
  }
}

TEST(AudioEffectsTest, NoiseFollowsTheGenerator) {
  // Positionally: 3 samples, amplitude 2, decay 0.5, generator state seeded with 12345.
  Noise noise{3, 2.0f, 0.5f, 12345};
  std::vector<float> s = drain(noise);
  ASSERT_EQ(s.size(), 3u);
  // Pins the first value without relying on the generator recurrence rebuilt below.
  EXPECT_FLOAT_EQ(s[0] / 2.0f, 0.6551514f);
  uint32_t state = 12345;
  float amplitude = 2.0f;
  for (int k = 0; k < 3; ++k) {
    // A 32-bit linear congruential step that wraps on unsigned overflow. The top 16 bits (0 to
    // 65535) are then mapped to [-1, 1) by /32768 - 1, so 0 gives -1 and 65535 gives about
    // 0.99997.
    state = state * 1103515245u + 12345u;
    EXPECT_EQ(s[k], amplitude * (static_cast<float>(state >> 16) / 32768.0f - 1.0f)) << k;
    // The amplitude is halved after each sample, so the three samples are scaled by 2, 1 and 0.5.
    amplitude *= 0.5f;
  }
}

TEST(AudioEffectsTest, StepLengthsSaturate) {
  using corvale::sequence::step_samples;
  struct Case {
    float duration;
    uint32_t rate;
    uint32_t expected;
  };
  // duration × rate, for example 0.04 × 44100 = 1764. Negative and NaN durations give 0, and
  // products too large give the uint32 maximum. 4294967040 is exactly representable as a float and
  // survives. 4294967295 rounds up to 2^32 and saturates back to 4294967295.
  const Case cases[] = {
      {0.04f, 44100, 1764},
      {0.03f, 44100, 1323},
      {0.06f, 44100, 2646},
      {-1.0f, 44100, 0},
      {NAN, 44100, 0},
      {1e10f, 44100, 4294967295u},
      {1.0f, 4294967040u, 4294967040u},
      {1.0f, 4294967295u, 4294967295u},
  };
  for (const Case& c : cases) EXPECT_EQ(step_samples(c.duration, c.rate), c.expected) << c.duration;
}

// At 11,025 Hz every fourth sample from k = 1 sits on a sine peak, so the sample there is the envelope.
TEST(AudioEffectsTest, SequenceStepEnvelopeRisesHoldsAndFalls) {
  // new_sequence defaults to volume 0.25 at 44100 Hz. Setting volume to 0.5 below halves every
  // sample.
  Sequence sequence = corvale::sequence::new_sequence({{11025.0f, 0.04f}});
  EXPECT_EQ(sequence.volume, 0.25f);
  EXPECT_EQ(sequence.sample_rate, 44100u);
  sequence.volume = 0.5f;
  std::vector<float> s = drain(sequence);
  ASSERT_EQ(s.size(), 1764u);
  EXPECT_EQ(s[0], 0.0f);
  // Pairs of sample index and expected envelope. The attack rises as k/200 until sample 200 and
  // then holds at 1. The release covers the last 588 samples (a third of 1764), starting at 1176,
  // so sample 1501 gives (1764-1501)/588 = 263/588.
  const std::pair<int, double> envelope[] = {
      {1, 1.0 / 200}, {101, 101.0 / 200},  {197, 197.0 / 200},  {201, 1.0},
      {1173, 1.0},    {1177, 587.0 / 588}, {1501, 263.0 / 588}, {1761, 3.0 / 588},
  };
  // The expected value is volume 0.5 × envelope, because the sine is exactly 1 at these indices.
  for (auto [k, e] : envelope) EXPECT_NEAR(s[k], 0.5 * e, 1e-4) << k;
}

TEST(AudioEffectsTest, SequencePlaysStepsInTurnAndSkipsEmptyOnes) {
  // The middle step has zero duration and produces no samples. Only 600 Hz for 1764 samples and
  // 900 Hz for 2646 samples play.
  Sequence sequence = corvale::sequence::new_sequence({{600.0f, 0.04f}, {1000.0f, 0.0f}, {900.0f, 0.06f}});
  sequence.volume = 1.0f;
  EXPECT_NEAR(*corvale::sequence::total_duration(sequence), (1764.0 + 2646.0) / 44100.0, 1e-12);
  std::vector<float> s = drain(sequence);
  ASSERT_EQ(s.size(), 1764u + 2646u);
  // The second sounding step restarts its sine at phase 0 with its own attack.
  EXPECT_EQ(s[1764], 0.0f);
  // This is the 900 Hz step's second sample: sin(2π·900/44100) at the first attack level, 1/200.
  EXPECT_NEAR(s[1765], std::sin(kTwoPi * 900.0 / 44100.0) * (1.0 / 200), 1e-6);
  // A step shorter than 4 samples has no attack: its second sample is already at full level.
  Sequence tiny = corvale::sequence::new_sequence({{11025.0f, 0.00005f}});
  tiny.volume = 1.0f;
  std::vector<float> t = drain(tiny);
  ASSERT_EQ(t.size(), 2u);
  // Sample 1 at 11025 Hz sits on the sine peak, so the full level shows as 1.
  EXPECT_NEAR(t[1], 1.0f, 1e-6);
}

TEST(AudioEffectsTest, SeekErrorsNameTheSourceType) {
  // Each seek error message has to contain the fully qualified type of the source that refused the
  // seek.
  EXPECT_NE(corvale::waveform::seek_error(Tone{}).find("corvale::waveform::Tone"), std::string::npos);
  EXPECT_NE(corvale::waveform::seek_error(Noise{}).find("corvale::waveform::Noise"), std::string::npos);
  EXPECT_NE(corvale::sequence::seek_error(Sequence{}).find("corvale::sequence::Sequence"), std::string::npos);
}

TEST(AudioEffectsTest, EffectTableParameters) {
  // A base level of 0.3. Each effect's amplitude below is this base or a fixed fraction of it.
  const float b = 0.3f;
  struct ToneCase {
    const char* name;
    Tone tone;
    uint64_t samples;
    float frequency, slide, decay, amplitude;
  };
  // Sample counts at 44100 Hz. For example, 8820 is 0.2 s and 17640 is 0.4 s.
  const ToneCase tones[] = {
      {"move", menu_move_tone(b), 1984, 700.0f, 0.0f, 0.9f, b * 0.6f},
      {"back", menu_back_tone(b), 5292, 450.0f, -200.0f, 0.95f, b * 0.7f},
      {"attack", attack_tone(b), 8820, 800.0f, -2000.0f, 0.98f, b},
      {"hurt", hurt_tone(b), 13230, 500.0f, -800.0f, 0.99f, b},
      {"kill", kill_tone(b), 17640, 200.0f, -300.0f, 0.99f, b * 0.7f},
  };
  for (const ToneCase& c : tones) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.tone.remaining, c.samples);
    EXPECT_EQ(c.tone.phase, 0.0f);
    EXPECT_EQ(c.tone.frequency, c.frequency);
    EXPECT_EQ(c.tone.slide, c.slide);
    EXPECT_EQ(c.tone.decay, c.decay);
    EXPECT_EQ(c.tone.amplitude, c.amplitude);
    EXPECT_EQ(c.tone.sample_rate, 44100u);
  }
  struct NoiseCase {
    const char* name;
    Noise noise;
    uint64_t samples;
    float decay, amplitude;
  };
  const NoiseCase noises[] = {
      {"dodge", dodge_noise(b), 6615, 0.92f, b * 0.4f},
      {"hit", hit_noise(b), 4410, 0.95f, b},
      {"kill", kill_noise(b), 6615, 0.93f, b},
  };
  for (const NoiseCase& c : noises) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(c.noise.remaining, c.samples);
    EXPECT_EQ(c.noise.decay, c.decay);
    EXPECT_EQ(c.noise.amplitude, c.amplitude);
    // Every noise effect starts from the same seed, so each play of an effect repeats the same
    // noise sequence.
    EXPECT_EQ(c.noise.state, 12345u);
  }
  Sequence confirm = menu_confirm_sequence(b);
  // Compares the whole step list, frequency and duration for each step, in order.
  EXPECT_EQ(confirm.steps, (std::vector<corvale::sequence::Step>{{600.0f, 0.04f}, {900.0f, 0.06f}}));
  EXPECT_EQ(confirm.volume, b);
  Sequence shot = shot_sequence(b);
  EXPECT_EQ(shot.steps, (std::vector<corvale::sequence::Step>{{1200.0f, 0.03f}, {1600.0f, 0.03f}, {2000.0f, 0.04f}}));
  EXPECT_EQ(shot.volume, b);
}

TEST(AudioEffectsTest, BaseLevelIgnoresTheMusicVolume) {
  AudioState state;
  state.master_volume = 0.5f;
  state.sfx_volume = 0.8f;
  state.music_volume = 0.0f;
  // The base is master × sfx × 0.3. A music volume of 0 has no effect on it.
  EXPECT_EQ(sfx_base(state), 0.5f * 0.8f * 0.3f);
}

TEST(AudioEffectsTest, SoundsReachTheMixerInSendingOrder) {
  AudioState state;
  // A 44100 Hz mono output whose mixer is filled only by calls from the test, not by a device.
  state.output = make_pulled_output(44100, 1);
  Mixer& mixer = *state.output->mixer;
  play_game_event_sound(state, kind_byte(GameEventKind::EnemyKilled));
  // A kill sends its noise first and its tone second, and the mixer keeps that order.
  EXPECT_EQ(mixer_pending_source_types(mixer),
            (std::vector<std::string>{"corvale::waveform::Noise", "corvale::waveform::Tone"}));
  // Events 0 to 3 make no sound; a hit and a deflection both send one noise.
  for (uint8_t kind = 0; kind < 4; ++kind) play_game_event_sound(state, kind);
  play_game_event_sound(state, kind_byte(GameEventKind::EnemyHit));
  play_game_event_sound(state, kind_byte(GameEventKind::Deflect));
  play_game_event_sound(state, kind_byte(GameEventKind::PlayerHurt));
  play_menu_confirm_sound(state);
  // Hit and deflection each add one noise, hurt adds a tone, and confirm adds a sequence, all
  // after the kill's two sources.
  EXPECT_EQ(
      mixer_pending_source_types(mixer),
      (std::vector<std::string>{"corvale::waveform::Noise", "corvale::waveform::Tone", "corvale::waveform::Noise",
                                "corvale::waveform::Noise", "corvale::waveform::Tone", "corvale::sequence::Sequence"}));
}

// What the mixer plays of the kill sound is exactly the noise plus the tone at their levels.
TEST(AudioEffectsTest, KillSoundSamplesThroughTheMixer) {
  AudioState state;
  state.output = make_pulled_output(44100, 1);
  // With master 0.5 the base becomes 0.15, which is the level the reference sounds below are built
  // with.
  state.master_volume = 0.5f;
  play_game_event_sound(state, kind_byte(GameEventKind::EnemyKilled));
  // 100 frames beyond the tone's 17640. They are pre-filled with 1.0, so any frame the mixer
  // leaves unwritten would fail the check.
  std::vector<float> out(17640 + 100, 1.0f);
  mixer_fill(*state.output->mixer, out.data(), out.size());
  std::vector<float> noise = drain(kill_noise(0.15f));
  std::vector<float> tone = drain(kill_tone(0.15f));
  ASSERT_EQ(noise.size(), 6615u);
  ASSERT_EQ(tone.size(), 17640u);
  // Exact, except that the mixer flushes denormal values (below 1.2e-38, long after the sound died) to zero.
  for (size_t i = 0; i < out.size(); ++i) {
    // The expected value is the plain sum of the noise and the tone, each counting as 0 once it
    // has ended.
    float expected = (i < noise.size() ? noise[i] : 0.0f) + (i < tone.size() ? tone[i] : 0.0f);
    if (std::fabs(expected) >= 1e-30f) {
      ASSERT_EQ(out[i], expected) << i;
    } else {
      ASSERT_LE(std::fabs(out[i]), 1e-30f) << i;
    }
  }
  // Both sources have finished and been removed from the mixer.
  EXPECT_EQ(mixer_stats(*state.output->mixer).sources, 0u);
}

TEST(AudioEffectsTest, SilentEffectsAreStillSentAndNothingWithoutOutput) {
  AudioState state;
  state.output = make_pulled_output(44100, 2);
  // Master volume 0 makes every effect silent, but all three are still queued in the mixer.
  state.master_volume = 0.0f;
  play_menu_move_sound(state);
  play_menu_back_sound(state);
  play_shot_sound(state);
  EXPECT_EQ(mixer_pending_source_types(*state.output->mixer).size(), 3u);
  std::vector<float> out(4000 * 2, 1.0f);
  // The count passed is in frames, so 4000 stereo frames fill all 8000 floats.
  mixer_fill(*state.output->mixer, out.data(), 4000);
  for (float s : out) ASSERT_EQ(s, 0.0f);

  // A default AudioState has no output. Each play call must return without sending anything or
  // creating an output.
  AudioState silent;
  play_menu_move_sound(silent);
  play_dodge_sound(silent);
  play_attack_sound(silent);
  play_tones(silent, shot_sequence(1.0f));
  play_game_event_sound(silent, kind_byte(GameEventKind::EnemyKilled));
  EXPECT_FALSE(silent.output.has_value());
}

TEST(AudioEffectsTest, ShotPlaysItsThreeStepsThenEnds) {
  AudioState state;
  state.output = make_pulled_output(44100, 1);
  play_tones(state, shot_sequence(1.0f));
  // One frame more than the 4410 samples of the three steps.
  std::vector<float> out(4411, 1.0f);
  // 1323 + 1323 + 1764 samples, then the source is gone.
  mixer_fill(*state.output->mixer, out.data(), out.size());
  EXPECT_EQ(mixer_stats(*state.output->mixer).sources, 0u);
  EXPECT_NE(out[4409], 0.0f);
  // The frame right after the sequence's last sample is silent.
  EXPECT_EQ(out[4410], 0.0f);
  // Frame 1323 is the first sample of the second step, which starts again at phase 0.
  EXPECT_EQ(out[1323], 0.0f);  // each step restarts at phase 0 from silence
}

}  // namespace
}  // namespace ulvena
