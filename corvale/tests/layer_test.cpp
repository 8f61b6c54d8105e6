// Layer rendering: loops, motif uses with trims and overrides, voice refusal, effects and length caps.
#include <gtest/gtest.h>

#include <bit>
#include <chrono>
#include <cmath>
#include <cstring>
#include <utility>

#include "test_util.h"

namespace corvale {
namespace {

using test::channel;
using test::frequency;
using test::parse_ok;
using test::peak;
using test::render_layer_of;

Result<std::vector<float>, RenderError> try_render(const std::string& text, size_t layer = 0) {
  const Track t = parse_ok(text);
  return render_layer(t.layers.at(layer), t, std::nullopt, tempo_map_for(t));
}

const std::string SOUNDS = "# Sounds\ns: sine 1\nr: sine 1, release 0.5\nv: sine 1, voice la\n# Waves\n## one\n0 1\n";

// Beats at 120 bpm in frames.
constexpr size_t beats(double b) { return static_cast<size_t>(b * 22050); }

TEST(LayerLoop, EmptyLoopIsOnePeriodOfSilence) {
  const std::vector<float> out = render_layer_of(parse_ok("# Layers\n## l\n@loop 4\n"));
  ASSERT_EQ(out.size(), 2 * beats(4));
  EXPECT_EQ(peak(out), 0.0f);
}

TEST(LayerLoop, ShortNotesArePaddedAndLongOnesCut) {
  const std::vector<float> padded = render_layer_of(parse_ok(SOUNDS + "# Layers\n## l\n@loop 8\ns 0 0 1\n"));
  ASSERT_EQ(padded.size(), 2 * beats(8));
  EXPECT_EQ(peak(padded, 2 * beats(1)), 0.0f);
  // The release of a note ending at the loop end is cut there, not wrapped to the start.
  const std::vector<float> cut = render_layer_of(parse_ok(SOUNDS + "# Layers\n## l\n@loop 2\nr 1 0 1\ns 5 0 1\n"));
  ASSERT_EQ(cut.size(), 2 * beats(2));
  EXPECT_EQ(peak(cut, 0, 2 * beats(1)), 0.0f);
  EXPECT_GT(peak(cut, 2 * beats(2) - 200), 0.01f);
}

// A motif of four one-beat notes at degrees 0, 12, 24 and 36.
const std::string MOTIF = "# Motifs\n## m\n0 0 1\n1 12 1\n2 24 1\n3 36 1 glide 5\n";

std::vector<float> motif_layer(const std::string& use) {
  return channel(render_layer_of(parse_ok(SOUNDS + MOTIF + "# Layers\n## l\n" + use + "\n")), 0);
}

bool sounds_in_beat(const std::vector<float>& l, int beat) {
  return peak(l, beats(beat) + 100, beats(beat + 1) - 100) > 0.1f;
}

TEST(MotifUses, TrimPlaysARangeOfNotes) {
  const std::vector<float> l = motif_layer("motif m 0 s\n  trim 1 2");
  ASSERT_EQ(l.size(), beats(3));
  EXPECT_FALSE(sounds_in_beat(l, 0));
  EXPECT_NEAR(frequency(l, beats(1) + 100, beats(2) - 100), 880.0, 2.0);
  EXPECT_NEAR(frequency(l, beats(2) + 100, beats(3) - 100), 1760.0, 4.0);
  EXPECT_TRUE(motif_layer("motif m 0 s\n  trim 1 0").empty());
  // from + count saturates: a huge count means "to the end", not a wrapped, empty range.
  const std::vector<float> rest = motif_layer("motif m 0 s\n  trim 2 18446744073709551615");
  ASSERT_EQ(rest.size(), beats(4));
  EXPECT_FALSE(sounds_in_beat(rest, 1));
  EXPECT_TRUE(sounds_in_beat(rest, 2));
  EXPECT_TRUE(sounds_in_beat(rest, 3));
}

TEST(MotifUses, StartTransposeAndTuning) {
  const std::vector<float> l =
      motif_layer("motif m 4 s transpose -12 tuning fifths\n  trim 0 1\nmotif m 8 s tuning missing\n  trim 0 1");
  EXPECT_FALSE(sounds_in_beat(l, 0));
  EXPECT_NEAR(frequency(l, beats(4) + 100, beats(5) - 100), 220.0, 0.5);
  EXPECT_NEAR(frequency(l, beats(8) + 100, beats(9) - 100), 440.0, 0.5);
  const std::vector<float> just = channel(
      render_layer_of(
          parse_ok(SOUNDS + MOTIF +
                   "# Tunings\n## two\n1 3/2\n# Layers\n## l\nmotif m 0 s tuning two transpose -9\n  trim 1 1\n")),
      0);
  // Degree 12 - 9 = 3 of a two-step tuning: one period up, then its second step.
  EXPECT_NEAR(frequency(just, beats(1) + 100, beats(2) - 100), 1320.0, 2.0);
}

TEST(MotifUses, OverridesSkipPitchStartVolumeAndPaths) {
  const std::vector<float> skipped = motif_layer("motif m 0 s\n  note 1 skip\n  trim 0 3");
  EXPECT_TRUE(sounds_in_beat(skipped, 0));
  EXPECT_FALSE(sounds_in_beat(skipped, 1));
  EXPECT_TRUE(sounds_in_beat(skipped, 2));
  // Only the first override of an index counts.
  const std::vector<float> moved = motif_layer("motif m 0 s\n  note 0 pitch 7 start 2\n  note 0 skip\n  trim 0 1");
  EXPECT_FALSE(sounds_in_beat(moved, 0));
  EXPECT_NEAR(frequency(moved, beats(2) + 100, beats(3) - 100), 440.0 * std::pow(2.0, 7.0 / 12), 1.0);
  // Volume alone keeps the path and the timing.
  const std::vector<float> quiet = motif_layer("motif m 0 s\n  note 3 volume 0.5\n  trim 3 1");
  const std::vector<float> loud = motif_layer("motif m 0 s\n  trim 3 1");
  ASSERT_EQ(quiet.size(), loud.size());
  for (size_t i = beats(3); i < loud.size(); i += 97) EXPECT_FLOAT_EQ(quiet[i], loud[i] * 0.5f);
  // Glide 0 with duration 2 makes a flat two-beat note of a gliding one.
  const std::vector<float> flat = motif_layer("motif m 0 s\n  note 3 glide 0 duration 2 pitch 0\n  trim 3 1");
  ASSERT_EQ(flat.size(), beats(5));
  EXPECT_NEAR(frequency(flat, beats(3) + 100, beats(5) - 100), 440.0, 0.5);
  // Duration alone spreads the note's own path over the new length: the glide now ends at beat 7.
  const std::vector<float> spread = motif_layer("motif m 0 s\n  note 3 duration 4 pitch 0\n  trim 3 1");
  ASSERT_EQ(spread.size(), beats(7));
  // Halfway along an eased glide, halfway between the two frequencies.
  EXPECT_NEAR(frequency(spread, beats(5) - 300, beats(5) + 300), 440.0 + (440.0 * std::pow(2.0, 5.0 / 12) - 440.0) / 2,
              3.0);
  // A pitch curve replaces the path.
  const std::vector<float> curve = motif_layer("motif m 0 s\n  note 0 pitch-curve 0 12, 1 12\n  trim 0 1");
  EXPECT_NEAR(frequency(curve, 200, beats(1) - 200), 880.0, 1.0);
}

TEST(MotifUses, MissingMotifFailsTheLayer) {
  const auto r = try_render(SOUNDS + "# Layers\n## l\ns 0 0 1\nmotif nowhere 0 s\n");
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, RenderErrorKind::MotifNotFound);
  EXPECT_EQ(r.error().name, "nowhere");
}

TEST(LayerRender, OneVoiceNoteFailsTheWholeLayer) {
  std::string text = SOUNDS + "# Layers\n## l\n";
  for (int i = 0; i < 20; ++i) text += "s " + std::to_string(i) + " 0 1\n";
  text += "v 3 0 1\n";
  const auto r = try_render(text);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, RenderErrorKind::VoiceUnsupported);
}

