// Note synthesis measured on rendered audio: pitch, level, envelopes, modulation, noise and exact lengths.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <random>
#include <set>

#include "corvale/src/track/player/envelope.h"
#include "corvale/src/track/player/synth.h"
#include "test_util.h"

namespace corvale {
namespace {

using test::channel;
using test::frequency;
using test::parse_ok;
using test::peak;
using test::render_layer_of;

// The float nearest 1/√2. pan_gains(0) must return exactly this value for both sides, so a centred
// note's level in either channel is its gain times this constant, e.g. 0.5 × 0.70710677.
constexpr float CENTRE_GAIN = 0.70710677f;
constexpr double PI = std::numbers::pi;

// One layer playing `notes` with the sounds (and optional extra sections) given.
std::vector<float> render(const std::string& sounds, const std::string& notes, const std::string& extra = "",
                          const std::string& layer_directives = "") {
  // The extra sections come before the Sounds section. The layer, named l, gets its directives on
  // a line of their own ahead of the notes, so a directive such as @tuning or @pan applies to
  // every note given.
  const Track t =
      parse_ok(extra + "# Sounds\n" + sounds + "\n# Layers\n## l\n" + layer_directives + "\n" + notes + "\n");
  return render_layer_of(t);
}

// Outputs are stereo, with two samples per frame, so a buffer of 2 × 44100 floats holds one
// second. Most checks read the left channel alone.
std::vector<float> left(const std::vector<float>& stereo) { return channel(stereo, 0); }

TEST(Synth, SineAtDegreeZeroIs440HzAtHalfLevelPannedCentre) {
  // A note line reads sound, start beat, degree, length in beats. At the default tempo one beat is
  // 22050 frames, so this 2-beat note fills 44100 frames.
  const std::vector<float> out = render("s: sine 1", "s 0 0 2");
  ASSERT_EQ(out.size(), 2u * 44100);
  const std::vector<float> l = left(out), r = channel(out, 1);
  EXPECT_NEAR(frequency(l, 0, 22050), 440.0, 0.2);
  EXPECT_NEAR(peak(l), 0.5f * CENTRE_GAIN, 2e-4);
  // The level may come close to half of the centre gain but never pass it, so any overshoot fails
  // even within the NEAR tolerance.
  EXPECT_LE(peak(l), 0.5f * CENTRE_GAIN);
  EXPECT_EQ(l, r);
}

// Each row gives the layer's directive, a degree and its expected pitch. 12-equal on 440 Hz is the
// default, and an unknown tuning name falls back to it (degree 12 → 880). In "just", degree 2 is
// 5/4 → 550, degree 7 is one whole period → 880, and degree -1 is 15/8 a period down → 440 × 15/16
// = 412.5. "tritave" has two degrees per period of 3, so degree 3 is 3 × 5/3 × 440. @root 330
// moves the base: 3/2 × 330 = 495.
TEST(Synth, DegreesOfTheDefaultAndCustomTunings) {
  struct Row {
    std::string tuning_directive;
    float degree;
    double hz;
  };
  const std::string tunings =
      "# Tunings\n## just\n1 9/8 5/4 4/3 3/2 5/3 15/8\n## five\nequal 5\n## tritave\n1 5/3\nperiod 3\n";
  const Row rows[] = {
      {"", 12, 880.0},
      {"", 7, 440.0 * std::pow(2.0, 7.0 / 12)},
      {"", -12, 220.0},
      {"@tuning missing", 12, 880.0},
      {"@tuning just", 2, 550.0},
      {"@tuning just", 7, 880.0},
      {"@tuning just", -1, 412.5},
      {"@tuning five", 2, 440.0 * std::pow(2.0, 2.0 / 5)},
      {"@tuning tritave", 3, 440.0 * 3 * 5 / 3},
      {"@tuning just @root 330", 4, 495.0},
  };
  for (const Row& r : rows) {
    const std::vector<float> out =
        render("s: sine 1", "s 0 " + std::to_string(r.degree) + " 1", tunings, r.tuning_directive);
    // The pitch may be off by 0.2 % of the expected value, measured over the first half second.
    EXPECT_NEAR(frequency(left(out), 0, 22050), r.hz, r.hz * 2e-3) << r.tuning_directive << " degree " << r.degree;
  }
}

// A wave of one vertex is a constant table: the output then shows the gain chain directly.
const std::string CONSTANT = "# Waves\n## one\n0 1\n";

// Reference shapes for progress g in [0, 1]. Any name other than the three checked gets the raised
// cosine used for "ease".
double eased(const std::string& curve, double g) {
  if (curve == "linear") return g;
  if (curve == "ease-in") return 1 - std::cos(PI * g / 2);
  if (curve == "ease-out") return std::sin(PI * g / 2);
  return (1 - std::cos(PI * g)) / 2;
}

TEST(Synth, EnvelopeStagesAtStatedPointsForEachEasing) {
  // The level of a full-volume, centred note on the constant wave. Every envelope level below is a
  // fraction of it.
  const double unit = 0.5 * CENTRE_GAIN;
  for (const std::string curve : {"linear", "ease-in", "ease-out", "ease"}) {
    // attack 0.1 s = 4410 frames; decay 0.2 s = 8820 frames before the note's end; release 0.1 s.
    const std::vector<float> a = left(render("e: wave one 1, attack 0.1 " + curve, "e 0 0 2", CONSTANT));
    for (double g : {0.2, 0.5, 0.8}) {
      // A 0.1 s attack is 4410 frames, so g = 0.5 reads frame 2205, and for "linear" expects unit
      // × 0.5.
      EXPECT_NEAR(a[std::lround(g * 4410)], unit * eased(curve, g), 1e-6) << curve << " attack " << g;
    }
    EXPECT_NEAR(a[4410], unit, 1e-6);
    const std::vector<float> d = left(render("e: wave one 1, decay 0.2 " + curve, "e 0 0 2", CONSTANT));
    ASSERT_EQ(d.size(), 44100u);
    // This is the last frame before the decay's 8820 frames, which end the 44100-frame note, so
    // the level is still full here.
    EXPECT_NEAR(d[44100 - 8820 - 1], unit, 1e-6);
    for (double g : {0.2, 0.5, 0.8}) {
      // d at frame n = ease(1 - (D - L + n) / D).
      const size_t n = 44100 - std::lround(g * 8820);
      EXPECT_NEAR(d[n], unit * eased(curve, g), 1e-6) << curve << " decay " << g;
    }
    const std::vector<float> r = left(render("e: wave one 1, release 0.1 " + curve, "e 0 0 2", CONSTANT));
    // The release adds its 4410 frames after the note's 44100 and makes the buffer longer.
    ASSERT_EQ(r.size(), 44100u + 4410u);
    for (double g : {0.2, 0.5, 0.8}) {
      // The release falls from full level, so after a fraction 1 - g of it the level is ease(g).
      // For g = 0.8 that is frame 44100 + 882.
      const size_t n = 44100 + std::lround((1 - g) * 4410);
      EXPECT_NEAR(r[n], unit * eased(curve, g), 1e-6) << curve << " release " << g;
    }
  }
}

TEST(Synth, SustainScalesAndDecayLongerThanTheNoteStartsLow) {
  const double unit = 0.5 * CENTRE_GAIN;
  // With no decay set, sustain alone scales the whole note: frame 100 sits at a quarter of the
  // unit level.
  EXPECT_NEAR(left(render("e: wave one 1, sustain 0.25", "e 0 0 1", CONSTANT))[100], unit * 0.25, 1e-7);
  // Note of 0.5 s, linear decay of 1 s: d = 1 - (D - L)/D = 0.5 at the first frame; release frames are silent.
  const std::vector<float> d = left(render("e: wave one 1, decay 1 linear, release 0.1", "e 0 0 1", CONSTANT));
  // The note is 22050 frames and the decay 44100, so at frame 0, (L - n)/D = 22050/44100 = 0.5.
  EXPECT_NEAR(d[0], unit * 0.5, 1e-6);
  ASSERT_EQ(d.size(), 22050u + 4410u);
  // The decay reaches zero at the note's end, so the release that follows has nothing left to
  // fade.
  EXPECT_EQ(peak(d, 22050), 0.0f);
}

TEST(Synth, EqualPowerPanLaw) {
  // Pans beyond ±1 are included: every pan must keep l² + r² = 1.
  for (float pan : {-7.0f, -1.0f, -0.5f, 0.0f, 0.3f, 1.0f, 3.0f}) {
    const auto [l, r] = pan_gains(pan);
    EXPECT_NEAR(l * l + r * r, 1.0f, 1e-6) << pan;
  }
  EXPECT_EQ(pan_gains(0).first, CENTRE_GAIN);
  EXPECT_EQ(pan_gains(0).second, CENTRE_GAIN);
  EXPECT_NEAR(pan_gains(-1).second, 0.0f, 1e-7);
  // A pan of 3 acts as full right. The right gain is then 1, and the right channel shows the
  // note's bare 0.5 level.
  const std::vector<float> right_only = render("e: wave one 1", "e 0 0 1", CONSTANT, "@pan 3");
  EXPECT_LT(peak(left(right_only)), 1e-7);
  EXPECT_NEAR(peak(channel(right_only, 1)), 0.5f, 1e-7);
}

TEST(Synth, FirstNoiseSample) {
  // The expected first value is one step of a 32-bit linear congruential generator from seed
  // 0x12345678. The top 16 bits are scaled into [-1, 1), then given the note's 0.5 level and the
  // centre gain.
  uint32_t state = 0x12345678u * 1103515245u + 12345u;
  const float v = static_cast<float>(state >> 16) / 32768.0f - 1.0f;
  const std::vector<float> out = render("n: noise 1", "n 0 0 1");
  EXPECT_FLOAT_EQ(out[0], 0.5f * v * CENTRE_GAIN);
  // Every note restarts the generator: a second note at beat 1 starts with the same sample.
  const std::vector<float> two = render("n: noise 1", "n 0 0 1\nn 1 0 1");
  // Index 2 × 22050 is the left sample of frame 22050, the first frame of the note at beat 1.
  EXPECT_EQ(two[2 * 22050], two[0]);
}

TEST(Synth, LinearGlideOfAnOctaveIs660HzHalfway) {
  // Halfway through the 44100-frame note, the pitch is 660 Hz. That is the mean of 440 and 880, so
  // a linear glide moves evenly in Hz, not in semitones. The window is ±441 frames around the
  // middle.
  const std::vector<float> l = left(render("s: sine 1", "s 0 0 2 glide 12 linear"));
  EXPECT_NEAR(frequency(l, 22050 - 441, 22050 + 441), 660.0, 1.5);
  // The first 441 frames centre on frame 220.5, which is 0.5 % of the way through the glide: 440 +
  // 440 × 0.005 = 442.2 Hz.
  EXPECT_NEAR(frequency(l, 0, 441), 440.0 + 440.0 * 0.005, 3.0);
}

TEST(Synth, ArpeggioSteps) {
  // Rate 4 gives four steps per second, each 11025 frames, over the 4-beat (2 s) note. The pattern
  // 0, 12, 7 then starts again at 0.
  const std::vector<float> l = left(render("a: sine 1, arpeggio 0 12 7 rate 4", "a 0 0 4"));
  const double steps[] = {440.0, 880.0, 440.0 * std::pow(2.0, 7.0 / 12), 440.0};
  for (int k = 0; k < 4; ++k) {
    // A margin of 500 frames at each side keeps the step changes out of the measured window.
    const size_t from = k * 11025 + 500, to = (k + 1) * 11025 - 500;
    EXPECT_NEAR(frequency(l, from, to), steps[k], steps[k] * 2e-3) << k;
  }
  // A note's own arpeggio replaces the sound's.
  const std::vector<float> own = left(render("a: sine 1, arpeggio 0 12 rate 4", "a 0 0 2 arpeggio -12 rate 2"));
  // The note's single step of -12 replaces the sound's 0/12 pattern, so the whole note sits an
  // octave down at 220 Hz.
  EXPECT_NEAR(frequency(own, 500, 20000), 220.0, 0.5);
}

TEST(Synth, SlideAndVibratoAreInSemitones) {
  // slide 12 over 0.5 s: one octave up at the start, half an octave at 0.25 s, none from 0.5 s on.
  const std::vector<float> s = left(render("s: sine 1, slide 12 0.5", "s 0 0 2"));
  // The slide moves evenly in semitones. At 0.25 s (frame 11025) 6 semitones remain, so the pitch
  // is 440 × √2 ≈ 622 Hz.
  EXPECT_NEAR(frequency(s, 11025 - 200, 11025 + 200), 440.0 * std::pow(2.0, 0.5), 4.0);
  EXPECT_NEAR(frequency(s, 23000, 44100), 440.0, 0.5);
  // vibrato 5 Hz, 1 semitone: highest at 0.05 s, lowest at 0.15 s.
  const std::vector<float> v = left(render("v: sine 1, vibrato 5 1", "v 0 0 2"));
  // A 5 Hz vibrato has a period of 8820 frames. Its top comes at a quarter period (frame 2205) and
  // its bottom at three quarters (frame 6615).
  EXPECT_NEAR(frequency(v, 2205 - 150, 2205 + 150), 440.0 * std::pow(2.0, 1.0 / 12), 3.0);
  EXPECT_NEAR(frequency(v, 6615 - 150, 6615 + 150), 440.0 * std::pow(2.0, -1.0 / 12), 3.0);
}

TEST(Synth, TremoloDistortionAndVolumes) {
  const double unit = 0.5 * CENTRE_GAIN;
  const std::vector<float> t = left(render("t: wave one 1, tremolo 5 0.5", "t 0 0 2", CONSTANT));
  // The tremolo gain is 1 - depth/2 · (1 + sine). It starts at 0.75 for depth 0.5, falls to 0.5 at
  // 0.05 s, and rises to 1 at 0.15 s.
  EXPECT_NEAR(t[0], unit * 0.75, 1e-6);
  EXPECT_NEAR(t[2205], unit * 0.5, 1e-4);
  EXPECT_NEAR(t[6615], unit * 1.0, 1e-4);
  // tanh((d + 1) x) of a constant 0.5 x 0.7071 signal before the gain: d = 0.5, 1 and 2 (where d + 1 and 2d differ).
  const float distorted[][2] = {{0.5f, 0.32001823f}, {1.0f, 0.34083521f}, {2.0f, 0.35180498f}};
  for (const auto& [amount, expected] : distorted) {
    const std::vector<float> d =
        left(render("d: wave one 1, distortion " + std::to_string(amount), "d 0 0 1", CONSTANT));
    EXPECT_NEAR(d[10], expected, 1e-6) << amount;
  }
  const std::vector<float> v =
      left(render("v: wave one 1, volume 0.5", "v 0 0 2 volume 0.5 vol-ramp 0 linear", CONSTANT));
  // The sound's volume 0.5 and the note's 0.5 multiply to 0.25 at the start. The linear ramp to 0
  // halves that by the middle of the 2-beat note, at frame 22050.
  EXPECT_NEAR(v[0], unit * 0.25, 1e-6);
  EXPECT_NEAR(v[22050], unit * 0.125, 1e-6);
}

TEST(Synth, PhaseStepsQuantiseTheWave) {
  const std::vector<float> l = left(render("q: saw 1, steps 4", "q 0 0 1"));
  // Every sample sits on one of the four levels of a saw read at quarter periods (a quantised phase
  // that rounds to just below a whole period reads a hair above -1).
  const float u = 0.5f * CENTRE_GAIN;
  std::set<int> seen;
  for (size_t i = 0; i < 4410; ++i) {
    int nearest = -1;
    for (int k = 0; k < 4; ++k) {
      // The 1e-3 window accepts the level a hair above -1, and the check passes on whichever of
      // the four levels matches.
      if (std::fabs(l[i] - u * (-1.0f + 0.5f * k)) < 1e-3f) nearest = k;
    }
    ASSERT_GE(nearest, 0) << i << " " << l[i];
    seen.insert(nearest);
  }
  // All four levels must appear within the first 0.1 s, so the quantising really steps through
  // every level.
  EXPECT_EQ(seen.size(), 4u);
}

TEST(Synth, DetuneAndJitterDependOnSoundPitchAndStart) {
  const std::string sound = "s: sine 1, detune 1, vol-jitter 0.5";
  const std::vector<float> a = render(sound, "s 0 0 1");
  // Detune and jitter are drawn deterministically, so the same layer renders identically twice.
  EXPECT_EQ(a, render(sound, "s 0 0 1"));
  const double fa = frequency(left(a), 0, 22050);
  EXPECT_GT(fa, 440.0 * std::pow(2.0, -1.0 / 12) - 0.5);
  EXPECT_LT(fa, 440.0 * std::pow(2.0, 1.0 / 12) + 0.5);
  // A detune of 1 keeps the pitch within a semitone either side of 440 Hz. It must also move the
  // pitch by more than 0.5 Hz.
  EXPECT_GT(std::fabs(fa - 440.0), 0.5);
  const std::vector<float> moved = render(sound, "s 0.5 0 1");
  // The same note started half a beat later must land on a different detuned pitch. So the draw
  // depends on the start, measured over that note's own frames.
  EXPECT_GT(std::fabs(frequency(left(moved), 11025, 33075) - fa), 0.1);
}

TEST(Synth, BareWaveNamePlaysTheDefaultSound) {
  // 4 ms linear attack, 40 ms decay before the end, volume 0.4: a ±1 square at 0.4 × 0.5.
  const std::vector<float> l = left(render("", "square 0 0 1"));
  ASSERT_EQ(l.size(), 22050u);
  const float level = 0.4f * 0.5f * CENTRE_GAIN;
  EXPECT_NEAR(peak(l, 176, 20000), level, 1e-6);
  EXPECT_LT(peak(l, 0, 40), level * 0.25f);
  EXPECT_NEAR(frequency(l, 200, 20000), 440.0, 0.5);
  // The 40 ms (1,764-frame) decay closes the note: full level until 20,286, half way at 21,168, silent at the end.
  EXPECT_NEAR(peak(l, 20000, 20280), level, 1e-6);
  EXPECT_NEAR(peak(l, 21163, 21173), level * 0.5f, level * 0.01f);
  EXPECT_LT(peak(l, 22000, 22050), level * 0.01f);
}

TEST(Synth, CustomWavesReplaceBuiltInsAndEmptyWavesAreSilent) {
  const std::string waves = "# Waves\n## sine\n0 1\n## empty\n";
  // A wave named "sine" in the Waves section replaces the built-in. The constant 1 it defines
  // shows the full level at any frame.
  EXPECT_NEAR(left(render("s: sine 1", "s 0 0 1", waves))[1000], 0.5f * CENTRE_GAIN, 1e-7);
  EXPECT_EQ(peak(left(render("s: wave empty 1", "s 0 0 1", waves))), 0.0f);
  // A vibrato on an empty wave changes no pitch; a tremolo on it is the constant 1 - depth/2.
  const std::vector<float> vib = left(render("s: saw 1, vibrato 5 3 empty", "s 0 0 1", waves));
  // An empty vibrato wave must leave the output bit for bit as without any vibrato.
  EXPECT_EQ(vib, left(render("s: saw 1", "s 0 0 1", waves)));
  const std::vector<float> trem = left(render("s: sine 1, tremolo 5 0.5 empty", "s 0 0 1", waves));
  EXPECT_NEAR(trem[1000], 0.5f * CENTRE_GAIN * 0.75f, 1e-7);
}

TEST(Synth, WaveNotFoundAndSoundNotFound) {
  // Layer a names the unknown wave "blob", layer b names the unknown vibrato wave "wobble", and
  // layer c names a sound that does not exist.
  const Track t = parse_ok(
      "# Sounds\nx: blob 1\ny: sine 1, vibrato 5 1 wobble\n# Layers\n## a\nx 0 0 1\n## b\ny 0 0 1\n## c\nz 0 0 1\n");
  const TempoMap tm = tempo_map_for(t);
  // Each layer is rendered on its own with the track's tempo map. The error it returns names the
  // kind of failure and the missing name.
  auto err = [&](size_t i) { return render_layer(t.layers[i], t, std::nullopt, tm).error(); };
  EXPECT_EQ(err(0).kind, RenderErrorKind::WaveNotFound);
  EXPECT_EQ(err(0).name, "blob");
  EXPECT_EQ(err(1).kind, RenderErrorKind::WaveNotFound);
  EXPECT_EQ(err(1).name, "wobble");
  EXPECT_EQ(err(2).kind, RenderErrorKind::SoundNotFound);
  EXPECT_EQ(describe(err(2)), "sound 'z' not found");
}

TEST(Synth, ExactBufferLengths) {
  struct Row {
    std::string pre, notes;
    size_t frames;
  };
  const Row rows[] = {
      {"", "s 0 0 1", 22050},        {"", "s 1 0 1", 44100}, {"@tempo 90\n", "s 0 0 1", 29400},
      {"", "r 0 0 1", 22050 + 4410}, {"", "r 0 0 0", 4410},  {"", "s 0 0 1 glide 3\n  pitch 0 0, 0.5 2, 1 0", 22050},
  };
  for (const Row& r : rows) {
    const std::vector<float> out = render("s: sine 1\nr: sine 1, release 0.1", r.notes, r.pre);
    EXPECT_EQ(out.size(), 2 * r.frames) << r.pre << r.notes;
  }
}

TEST(Synth, ZeroLengthNoteSoundsOnlyItsRelease) {
  const std::vector<float> l = left(render("e: wave one 1, release 0.1 linear", "e 0 0 0", CONSTANT));
  ASSERT_EQ(l.size(), 4410u);
  EXPECT_NEAR(l[0], 0.5f * CENTRE_GAIN, 1e-7);
  EXPECT_NEAR(l[2205], 0.25f * CENTRE_GAIN, 1e-6);
}

TEST(Synth, TempoRamp) {
  // 3 beats at a steady 120 bpm last 1.5 s. The ramp's expected 9.6 ln 2 equals ∫₀¹⁶ 0.6/(1 +
  // b/16) db, the time for a tempo rising linearly per beat from 100 to 200.
  EXPECT_EQ(beats_to_seconds({120, 1, 16}, 3), 1.5f);
  EXPECT_NEAR(beats_to_seconds({100, 2, 16}, 16), 9.6 * std::log(2.0), 1e-5);
  EXPECT_NEAR(beats_to_seconds({100, 2, 16}, 0), 0.0, 1e-7);
}

TEST(DegreeRatio, Rows) {
  const Tuning& equal12 = default_tuning();
  EXPECT_EQ(degree_ratio(equal12, 12), 2.0f);
  EXPECT_EQ(degree_ratio(equal12, 0), 1.0f);
  // Degree -1 wraps into the period below: the twelfth ratio, halved.
  EXPECT_EQ(degree_ratio(equal12, -1), equal12.ratios[11] / 2);
  EXPECT_NEAR(degree_ratio(equal12, 0.5f), std::pow(2.0, 1.0 / 24), 1e-6);
  EXPECT_EQ(degree_ratio(equal12, 24), 4.0f);
  // A tiny negative degree rounds to a whole period below; it must not sound an octave low.
  for (float d : {-1e-9f, -1e-30f, -1e-7f}) EXPECT_NEAR(degree_ratio(equal12, d), 1.0f, 1e-6) << d;
  // A tuning with no ratios makes each degree a whole period. Here degree 2 is 3² = 9, and a half
  // degree is √3.
  const Tuning empty{{}, 3.0f};
  EXPECT_EQ(degree_ratio(empty, 2), 9.0f);
  EXPECT_NEAR(degree_ratio(empty, 0.5f), std::sqrt(3.0f), 1e-6);
  EXPECT_EQ(default_tuning().ratios[1], 1.059463f);
  EXPECT_EQ(default_tuning().ratios[6], 1.414214f);
}

TEST(Oscillators, ValuesAndTables) {
  // A quarter period in radians. square_wave is +1 at phase 1 and -1 at phase 4, either side of
  // half a period.
  const float q = TAU / 4;
  EXPECT_EQ(saw_wave(0), -1.0f);
  EXPECT_NEAR(triangle_wave(q), 1.0f, 1e-6);
  EXPECT_NEAR(triangle_wave(3 * q), -1.0f, 1e-6);
  EXPECT_EQ(square_wave(1), 1.0f);
  EXPECT_EQ(square_wave(4), -1.0f);
  EXPECT_NEAR(soft_square_wave(q), 0.5f, 1e-6);
  EXPECT_NEAR(hill_wave(0), -1.0f, 1e-6);
  EXPECT_NEAR(hill_wave(TAU / 2), 1.0f, 1e-6);
  const WaveTable pulse = build_pulse_table(0.25f);
  // A 0.25 duty pulse sets a quarter of its 256 entries to 1.
  EXPECT_EQ(std::count(pulse.begin(), pulse.end(), 1.0f), 64);
  EXPECT_EQ(read_wave_table({}, 1.0f), 0.0f);
  const WaveTable ramp = [] {
    WaveTable t(256);
    for (int k = 0; k < 256; ++k) t[k] = static_cast<float>(k);
    return t;
  }();
  // Reads interpolate linearly between entries: phase 10.5/256 of a period gives 10.5. A negative
  // phase wraps to the last entry.
  EXPECT_FLOAT_EQ(read_wave_table(ramp, TAU * (10.5f / 256)), 10.5f);
  EXPECT_FLOAT_EQ(read_wave_table(ramp, -TAU * (1.0f / 256)), 255.0f);
  EXPECT_FLOAT_EQ(read_wave_table(ramp, TAU * (255.5f / 256)), 127.5f);  // wraps to entry 0
}

TEST(Oscillators, CustomWaveTableWrapsFromLastVertexToFirst) {
  std::map<std::string, Wave> waves;
  // Two vertices, at 0.25 and 0.75 of a period. The segment after the last vertex runs on to the
  // first one in the next period (1.25).
  waves["w"].points = {{0.25f, 1, EASE_LINEAR}, {0.75f, -1, EASE_LINEAR}};
  const WaveTable t = build_wave_table(waves, "w").value();
  EXPECT_FLOAT_EQ(t[64], 1.0f);
  EXPECT_FLOAT_EQ(t[128], 0.0f);
  EXPECT_FLOAT_EQ(t[192], -1.0f);
  EXPECT_FLOAT_EQ(t[0], 0.0f);  // halfway from (0.75, -1) to (1.25, 1)
  // Entry 224 is 0.875 of a period: a quarter of the way from (0.75, -1) to (1.25, 1), so -0.5.
  EXPECT_FLOAT_EQ(t[224], -0.5f);
}

TEST(Oscillators, FastFmodIsExact) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> dist(-2e7f, 2e7f);
  for (int i = 0; i < 200000; ++i) {
    // Half the values fall in ±2e7 and half in ±2e3, so both large quotients and ordinary phases
    // are covered.
    const float x = i < 100000 ? dist(rng) : dist(rng) * 1e-4f;
    ASSERT_EQ(std::bit_cast<uint32_t>(fmod_tau(x)), std::bit_cast<uint32_t>(std::fmod(x, TAU))) << x;
  }
  for (float x : {0.0f, -0.0f, TAU, -TAU, 1e30f, std::numeric_limits<float>::infinity()}) {
    const float a = fmod_tau(x), b = std::fmod(x, TAU);
    // fmod of an infinity is NaN, so NaN in both results counts as a match.
    EXPECT_TRUE(std::bit_cast<uint32_t>(a) == std::bit_cast<uint32_t>(b) || (std::isnan(a) && std::isnan(b))) << x;
  }
}

TEST(Synth, ARepeatedNoteSoundsBitForBitAsWhenMadeAlone) {
  // The layer makes the note at beat 0 and reuses its voice at beats 4 and 8, with another volume curve and
  // another volume jitter; each must match the same note made in a layer of its own. A note of another pitch
  // or length in between must not be taken for it.
  const std::string sounds =
      "s: saw 1, sine@2 0.3, vibrato 5 0.2, tremolo 3 0.3, noise 0.1, distortion 1, attack 0.01, release 0.1 ease-in, "
      "vol-jitter 0.3";
  // The notes are 2 beats apart, and each lasts at most 1.5 beats plus a 0.1 s release.
  const std::string repeated = "s 0 0 1\ns 2 1 1\ns 4 0 1\n  volume 0 1, 1 0.2 ease-out\ns 6 0 1.5\ns 8 0 1 volume 0.7";
  const std::vector<float> layer = render(sounds, repeated);
  for (const std::string alone : {"s 4 0 1\n  volume 0 1, 1 0.2 ease-out", "s 8 0 1 volume 0.7", "s 2 1 1",
                                  "s 6 0 1.5"}) {
    const std::vector<float> single = render(sounds, alone);
    // substr(2) starts at the beat number, and stof stops at the space. For "s 4 0 1" the start is
    // 2 × 4 × 22050 = 176400 samples, which is frame 88200.
    const size_t from = 2 * static_cast<size_t>(std::stof(alone.substr(2)) * 22050);
    ASSERT_GE(layer.size(), single.size()) << alone;
    for (size_t i = from; i < single.size(); ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(layer[i]), std::bit_cast<uint32_t>(single[i])) << alone << ", sample " << i;
    }
  }
}

