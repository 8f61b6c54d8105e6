// Whole-track rendering: tempo map, audible layers, joined workers, determinism, mixing and soft clipping.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

#include "test_util.h"

namespace corvale {
namespace {

using test::parse_ok;
using test::peak;

const std::string SOUNDS = "# Sounds\ns: sine 1\nn: noise 0.5, saw 0.5, vibrato 6 0.3, detune 0.2, vol-jitter 0.3\n";

bool same_bits(const std::vector<float>& a, const std::vector<float>& b) {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float)) == 0;
}

TEST(TempoMap, SongLengthAndClamps) {
  EXPECT_EQ(tempo_map_for(parse_ok(SOUNDS + "# Layers\n## a\n@loop 8\ns 0 0 8\n## b\ns 30 0 2\n")).length, 32.0f);
  // Motif uses count the end of their motif's last note; muted layers count too; NaN ends are ignored.
  const Track t = parse_ok(SOUNDS +
                           "# Motifs\n## m\n0 0 1\n6 0 2\n# Layers\n## a\n@mute on\nmotif m 40 s\n  trim 0 1\n"
                           "s nan 0 1\n## b\nmotif gone 50 s\n");
  EXPECT_EQ(tempo_map_for(t).length, 50.0f);
  const TempoMap m = tempo_map_for(parse_ok("@tempo 0\n@length nan\n"));
  EXPECT_EQ(m.tempo, 1.0f);
  EXPECT_EQ(m.length, 1.1920929e-7f);
  EXPECT_EQ(tempo_map_for(parse_ok("@tempo 100 0\n@length 12\n")).ratio, 0.001f);
  EXPECT_EQ(tempo_map_for(parse_ok("@tempo nan\n")).tempo, 1.0f);
}

TEST(AudibleLayers, SoloAndMute) {
  struct Row {
    std::string directives;  // one line per layer a, b, c
    std::vector<size_t> audible;
  };
  const Row rows[] = {
      {"\n\n", {0, 1, 2}},
      {"@mute on\n\n", {1, 2}},
      {"\n@solo on\n", {1}},
      {"@solo on\n@solo on @mute on\n", {0}},
      {"@mute on\n@mute on\n@mute on", {}},
      {"@solo yes @mute yes\n\n", {}},
  };
  for (const Row& r : rows) {
    std::string text = "# Layers\n";
    size_t begin = 0;
    for (char name : {'a', 'b', 'c'}) {
      const size_t end = r.directives.find('\n', begin);
      text += std::string("## ") + name + "\n" + r.directives.substr(begin, end - begin) + "\n";
      begin = end == std::string::npos ? r.directives.size() : end + 1;
    }
    EXPECT_EQ(audible_layers(parse_ok(text)), r.audible) << r.directives;
  }
}

TEST(RenderTrack, LoopingLayerSoundsOnceInTheLongerMix) {
  const Track t =
      parse_ok(SOUNDS + "# Layers\n## loop\n@loop 8\n@volume 0.5\ns 0 0 8\n## plain\n@volume 2\ns 31 12 1\n");
  Result<RenderedTrack, RenderError> r = render_track_layers(t, std::nullopt);
  ASSERT_TRUE(r.ok());
  ASSERT_EQ(r->layers.size(), 2u);
  EXPECT_TRUE(r->repeats);
  EXPECT_TRUE(r->layers[0].looping);
  EXPECT_EQ(r->layers[0].volume, 0.5f);
  EXPECT_EQ(r->layers[0].samples.size(), 2u * 8 * 22050);
  const std::vector<float> mix = mix_layers(r.value());
  ASSERT_EQ(mix.size(), 2u * 32 * 22050);
  EXPECT_NEAR(peak(mix, 0, 2 * 8 * 22050), 0.5f * 0.5f * 0.70710677f, 1e-4);
  EXPECT_EQ(peak(mix, 2 * 8 * 22050, 2 * 31 * 22050), 0.0f);
  EXPECT_NEAR(peak(mix, 2 * 31 * 22050), 2 * 0.5f * 0.70710677f, 1e-4);
}