TEST(LayerRender, TooLongLayersAreRefused) {
  // A loop of 100,000 beats (over 13 hours) and a 1,300-beat note are both past the 10-minute cap.
  const auto loop = try_render(SOUNDS + "# Layers\n## big\n@loop 100000\n");
  ASSERT_FALSE(loop.ok());
  EXPECT_EQ(loop.error().kind, RenderErrorKind::LayerTooLong);
  EXPECT_EQ(describe(loop.error()), "layer 'big' would last over 10 minutes");
  const auto note = try_render(SOUNDS + "# Layers\n## l\ns 0 0 1300\n");
  ASSERT_FALSE(note.ok());
  EXPECT_EQ(note.error().kind, RenderErrorKind::LayerTooLong);
  // A release that starts past the cap is refused; a silent note there writes nothing at all.
  EXPECT_FALSE(try_render(SOUNDS + "# Layers\n## l\nr 1e9 0 1\n").ok());
  EXPECT_TRUE(try_render(SOUNDS + "# Layers\n## l\ns 1e30 0 1\n").value().empty());
  // Within a loop bound an endless note simply stops at the loop end.
  const auto bounded = try_render(SOUNDS + "# Layers\n## l\n@loop 4\ns 0 0 inf\nr 0 0 1e30\n");
  ASSERT_TRUE(bounded.ok());
  EXPECT_EQ(bounded.value().size(), 2 * beats(4));
  // Nonsense numbers neither crash nor hang.
  for (const char* notes : {"s nan nan nan", "s -5 0 1", "s 0 inf 1", "s 0 0 -3", "s 0 1e30 1 glide nan"}) {
    (void)try_render(SOUNDS + "# Layers\n## l\n@root nan\n" + notes + "\n");
  }
}