TEST(Oscillators, SteadyPhaseSumsAreBitForBitTheSumsOneByOne) {
  struct Case {
    const char* what;
    float phase, step;
    size_t frames;  // made in calls of up to 256, as a note's blocks
  };
  // Floats in [1024, 2048) have 23 fraction bits below 2^10, so their spacing is 2^-13.
  const float u1024 = 0x1p-13f;  // the spacing of floats in [1024, 2048)
  const Case cases[] = {
      {"a 440 Hz note from its start", 0.0f, 440.0f * TAU / 44100.0f, 200000},
      {"a 27.5 Hz note from its start", 0.0f, 27.5f * TAU / 44100.0f, 200000},
      {"a 12 kHz note from its start", 0.0f, 12000.0f * TAU / 44100.0f, 50000},
      {"a step halfway between multiples of the spacing", 1024.0f, 3.0f * u1024 / 2.0f, 3000},
      {"a step halfway between multiples, from an odd multiple", 1024.0f + u1024, 3.0f * u1024 / 2.0f, 3000},
      {"a step of half the spacing", 1024.0f, u1024 / 2.0f, 3000},
      {"a step just over half the spacing", 1024.0f, std::nextafter(u1024 / 2.0f, 1.0f), 3000},
      {"a step just under half the spacing", 1024.0f, std::nextafter(u1024 / 2.0f, 0.0f), 3000},
      {"a step far below the spacing", 1024.0f, u1024 / 1000.0f, 3000},
      {"sums crossing into the next binade", std::nextafter(2048.0f, 0.0f) - 40.0f * u1024, 0.3f * u1024 + u1024,
       3000},
      {"sums rounding differently past the binade's top", 2048.0f - 5.0f * u1024, 1.6f * u1024, 3000},
      {"a step larger than the phase", 0.001f, 5.0f, 3000},
      {"a phase of 2^23, where steps below 1 round", 0x1p23f, 0.75f, 3000},
      {"a negative step", 5000.0f, -0.01f, 3000},
      {"a negative phase", -5000.0f, 0.01f, 3000},
      {"a zero step", 77.0f, 0.0f, 600},
      {"a tiny phase", 1e-30f, 1e-31f, 600},
      {"an infinite phase", INFINITY, 0.5f, 600},
      {"a NaN step", 3.0f, NAN, 600},
  };
  for (const Case& c : cases) {
    // expected_phase repeats the plain float addition one frame at a time. Each written value is
    // the phase before that frame's step.
    float expected_phase = c.phase, phase = c.phase;
    std::vector<float> got(256);
    for (size_t done = 0; done < c.frames;) {
      const size_t count = std::min<size_t>(256, c.frames - done);
      steady_phase_sums(phase, c.step, got.data(), count);
      for (size_t i = 0; i < count; ++i) {
        ASSERT_EQ(std::bit_cast<uint32_t>(got[i]), std::bit_cast<uint32_t>(expected_phase))
            << c.what << ", frame " << done + i << ": " << got[i] << " instead of " << expected_phase;
        expected_phase = expected_phase + c.step;
      }
      done += count;
      // After each call the phase passed in must have moved on to exactly the next sum, so the
      // next block continues without a seam.
      ASSERT_EQ(std::bit_cast<uint32_t>(phase), std::bit_cast<uint32_t>(expected_phase)) << c.what;
    }
  }
}