TEST(RenderTrack, MutedLoopStillRepeatsAndNoAudibleLayerGivesSilence) {
  const Track muted = parse_ok(SOUNDS + "# Layers\n## a\n@loop 4\n@mute on\n## b\ns 0 0 1\n");
  Result<RenderedTrack, RenderError> r = render_track_layers(muted, std::nullopt);
  ASSERT_TRUE(r.ok());
  EXPECT_TRUE(r->repeats);
  EXPECT_EQ(r->layers.size(), 1u);
  const Track none = parse_ok(SOUNDS + "# Layers\n## a\n@solo on\n@mute on\ns 0 0 1\n## b\ns 0 0 1\n");
  Result<std::vector<float>, RenderError> silent = render_track(none, std::nullopt);
  ASSERT_TRUE(silent.ok());
  EXPECT_TRUE(silent->empty());
}

TEST(RenderTrack, AnyFailingLayerAbandonsTheTrack) {
  const Track t = parse_ok(SOUNDS + "# Layers\n## a\ns 0 0 1\n## b\nmissing 0 0 1\n## c\ns 0 0 1\n");
  Result<std::vector<float>, RenderError> r = render_track(t, std::nullopt);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, RenderErrorKind::SoundNotFound);
  // A failing layer that is muted does not count.
  const Track muted = parse_ok(SOUNDS + "# Layers\n## a\ns 0 0 1\n## b\n@mute on\nmissing 0 0 1\n");
  EXPECT_TRUE(render_track(muted, std::nullopt).ok());
}

TEST(RenderTrack, WorkerThatThrowsIsJoinedAndTheTrackAbandoned) {
  const Track t = parse_ok(SOUNDS + "# Layers\n## a\ns 0 0 1\n## boom\ns 0 0 1\n## c\ns 0 0 1\n");
  std::atomic<int> finished{0};
  const LayerRenderer throwing = [&](const Layer& layer, const Track& track, const std::optional<std::string>& base,
                                     const TempoMap& tempo) -> Result<std::vector<float>, RenderError> {
    if (layer.name == "boom") throw std::runtime_error("out of cheese");
    auto r = render_layer(layer, track, base, tempo);
    ++finished;
    return r;
  };
  Result<RenderedTrack, RenderError> r = render_track_layers(t, std::nullopt, throwing);
  ASSERT_FALSE(r.ok());
  EXPECT_EQ(r.error().kind, RenderErrorKind::WorkerFailed);
  EXPECT_EQ(describe(r.error()), "layer 'boom' failed: out of cheese");
  // Every other worker ran to its end before the call returned.
  EXPECT_EQ(finished.load(), 2);
  const LayerRenderer odd = [](const Layer&, const Track&, const std::optional<std::string>&,
                               const TempoMap&) -> Result<std::vector<float>, RenderError> { throw 42; };
  EXPECT_EQ(render_track_layers(t, std::nullopt, odd).error().cause, "unknown failure");
}

TEST(RenderTrack, BitIdenticalInAnyThreadOrder) {
  std::string text = SOUNDS + "@tempo 96 104\n# Layers\n";
  for (int l = 0; l < 6; ++l) {
    text += "## l" + std::to_string(l) + "\n@pan " + std::to_string(l / 3.0 - 0.8) + "\n@effect echo 0.1 0.4 0.3\n";
    for (int i = 0; i < 12; ++i)
      text += "n " + std::to_string(i * 0.5 + l * 0.25) + " " + std::to_string(i % 7 - l) + " 0.5\n";
  }
  const Track t = parse_ok(text);
  const std::vector<float> first = render_track(t, std::nullopt).value();
  ASSERT_FALSE(first.empty());
  // Again with the layers finishing in reverse order, and once more rendered one by one on this thread.
  std::atomic<int> turn{5};
  const LayerRenderer reversed = [&](const Layer& layer, const Track& track, const std::optional<std::string>& base,
                                     const TempoMap& tempo) {
    auto r = render_layer(layer, track, base, tempo);
    const int index = layer.name[1] - '0';
    while (turn.load() != index) std::this_thread::yield();
    --turn;
    return r;
  };
  Result<RenderedTrack, RenderError> again = render_track_layers(t, std::nullopt, reversed);
  ASSERT_TRUE(again.ok());
  std::vector<float> mix = mix_layers(again.value());
  for (float& x : mix) x = soft_clip(x);
  EXPECT_TRUE(same_bits(first, mix));
  RenderedTrack serial;
  for (size_t i = 0; i < t.layers.size(); ++i) {
    serial.layers.push_back({i, render_layer(t.layers[i], t, std::nullopt, tempo_map_for(t)).value(), 1.0f, false});
  }
  std::vector<float> serial_mix = mix_layers(serial);
  for (float& x : serial_mix) x = soft_clip(x);
  EXPECT_TRUE(same_bits(first, serial_mix));
}