// ---- effects ------------------------------------------------------------------------------------

std::vector<float> impulse(size_t frames, float value = 1.0f) {
  std::vector<float> b(2 * frames, 0.0f);
  b[0] = value;
  b[1] = -value;
  return b;
}

Effect echo(float delay, float feedback, float mix) {
  Effect e;
  e.kind = EffectKind::Echo;
  e.delay = delay, e.feedback = feedback, e.mix = mix;
  return e;
}

TEST(Effects, EchoImpulseResponse) {
  std::vector<float> b = impulse(2000);
  apply_effect(b, echo(0.01f, 0.5f, 0.5f));
  const std::vector<float> l = channel(b, 0), r = channel(b, 1);
  for (size_t i = 0; i < l.size(); ++i) {
    const float expected = i == 0      ? 0.5f
                           : i == 441  ? 0.5f
                           : i == 882  ? 0.25f
                           : i == 1323 ? 0.125f
                           : i == 1764 ? 0.0625f
                                       : 0.0f;
    ASSERT_EQ(l[i], expected) << i;
    ASSERT_EQ(r[i], -expected) << i;
  }
  // Feedback is held below 1 and the mix within 0..1.
  std::vector<float> held = impulse(1000);
  apply_effect(held, echo(0.001f, 7.0f, 3.0f));
  EXPECT_EQ(held[0], 0.0f);
  EXPECT_FLOAT_EQ(held[2 * 44], 1.0f);
  EXPECT_FLOAT_EQ(held[2 * 88], 0.95f);
}

TEST(Effects, EchoWithoutDelayUsesAOneFrameLine) {
  std::vector<float> b = impulse(4);
  apply_effect(b, echo(0.0f, 0.5f, 0.5f));
  EXPECT_EQ(channel(b, 0), (std::vector<float>{0.5f, 0.5f, 0.25f, 0.125f}));
}

TEST(Effects, EchoLongerThanTheBufferIsTheDrySignal) {
  // A day-long delay must not allocate a day of delay line: nothing would come back within the buffer.
  std::vector<float> b = impulse(1000, 0.8f);
  const auto start = std::chrono::steady_clock::now();
  apply_effect(b, echo(86400.0f, 0.9f, 0.25f));
  apply_effect(b, echo(std::numeric_limits<float>::infinity(), 0.9f, 0.0f));
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
  EXPECT_FLOAT_EQ(b[0], 0.6f);
  EXPECT_EQ(peak(b, 2), 0.0f);
}

TEST(Effects, BitcrusherSteps) {
  Effect e;
  e.kind = EffectKind::Bitcrusher;
  e.bits = 1;
  std::vector<float> b{0.3f, 0.2f, -0.3f, 0.75f, 0.25f, -0.25f};
  apply_effect(b, e);
  EXPECT_EQ(b, (std::vector<float>{0.5f, 0.0f, -0.5f, 1.0f, 0.5f, -0.5f}));
  e.bits = 16;
  std::vector<float> fine{0.1f, -0.7f};
  apply_effect(fine, e);
  EXPECT_EQ(fine[0], std::round(0.1f * 65536) / 65536);
  EXPECT_EQ(fine[1] * 65536, std::round(-0.7f * 65536));
}