TEST(Envelope, LevelsMadeOnceGiveEveryBlockBitForBit) {
  // The same envelope is filled twice: once by computing each frame directly, and once from levels
  // made ahead by make_envelope_levels.
  const Easing linear = EASE_LINEAR, in = EASE_IN, out = EASE_OUT, both = EASE;
  struct Case {
    const char* what;
    uint64_t attack, decay, release, length;
    Easing attack_easing, decay_easing, release_easing;
  };
  const Case cases[] = {
      {"attack alone", 300, 0, 0, 1000, linear, both, both},
      {"every stage", 300, 200, 500, 1000, both, in, out},
      {"a decay longer than the note", 100, 2000, 300, 500, in, both, linear},
      {"a decay as long as the note", 0, 500, 300, 500, linear, out, in},
      {"release alone after a note of no frames", 0, 0, 700, 0, linear, linear, both},
      {"an attack past the note's end", 3000, 0, 400, 1000, out, linear, in},
      {"one frame each", 1, 1, 1, 1, both, both, both},
  };
  for (const Case& c : cases) {
    Envelope env;
    env.attack = c.attack, env.decay = c.decay, env.release = c.release, env.length = c.length;
    env.attack_easing = c.attack_easing, env.decay_easing = c.decay_easing, env.release_easing = c.release_easing;
    env.sustain = 0.8f;
    const EnvelopeLevels levels = make_envelope_levels(env);
    Envelope from_levels = env;
    // from_levels keeps a pointer to the local levels, so levels must outlive every fill below.
    from_levels.levels = &levels;
    // Blocks of every size from every kind of start: whole blocks, then odd starts and lengths across the stages.
    const uint64_t end = c.length + c.release + 300;
    // Steps of 37 and 1 start blocks off the VOICE_BLOCK grid, so fills begin mid-stage and cross
    // stage boundaries.
    for (const uint64_t step : {uint64_t{VOICE_BLOCK}, uint64_t{37}, uint64_t{1}}) {
      for (uint64_t n0 = 0; n0 < end; n0 += step) {
        const size_t count = static_cast<size_t>(std::min<uint64_t>(step, end - n0));
        float want[VOICE_BLOCK], got[VOICE_BLOCK];
        env.fill(n0, count, want);
        from_levels.fill(n0, count, got);
        for (size_t b = 0; b < count; ++b) {
          ASSERT_EQ(std::bit_cast<uint32_t>(got[b]), std::bit_cast<uint32_t>(want[b]))
              << c.what << ", frame " << n0 + b << ": " << got[b] << " instead of " << want[b];
        }
      }
    }
  }
}