// Layers with lowpass and highpass filters share workers whose filters run side by side. Whatever the layers
// sharing a worker (the two kinds, ends inside a window and whole windows past a layer's end, a loop shorter than
// the rest, filters before and after other effects, two filters in one layer, a cutoff so low that a piece's
// carried start lasts for windows, and a layer without a filter between them), the mix is that of the layers made
// one by one, bit for bit.
TEST(RenderTrack, LayersWhoseFiltersRunSideBySideMixAsAlone) {
  const char* const layer_specs[] = {
      "@effect lowpass 30\ns 0 0 4\nn 1.3 4 2.2\n",
      "@effect highpass 900\n@effect echo 0.1 0.4 0.3\nn 0.5 3 2.5\n",
      "@volume 0.8\nn 0 5 3\n",
      "@effect echo 0.2 0.3 0.3\n@effect lowpass 2000\n@effect highpass 200\ns 0 7 4.5\n",
      "@loop 3\n@effect highpass 5000\nn 0 -2 4\n",
      "@effect lowpass 800\nn 1 -3 1\n",
      "@effect highpass 60\n@effect tremolo 4 0.5\ns 0.25 2 4\n",
      "@effect lowpass 0\nn 0 1 3\n",
      "@effect lowpass 5000\n@effect bitcrusher 6\nn 2 9 2.75\n",
      "@effect highpass 3000\ns 0 12 4.2\n",
  };
  // Neighbouring filtered layers share workers two at a time, a run of an odd number leaving one alone.
  for (const size_t layers : {2u, 6u, 7u, 10u}) {
    std::string text = SOUNDS + "@tempo 90\n# Layers\n";
    for (size_t l = 0; l < layers; ++l)
      text += "## l" + std::to_string(l) + "\n@pan " + std::to_string(l / 5.0 - 0.9) + "\n" + layer_specs[l];
    const Track t = parse_ok(text);
    const Result<std::vector<float>, RenderError> windowed = render_track(t, std::nullopt);
    ASSERT_TRUE(windowed.ok()) << describe(windowed.error());
    Result<RenderedTrack, RenderError> alone = render_track_layers(t, std::nullopt);
    ASSERT_TRUE(alone.ok()) << describe(alone.error());
    std::vector<float> want = mix_layers(alone.value());
    for (float& x : want) x = soft_clip(x);
    ASSERT_GT(want.size(), 2u * 4 * 8192) << layers;
    EXPECT_TRUE(same_bits(windowed.value(), want)) << layers << " layers";
  }
}

// A render given memory makes its mix in the kept buffer when it fits, whatever the buffer held: the same bits as
// a render into fresh memory. A buffer too small is not used, and freed.
TEST(MixMemory, ARenderMakesItsMixInTheKeptBufferWithTheSameBits) {
  const Track t = parse_ok(SOUNDS + "@tempo 120\n# Layers\n## a\n@effect lowpass 900\nn 0 0 2\n## b\ns 0.5 7 3\n");
  const std::vector<float> fresh = render_track(t, std::nullopt).value();
  ASSERT_GT(fresh.size(), 2u * 8192);
  for (const size_t capacity : {fresh.size() / 2, fresh.size() - 1, fresh.size(), fresh.size() + 1000}) {
    std::vector<float> played(capacity, std::numeric_limits<float>::quiet_NaN());
    for (size_t i = 0; i < played.size(); i += 3) played[i] = 1e30f;
    const float* memory_at = played.data();
    MixMemory memory;
    memory.give_back(std::move(played));
    ASSERT_EQ(memory.kept_capacity(), capacity);
    Result<RenderedTrack, RenderError> again = render_track_mixed(t, std::nullopt, nullptr, &memory);
    ASSERT_TRUE(again.ok()) << describe(again.error());
    const std::vector<float>& mix = *again.value().mix;
    EXPECT_TRUE(same_bits(mix, fresh)) << capacity;
    if (capacity >= fresh.size()) {
      EXPECT_EQ(mix.data(), memory_at) << capacity;
    }
    EXPECT_EQ(memory.kept_capacity(), 0u) << "taken or freed: " << capacity;
  }
}