TEST(Effects, FilterImpulseResponses) {
  const float a = std::exp(-TAU * 1000.0f / 44100.0f);
  Effect lp;
  lp.kind = EffectKind::Lowpass;
  lp.cutoff = 1000;
  std::vector<float> b = impulse(64);
  apply_effect(b, lp);
  EXPECT_FLOAT_EQ(b[0], 1 - a);
  EXPECT_NEAR(b[2 * 10], (1 - a) * std::pow(a, 10.0f), 1e-6);
  EXPECT_NEAR(b[2 * 10 + 1], -(1 - a) * std::pow(a, 10.0f), 1e-6);
  Effect hp = lp;
  hp.kind = EffectKind::Highpass;
  std::vector<float> h = impulse(64);
  apply_effect(h, hp);
  EXPECT_FLOAT_EQ(h[0], a);
  EXPECT_FLOAT_EQ(h[2], a * (a - 1));
  // A negative cutoff is 0 Hz: the lowpass passes nothing, the highpass everything.
  lp.cutoff = -5;
  std::vector<float> none = impulse(8);
  apply_effect(none, lp);
  EXPECT_EQ(peak(none), 0.0f);
}

// A long buffer is filtered in pieces side by side: the result is the plain recurrence's, frame for frame, for
// slow and fast filters, on steady and noisy input, across every piece boundary.
TEST(Effects, LongFiltersMatchThePlainRecurrence) {
  const size_t frames = 4 * 4096 * 3 + 7;
  std::vector<float> input(2 * frames);
  uint32_t state = 12345;
  for (size_t i = 0; i < input.size(); ++i) {
    state = state * 1664525u + 1013904223u;
    input[i] = (i / 2 < frames / 3 ? 0.8f : 0.0f) + static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
  }
  for (const auto& [kind, cutoff] : {std::pair{EffectKind::Lowpass, 5.0f}, std::pair{EffectKind::Lowpass, 2000.0f},
                                     std::pair{EffectKind::Highpass, 20.0f}, std::pair{EffectKind::Highpass, 900.0f}}) {
    const float a = std::exp(-TAU * cutoff / 44100.0f);
    std::vector<float> plain = input;
    float y[2] = {0, 0}, prev[2] = {0, 0};
    for (size_t i = 0; i < frames; ++i) {
      for (int ch = 0; ch < 2; ++ch) {
        const float x = plain[2 * i + ch];
        y[ch] = kind == EffectKind::Lowpass ? y[ch] + (1.0f - a) * (x - y[ch]) : a * (y[ch] + x - prev[ch]);
        prev[ch] = x;
        plain[2 * i + ch] = y[ch];
      }
    }
    Effect e;
    e.kind = kind;
    e.cutoff = cutoff;
    std::vector<float> out = input;
    apply_effect(out, e);
    float worst = 0;
    for (size_t i = 0; i < out.size(); ++i) worst = std::max(worst, std::fabs(out[i] - plain[i]));
    EXPECT_LT(worst, 1e-5f) << cutoff;
  }
}

TEST(Effects, TremoloGainFollowsASine) {
  Effect e;
  e.kind = EffectKind::Tremolo;
  e.rate = 5;
  e.depth = 2;  // held at 1
  std::vector<float> b(2 * 44100, 1.0f);
  apply_effect(b, e);
  EXPECT_FLOAT_EQ(b[0], 0.5f);
  EXPECT_NEAR(b[2 * 2205], 1.0f, 1e-4);
  EXPECT_NEAR(b[2 * 6615 + 1], 0.0f, 1e-4);
}

// The gain of every frame is the plain formula with the phase summed frame by frame and std::sin, bit for bit,
// through phases beyond 120 (where the sine's own steps end) and for every depth kind: none, some, held at 1.
TEST(Effects, TremoloIsThePlainFormulaBitForBit) {
  const size_t frames = 44100 * 7 + 13;
  std::vector<float> input(2 * frames);
  for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.001f * static_cast<float>(i)) * 0.8f - 0.1f;
  for (const auto& [rate, depth] : {std::pair{3.0f, 0.5f}, {0.15f, 0.3f}, {0.0f, 1.0f}, {11.0f, 2.0f}}) {
    Effect e;
    e.kind = EffectKind::Tremolo;
    e.rate = rate;
    e.depth = depth;
    std::vector<float> out = input;
    apply_effect(out, e);
    const float step = rate * TAU / static_cast<float>(SAMPLE_RATE);
    const float g = std::fmin(depth, 1.0f);
    float phase = 0.0f;
    for (size_t f = 0; f < frames; ++f) {
      const float gain = (1.0f - g) + g * (0.5f + 0.5f * std::sin(phase));
      ASSERT_EQ(std::bit_cast<uint32_t>(out[2 * f]), std::bit_cast<uint32_t>(input[2 * f] * gain)) << rate << " " << f;
      ASSERT_EQ(std::bit_cast<uint32_t>(out[2 * f + 1]), std::bit_cast<uint32_t>(input[2 * f + 1] * gain)) << f;
      phase += step;
    }
  }
}