TEST(Synth, NotesSharingTheirSoundsModulationSoundAsWhenMadeAlone) {
  // Each sound's pitch factors, tremolo gains and envelope levels are made once for the layer and grown for a
  // longer note; the notes of different pitches, lengths and arpeggios must still sound as each one alone.
  const std::string sounds =
      "v: sine 1, saw@2 0.2, vibrato 6 0.3, tremolo 4 0.5 triangle, slide -3 0.05, attack 0.05 ease, decay 0.1, "
      "release 0.08 ease-in\n"
      "a: square 1 duty 0.3, arpeggio 0 4 7 rate 18, tremolo 2 0.2, attack 0.01 linear, release 0.05";
  const std::vector<std::string> notes = {"v 0 0 0.5",  "v 1 5 1",     "v 3 -2 2.5", "v 6 5 1",
                                          "a 8 0 1", "a 10 2 0.5 arpeggio 0 12 rate 18", "a 11 7 2"};
  std::string all;
  for (const std::string& n : notes) all += n + "\n";
  const std::vector<float> layer = render(sounds, all);
  for (const std::string& alone : notes) {
    const std::vector<float> single = render(sounds, alone);
    // Each note alone is compared from its own start sample. Earlier samples of the layer belong
    // to other notes.
    const size_t from = 2 * static_cast<size_t>(std::stof(alone.substr(2)) * 22050);
    ASSERT_GE(layer.size(), single.size()) << alone;
    for (size_t i = from; i < single.size(); ++i) {
      ASSERT_EQ(std::bit_cast<uint32_t>(layer[i]), std::bit_cast<uint32_t>(single[i])) << alone << ", sample " << i;
    }
  }
}