// One buffer is kept, the largest given back within the bound; a take that it cannot serve frees it.
TEST(MixMemory, KeepsTheLargestBufferWithinTheBound) {
  constexpr size_t bound = MIX_MEMORY_KEPT / sizeof(float);
  MixMemory memory;
  const auto give = [&](size_t capacity) {
    std::vector<float> v;
    v.reserve(capacity);
    v.resize(capacity / 2, 1.0f);
    memory.give_back(std::move(v));
  };
  give(100);
  give(50);
  EXPECT_EQ(memory.kept_capacity(), 100u);
  give(bound + 1);
  EXPECT_EQ(memory.kept_capacity(), 100u) << "over the bound: freed";
  give(bound);
  EXPECT_EQ(memory.kept_capacity(), bound);
  EXPECT_EQ(memory.take(bound + 1).capacity(), 0u);
  EXPECT_EQ(memory.kept_capacity(), 0u) << "too small for the tracks now played: freed";
  give(100);
  const std::vector<float> taken = memory.take(100);
  EXPECT_EQ(taken.capacity(), 100u);
  EXPECT_TRUE(taken.empty());
  EXPECT_EQ(memory.kept_capacity(), 0u);
  EXPECT_EQ(memory.take(1).capacity(), 0u);
}

// The budget of a whole render at each bound: the last unit inside is accepted, the first outside refused.
TEST(RenderBudget, BoundsJustInsideAndOutside) {
  {
    RenderBudget b;
    // 30 minutes at 44,100 Hz.
    EXPECT_FALSE(b.charge_frames(79'380'000 - 5).has_value());
    EXPECT_FALSE(b.charge_frames(5).has_value());
    const std::optional<RenderError> over = b.charge_frames(1);
    ASSERT_TRUE(over.has_value());
    EXPECT_EQ(describe(*over), "track too large: its layers would last over 30 minutes together");
    EXPECT_TRUE(RenderBudget().charge_frames(79'380'001).has_value());
  }
  {
    RenderBudget b;
    // Two hours at 44,100 Hz.
    EXPECT_FALSE(b.charge_note_frames(317'520'000).has_value());
    EXPECT_EQ(describe(b.charge_note_frames(1).value()),
              "track too large: its notes would sound for over 2 hours together");
  }
  {
    RenderBudget b;
    for (int i = 0; i < 65536; ++i) ASSERT_FALSE(b.charge_voice().has_value()) << i;
    EXPECT_EQ(describe(b.charge_voice().value()), "track too large: it would play over 65536 notes");
  }
  // Effect passes (160 minutes), sample memory (256 MB), partial frames (4 hours), wave tables (16384).
  struct Bound {
    std::optional<RenderError> (RenderBudget::*charge)(uint64_t);
    uint64_t limit;
    const char* message;
  } bounds[] = {
      {&RenderBudget::charge_effect_frames, 423'360'000, "its effects would run over 160 minutes together"},
      {&RenderBudget::charge_sample_bytes, 268'435'456, "its samples would take over 256 MB"},
      {&RenderBudget::charge_partial_frames, 635'040'000, "its notes' partials would sound for over 4 hours together"},
      {&RenderBudget::charge_wave_tables, 16'384, "its layers would build over 16384 wave tables"},
  };
  for (const Bound& bound : bounds) {
    RenderBudget b;
    EXPECT_FALSE((b.*bound.charge)(bound.limit - 5).has_value()) << bound.message;
    EXPECT_FALSE((b.*bound.charge)(5).has_value()) << bound.message;
    const std::optional<RenderError> over = (b.*bound.charge)(1);
    ASSERT_TRUE(over.has_value()) << bound.message;
    EXPECT_EQ(describe(*over), std::string("track too large: ") + bound.message);
    EXPECT_TRUE((RenderBudget().*bound.charge)(bound.limit + 1).has_value()) << bound.message;
  }
}

// What one layer charges, each just inside and just outside what is left of its bound: a looping layer's whole
// period (2 s here, 88,200 frames) before its buffer is made, its effects (one pass each over the buffer) before
// the first runs, and its notes' partial frames (frames times partials) and wave tables before they are made.
TEST(RenderBudget, ALayerChargesItsLoopEffectsAndPartials) {
  struct Row {
    const char* what;
    std::string layer;
    std::optional<RenderError> (RenderBudget::*charge)(uint64_t);
    uint64_t limit;
    uint64_t charged;  // by the layer
    const char* message;
  } rows[] = {
      {"loop", "@loop 4\n", &RenderBudget::charge_frames, 79'380'000, 88'200,
       "its layers would last over 30 minutes together"},
      {"effects", "s 0 0 2\n@effect lowpass 500\n@effect echo 0.1 0.5 0.5\n@effect tremolo 3 0.5\n",
       &RenderBudget::charge_effect_frames, 423'360'000, 3 * 44'100,
       "its effects would run over 160 minutes together"},
      {"partials", "three 0 0 2\n", &RenderBudget::charge_partial_frames, 635'040'000, 3 * 44'100,
       "its notes' partials would sound for over 4 hours together"},
      {"tables", "three 0 0 2\nthree 2 0 2\n", &RenderBudget::charge_wave_tables, 16'384, 3,
       "its layers would build over 16384 wave tables"},
  };
  for (const Row& row : rows) {
    const Track t = parse_ok(SOUNDS + "three: sine 1, saw 0.2, triangle 0.1\n# Layers\n## l\n" + row.layer);
    for (const uint64_t spare : {row.charged, row.charged - 1}) {
      RenderBudget budget;
      ASSERT_FALSE((budget.*row.charge)(row.limit - spare).has_value()) << row.what;
      const RenderBudgetScope scope(budget);
      const Result<std::vector<float>, RenderError> r = render_layer(t.layers[0], t, std::nullopt, tempo_map_for(t));
      if (spare == row.charged) {
        EXPECT_TRUE(r.ok()) << row.what << ": " << describe(r.error());
      } else {
        ASSERT_FALSE(r.ok()) << row.what;
        EXPECT_EQ(describe(r.error()), std::string("track too large at layer 'l': ") + row.message) << row.what;
      }
    }
  }
}

// Many layers of ten-minute notes: each layer is within its own cap, the whole would take gigabytes. The render
// stops at 30 minutes of layers and reports it through the usual failure.
TEST(RenderTrack, WholeTrackBoundsRefuseHugeTracks) {
  std::string text = SOUNDS + "# Layers\n";
  for (int l = 0; l < 60; ++l) text += "## l" + std::to_string(l) + "\ns 0 0 1199\n";
  const Result<std::vector<float>, RenderError> big = render_track(parse_ok(text), std::nullopt);
  ASSERT_FALSE(big.ok());
  EXPECT_EQ(big.error().kind, RenderErrorKind::TrackTooLarge);
  // These notes would pass the partials' bound at about the same point as the layers' length: the layers' length
  // is summed in layer order before any worker starts, so the fourth layer is the one named, every time.
  for (int run = 0; run < 3; ++run) {
    const Result<std::vector<float>, RenderError> again = render_track(parse_ok(text), std::nullopt);
    ASSERT_FALSE(again.ok());
    EXPECT_EQ(describe(again.error()), "track too large at layer 'l3': its layers would last over 30 minutes together");
  }
  const Result<RenderedTrack, RenderError> by_layers = render_track_layers(parse_ok(text), std::nullopt);
  ASSERT_FALSE(by_layers.ok());
  EXPECT_EQ(describe(by_layers.error()), "track too large at layer 'l3': its layers would last over 30 minutes together");
  // Three such layers are within the bound, also beside a muted fourth; an audible fourth is refused before any
  // layer renders.
  const LayerRenderer nothing = [](const Layer&, const Track&, const std::optional<std::string>&,
                                   const TempoMap&) -> Result<std::vector<float>, RenderError> {
    return std::vector<float>{};
  };
  std::string three = SOUNDS + "# Layers\n";
  for (int l = 0; l < 3; ++l) three += "## l" + std::to_string(l) + "\ns 0 0 1199\n";
  EXPECT_TRUE(render_track_layers(parse_ok(three), std::nullopt, nothing).ok());
  EXPECT_TRUE(render_track_layers(parse_ok(three + "## m\n@mute on\ns 0 0 1199\n"), std::nullopt, nothing).ok());
  const auto fourth = render_track_layers(parse_ok(three + "## m\ns 0 0 1199\n"), std::nullopt, nothing);
  ASSERT_FALSE(fourth.ok());
  EXPECT_EQ(describe(fourth.error()), "track too large at layer 'm': its layers would last over 30 minutes together");

  // 64 audible layers play; a 65th is refused before any worker starts, unless it is muted.
  const auto layers = [](int count, const std::string& last) {
    std::string t = SOUNDS + "# Layers\n";
    for (int l = 0; l < count; ++l) t += "## l" + std::to_string(l) + "\ns 0 0 0.01\n";
    return t + last;
  };
  EXPECT_TRUE(render_track(parse_ok(layers(64, "")), std::nullopt).ok());
  EXPECT_TRUE(render_track(parse_ok(layers(64, "## muted\n@mute on\ns 0 0 0.01\n")), std::nullopt).ok());
  const auto too_many = render_track(parse_ok(layers(65, "")), std::nullopt);
  ASSERT_FALSE(too_many.ok());
  EXPECT_EQ(describe(too_many.error()), "track too large: over 64 layers play at once");

  // A 256-note motif used 256 times over two layers is the most notes a track plays; one more is refused.
  std::string text_notes = SOUNDS + "@length 4\n# Motifs\n## m\n";
  for (int i = 0; i < 256; ++i) text_notes += std::to_string(i * 0.01) + " 0 0.001\n";
  text_notes += "# Layers\n";
  for (const char* layer : {"## a\n", "## b\ns 0 0 0.001\n"}) {
    text_notes += layer;
    for (int i = 0; i < 128; ++i) text_notes += "motif m 0 s\n";
  }
  const auto one_more = render_track(parse_ok(text_notes), std::nullopt);
  ASSERT_FALSE(one_more.ok());
  EXPECT_TRUE(describe(one_more.error()).ends_with("': it would play over 65536 notes")) << describe(one_more.error());
}

TEST(SoftClip, Rows) {
  EXPECT_EQ(soft_clip(3.0f), 1.0f);
  EXPECT_EQ(soft_clip(-3.0f), -1.0f);
  EXPECT_NEAR(soft_clip(0.9f), 0.8924, 1e-4);
  EXPECT_EQ(soft_clip(-0.8f), -0.8f);
  EXPECT_EQ(soft_clip(0.5f), 0.5f);
  EXPECT_EQ(soft_clip(1e30f), 1.0f);
  EXPECT_TRUE(std::isnan(soft_clip(std::nanf(""))));
  float prev = 0.0f;
  for (float x = 0.0f; x < 4.0f; x += 0.001f) {
    const float y = soft_clip(x);
    ASSERT_GE(y, prev);
    ASSERT_LE(y, 1.0f);
    prev = y;
  }
}

TEST(MixAndClip, OnePassGivesTheLayerSumClippedBitForBit) {
  // Layers of three lengths (the shortest first, the longest over one chunk of the pass), loud enough to clip,
  // with a NaN; and the same mix made in the first layer's own buffer when that one is the longest.
  RenderedTrack rendered;
  const size_t sizes[] = {3000, 9001, 5000};
  const float volumes[] = {0.7f, 1.3f, 0.45f};
  for (size_t k = 0; k < 3; ++k) {
    RenderedLayer layer;
    layer.volume = volumes[k];
    for (size_t i = 0; i < sizes[k]; ++i) layer.samples.push_back(std::sin(0.01f * (k + 1) * i) * 0.6f);
    rendered.layers.push_back(std::move(layer));
  }
  rendered.layers[1].samples[4321] = std::nanf("");
  std::vector<float> want = mix_layers(rendered);
  for (float& x : want) x = soft_clip(x);
  std::vector<MixInput> inputs;
  for (const RenderedLayer& l : rendered.layers) inputs.push_back({l.samples.data(), l.samples.size(), l.volume});
  std::vector<float> got(9001);
  mix_and_clip(inputs, got.data(), got.size());
  EXPECT_TRUE(same_bits(got, want));
  EXPECT_GT(peak(want, 0, 4321), 0.8f);

  std::swap(inputs[0], inputs[1]);
  std::swap(rendered.layers[0], rendered.layers[1]);
  want = mix_layers(rendered);
  for (float& x : want) x = soft_clip(x);
  mix_and_clip(inputs, rendered.layers[0].samples.data(), 9001);
  EXPECT_TRUE(same_bits(rendered.layers[0].samples, want));
}

}  // namespace
}  // namespace corvale