// A layer is made a window at a time with its effects' states carried from window to window: the result is the
// layer made whole with each effect run over the whole buffer, bit for bit. Short layers (one filter piece), long
// ones (four pieces whose seams fall inside windows, an echo line longer than a window) and a looping one.
TEST(Effects, WindowedEffectsAreTheWholeBufferEffects) {
  const char* const chains[] = {
      "@effect lowpass 2000\n",    "@effect lowpass 0\n",          "@effect lowpass 30\n",
      "@effect highpass 900\n",    "@effect echo 0.3 0.5 0.5\n",   "@effect echo 0 0.9 0.3\n",
      "@effect tremolo 3 0.5\n",   "@effect bitcrusher 4\n",
      "@effect lowpass 1400\n@effect echo 0.46875 0.35 0.3\n@effect highpass 2500\n@effect tremolo 5 1\n",
  };
  const char* const notes[] = {
      "s 0 0 0.2\n",
      "s 0 0 3\nr 1.3 7 3.5\ns 6.1 -5 0.4\n",
      "@loop 5\ns 0 0 3\nr 4.5 7 3\n",
  };
  for (const char* note_lines : notes) {
    for (const char* chain : chains) {
      Track t = parse_ok(SOUNDS + "# Layers\n## l\n" + chain + note_lines);
      const std::vector<float> windowed = render_layer(t.layers[0], t, std::nullopt, tempo_map_for(t)).value();
      const std::vector<Effect> effects = t.layers[0].effects;
      t.layers[0].effects.clear();
      std::vector<float> whole = render_layer(t.layers[0], t, std::nullopt, tempo_map_for(t)).value();
      for (const Effect& e : effects) apply_effect(whole, e);
      ASSERT_EQ(windowed.size(), whole.size()) << chain << note_lines;
      EXPECT_EQ(std::memcmp(windowed.data(), whole.data(), whole.size() * sizeof(float)), 0) << chain << note_lines;
    }
  }
}

// Two layers' filters run side by side, the rest on their own: whichever kinds, lengths (a layer that ends
// inside a window, then gives windows of no frames) and chains (a filter before and after other effects, two in one
// layer, none at all), each layer's windows are those it makes alone, bit for bit, also across the pieces' starts.
TEST(Effects, FiltersSideBySideAreEachFilterAlone) {
  const char* const chains[] = {
      "@effect lowpass 30\ns 0 0 4\nr 1.3 4 2.2\n",
      "@effect highpass 900\n@effect echo 0.1 0.4 0.3\nr 0.5 3 2.5\n",
      "@effect echo 0.2 0.3 0.3\n@effect lowpass 2000\n@effect highpass 200\ns 0 7 4.5\n",
      "@effect lowpass 800\nr 1 -3 1\n",
      "@effect highpass 60\n@effect tremolo 4 0.5\ns 0.25 2 4\n",
      "r 0 5 3\n",
      "@loop 3\n@effect lowpass 5000\n@effect bitcrusher 6\nr 0 9 4\n",
  };
  // Sets of layers whose filters meet in every mix of kinds that can run side by side, and more than fit.
  const std::vector<std::vector<size_t>> sets = {{0, 1, 2, 3, 4, 5, 6}, {1, 4}, {0, 1, 4}, {1, 2, 3, 4}, {3, 6, 0},
                                                 {4, 3, 1, 0, 6}};
  for (const std::vector<size_t>& set : sets) {
    std::string text = SOUNDS + "# Layers\n";
    for (const size_t k : set) text += std::string("## l\n") + chains[k];
    const Track t = parse_ok(text);
    const TempoMap tempo = tempo_map_for(t);
    std::vector<LayerStream> alone, together;
    uint64_t frames = 0;
    for (const Layer& layer : t.layers) {
      alone.push_back(std::move(LayerStream::prepare(layer, t, std::nullopt, tempo).value()));
      together.push_back(std::move(LayerStream::prepare(layer, t, std::nullopt, tempo).value()));
      frames = std::max(frames, alone.back().frames());
    }
    const size_t n = t.layers.size();
    std::vector<std::vector<float>> want(n, std::vector<float>(2 * LAYER_WINDOW)), got = want;
    std::vector<LayerStream*> streams;
    std::vector<float*> outs;
    for (size_t k = 0; k < n; ++k) streams.push_back(&together[k]), outs.push_back(got[k].data());
    // Windows of an odd size, so that the pieces start inside them.
    constexpr size_t window = 5000;
    for (uint64_t first = 0; first < frames; first += window) {
      std::vector<size_t> counts(n);
      for (size_t k = 0; k < n; ++k) {
        const uint64_t own = alone[k].frames();
        counts[k] = first < own ? static_cast<size_t>(std::min<uint64_t>(window, own - first)) : 0;
        alone[k].render(want[k].data(), first, counts[k]);
        together[k].begin_window(got[k].data(), first, counts[k]);
      }
      LayerStream::finish_windows(streams, outs, first, counts);
      for (size_t k = 0; k < n; ++k) {
        ASSERT_EQ(std::memcmp(want[k].data(), got[k].data(), 2 * counts[k] * sizeof(float)), 0)
            << "layer " << set[k] << " of set " << set.size() << " at frame " << first;
      }
    }
    EXPECT_GT(frames, 4 * FILTER_PIECES * window);
  }
}