TEST(Oscillators, BlockReadsAreBitForBitTheScalarRead) {
  std::mt19937 rng(11);
  std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
  // Phases of every kind: small and huge, both signs, ±0, just around whole periods (where the quotient's
  // rounding matters), beyond 2^24, infinite and NaN.
  std::vector<float> phases;
  // Magnitudes range from 2^-2 up to 2^24, cycling through 27 octaves.
  for (int i = 0; i < 4000; ++i) phases.push_back(unit(rng) * std::exp2(static_cast<float>(i % 27) - 2.0f));
  for (int k = -3000; k <= 3000; k += 7) {
    // Odd k are scaled 113 times more, which takes the whole-period values far beyond the even
    // ones.
    const float whole = static_cast<float>(k) * TAU * (k % 2 == 0 ? 1.0f : 113.0f);
    for (float x : {whole, std::nextafter(whole, -INFINITY), std::nextafter(whole, INFINITY)}) phases.push_back(x);
  }
  // Whole periods up to 2^24 radians, where a quotient estimated in float may be one off either way.
  for (double k = 1000; k * TAU < 0x1p24; k = std::floor(k * 1.21) + 1) {
    float x = static_cast<float>(k * static_cast<double>(TAU));
    for (int ulp = 0; ulp < 3; ++ulp) x = std::nextafter(x, -INFINITY);
    for (int ulp = 0; ulp < 7; ++ulp, x = std::nextafter(x, INFINITY)) phases.push_back(x), phases.push_back(-x);
  }
  for (float x : {0.0f, -0.0f, TAU, -TAU, 0x1p24f, -0x1p24f, 3e9f, INFINITY, -INFINITY, NAN}) phases.push_back(x);
  while (phases.size() % 4 != 3) phases.push_back(1.0f);  // leave a tail for the one-by-one loop

  // The tables cover empty, one entry, three entries, the 256-entry pulse, and 256 random entries
  // filled below.
  std::vector<WaveTable> tables = {{}, {0.25f}, {1.0f, -2.0f, 0.5f}, build_pulse_table(0.25f), WaveTable(256)};
  for (float& v : tables.back()) v = unit(rng);
  // Four lanes, then eight where the machine can (the same bits are wanted from both).
  for (bool wide : {false, true}) {
    // use_wide_wave_reads returns whether the width asked for took effect. Where eight lanes are
    // unavailable, the wide pass is skipped.
    if (use_wide_wave_reads(wide) != wide) continue;
    for (const WaveTable& table : tables) {
      const WaveReader reader = make_wave_reader(table);
      for (float multiplier : {1.0f, 3.0f, 0.37f}) {
        std::vector<float> read(phases.size()), sums(phases.size(), 0.25f);
        read_wave_block(reader, multiplier, phases.data(), read.data(), phases.size());
        add_wave_block(reader, multiplier, 0.3f, phases.data(), sums.data(), phases.size());
        for (size_t b = 0; b < phases.size(); ++b) {
          const float want = read_wave_table(table, multiplier * phases[b]);
          // add_wave_block adds 0.3 times the read to sums that start at 0.25, with the same
          // rounding as this expression.
          const float want_sum = 0.25f + 0.3f * want;
          ASSERT_TRUE(std::bit_cast<uint32_t>(read[b]) == std::bit_cast<uint32_t>(want) ||
                      (std::isnan(want) && std::isnan(read[b])))
              << (wide ? "wide" : "narrow") << " read of a table of " << table.size() << ", phase " << phases[b]
              << " x " << multiplier << ": " << read[b];
          ASSERT_TRUE(std::bit_cast<uint32_t>(sums[b]) == std::bit_cast<uint32_t>(want_sum) ||
                      (std::isnan(want_sum) && std::isnan(sums[b])))
              << "table of " << table.size() << ", phase " << phases[b] << " x " << multiplier;
        }
      }
    }
  }
  // Wide reads are asked for again, so later tests run with the widest path the machine has.
  use_wide_wave_reads(true);
}

}  // namespace
}  // namespace corvale