// The bitcrusher rounds as std::round does: halves away from zero, negative zeros kept, the largest floats,
// infinities and NaN left alone.
TEST(Effects, BitcrusherRoundsLikeTheLibrary) {
  const float values[] = {0.0f,     -0.0f,       0.5f / 16,  -0.5f / 16, 1.5f / 16,  -2.5f / 16, 0.49999997f / 16,
                          -1e-30f,  0.96875f,    -0.96875f, 1.03125f,   3.0e9f,     -3.0e9f,    5.0e6f,
                          8388607.5f, 1e38f,     INFINITY,  -INFINITY,  std::nanf(""), 0.031249998f, -0.093750006f};
  Effect e;
  e.kind = EffectKind::Bitcrusher;
  e.bits = 4;
  std::vector<float> buffer(std::begin(values), std::end(values));
  apply_effect(buffer, e);
  for (size_t i = 0; i < buffer.size(); ++i) {
    const float want = std::round(values[i] * 16.0f) / 16.0f;
    EXPECT_EQ(std::memcmp(&buffer[i], &want, sizeof want), 0) << values[i] << " gave " << buffer[i];
  }
  // Every depth, on the halves between steps and the floats either side of them, and on bit patterns spread over
  // every magnitude and sign, in every position of the buffer.
  uint32_t pattern = 12345;
  for (int bits = 1; bits <= 16; ++bits) {
    const float q = std::exp2(static_cast<float>(bits));
    std::vector<float> many;
    for (int k = -300; k <= 300; ++k) {
      const float half = (static_cast<float>(k) + 0.5f) / q;
      many.insert(many.end(), {half, std::nextafter(half, -INFINITY), std::nextafter(half, INFINITY)});
    }
    for (int k = 0; k < 3001; ++k) {
      pattern = pattern * 1664525u + 1013904223u;
      many.push_back(std::bit_cast<float>(pattern));
    }
    e.bits = static_cast<uint8_t>(bits);
    std::vector<float> crushed = many;
    apply_effect(crushed, e);
    for (size_t i = 0; i < many.size(); ++i) {
      const float want = std::round(many[i] * q) / q;
      ASSERT_EQ(std::memcmp(&crushed[i], &want, sizeof want), 0) << bits << " bits: " << many[i] << " at " << i;
    }
  }
}

TEST(Effects, RunInOrderOverTheWholeLayer) {
  const std::string text =
      SOUNDS + "# Layers\n## l\n@effect bitcrusher 1 @effect echo 0.25 0 0.5\ns 0 0 1 volume 0.1\n";
  const std::vector<float> l = channel(render_layer_of(parse_ok(text)), 0);
  // Quantised to 0 before the echo sees anything.
  EXPECT_EQ(peak(l), 0.0f);
}

}  // namespace
}  // namespace corvale
