// The real track loader: track files from an in-memory asset reader, parsed, imported and rendered.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <stdexcept>
#include <string>

#include "src/audio/track_loader.h"
#include "src/base/assets.h"

namespace ulvena {
namespace {

// At 480 beats per minute a beat is 1/8 s: 8 beats are 44,100 frames.
const char* kLibrary =
    "# Sounds\n"
    "pad: sine 1, attack 0.001, release 0\n";

std::string track(const std::string& layers) { return "@import _sounds.track\n@tempo 480\n# Layers\n" + layers; }

struct AudioTrackLoaderTest : ::testing::Test {
  std::map<std::string, std::string> files;
  std::vector<std::string> reads;
  TrackLoader loader;

  void SetUp() override {
    files["assets/music/_sounds.track"] = kLibrary;
    loader = make_track_loader([this](std::string_view path) -> std::optional<std::vector<uint8_t>> {
      reads.emplace_back(path);
      auto it = files.find(std::string(path));
      if (it == files.end()) return std::nullopt;
      return std::vector<uint8_t>(it->second.begin(), it->second.end());
    });
  }

  std::optional<RenderedTrack> render(std::string_view name) {
    std::optional<TrackRenderJob> job = loader(name);
    if (!job) return std::nullopt;
    return (*job)();
  }
};

bool same_bits(const std::vector<float>& a, const std::vector<float>& b, size_t from = 0) {
  if (a.size() != b.size() || from > a.size()) return false;
  return std::memcmp(a.data() + from, b.data() + from, (a.size() - from) * sizeof(float)) == 0;
}

TEST_F(AudioTrackLoaderTest, LoopingLayerIsOnePeriodAndTheMixRepeats) {
  files["assets/music/title.track"] = track(
      "## loop\n@loop 8\npad 0 0 1\n"
      "## plain\n@volume 0.5\npad 0 7 32\n");
  std::optional<RenderedTrack> rendered = render("title");
  ASSERT_TRUE(rendered);
  EXPECT_TRUE(rendered->repeats);
  // The game's renders hand over the mix alone, with no buffer per layer.
  EXPECT_TRUE(rendered->layers.empty());
  const std::vector<float> mix = mix_rendered_track(*rendered);
  // As long as the plain 32-beat layer; the 8-beat loop sounds once, in the first 8 beats: from there on the mix
  // is the plain layer's alone, bit for bit.
  EXPECT_NEAR(static_cast<double>(mix.size()), 2.0 * 4 * 44100, 2.0 * 64);
  EXPECT_EQ(reads, (std::vector<std::string>{"assets/music/title.track", "assets/music/_sounds.track"}));
  files["assets/music/plain.track"] = track("## loop\n@loop 8\n## plain\n@volume 0.5\npad 0 7 32\n");
  const std::vector<float> plain = mix_rendered_track(*render("plain"));
  EXPECT_TRUE(same_bits(mix, plain, 2 * 44100));
  EXPECT_FALSE(same_bits(mix, plain));
}

TEST_F(AudioTrackLoaderTest, MutedLoopStillRepeatsAndSoloPicksTheAudibleLayers) {
  // Each mix is bit for bit that of a track holding only the layers that should be heard.
  files["assets/music/a.track"] = track("## loop\n@loop 8\n@mute true\npad 0 0 1\n## plain\npad 0 0 8\n");
  files["assets/music/a_heard.track"] = track("## plain\npad 0 0 8\n");
  std::optional<RenderedTrack> a = render("a");
  ASSERT_TRUE(a);
  EXPECT_TRUE(a->repeats);
  EXPECT_TRUE(same_bits(mix_rendered_track(*a), mix_rendered_track(*render("a_heard"))));

  files["assets/music/b.track"] = track("## one\npad 0 0 8\n## two\n@solo true\npad 0 2 4\n## three\npad 0 4 8\n");
  files["assets/music/b_heard.track"] = track("## two\npad 0 2 4\n");
  std::optional<RenderedTrack> b = render("b");
  ASSERT_TRUE(b);
  EXPECT_FALSE(b->repeats);
  const std::vector<float> b_mix = mix_rendered_track(*b);
  EXPECT_NEAR(static_cast<double>(b_mix.size()), 2.0 * 44100 / 2, 2.0 * 64);
  EXPECT_TRUE(same_bits(b_mix, mix_rendered_track(*render("b_heard"))));

  // A solo layer that is also muted leaves no audible layer at all.
  files["assets/music/c.track"] = track("## one\npad 0 0 8\n## two\n@solo true\n@mute true\npad 0 2 4\n");
  std::optional<RenderedTrack> c = render("c");
  ASSERT_TRUE(c);
  EXPECT_TRUE(mix_rendered_track(*c).empty());
}

TEST_F(AudioTrackLoaderTest, UnreadableTracksDoNotLoad) {
  files["assets/music/broken.track"] = "# Layers\nsine 0 0 1\n";  // content under a group header
  files["assets/music/latin1.track"] = "# Meta\ntitle caf\xe9\n";
  for (const char* name : {"missing", "broken", "latin1"}) EXPECT_FALSE(loader(name)) << name;
  // A name that is not an asset id is refused before anything is read.
  reads.clear();
  for (const char* name : {"../secret", "", "a/b", "title.track", "x y"}) EXPECT_FALSE(loader(name)) << name;
  EXPECT_TRUE(reads.empty());
}

TEST_F(AudioTrackLoaderTest, FailedLayerAbandonsTheTrack) {
  // The library never arrives, so the sound is missing when the layer renders.
  files["assets/music/lost.track"] = "@import nowhere.track\n# Layers\n## a\npad 0 0 1\n## b\nsine 0 0 1\n";
  std::optional<TrackRenderJob> job = loader("lost");
  ASSERT_TRUE(job);  // it parsed; failed imports are silent
  EXPECT_FALSE((*job)());
}

TEST_F(AudioTrackLoaderTest, ReaderThatThrowsIsUnreadable) {
  TrackLoader throwing = make_track_loader(
      [](std::string_view) -> std::optional<std::vector<uint8_t>> { throw std::runtime_error("disk on fire"); });
  EXPECT_FALSE(throwing("title"));
}

// A nan volume or pan in a track file makes NaN samples; the device still gets nothing but silence.
TEST_F(AudioTrackLoaderTest, NonFiniteTrackNeverReachesTheDevice) {
  files["assets/music/nan.track"] = track("## a\n@volume nan\npad 0 0 8\n## b\n@pan nan\npad 0 3 8\n");
  AudioState state;
  state.output = make_pulled_output(44100, 2);
  state.load_track = loader;
  play_music(state, "nan");
  ASSERT_EQ(state.current_track, "nan");
  for (int i = 0; i < 91; ++i) update_music_crossfade(state, 1.0f / 60.0f);
  std::vector<float> out(2 * 44100);
  mixer_fill(*state.output->mixer, out.data(), 44100);
  for (float s : out) ASSERT_EQ(s, 0.0f);
}

TEST_F(AudioTrackLoaderTest, PlayMusicEndToEnd) {
  files["assets/music/title.track"] = track("## loop\n@loop 8\npad 0 0 8\n");
  float mix_peak = 0.0f;
  for (float s : mix_rendered_track(*render("title"))) mix_peak = std::max(mix_peak, std::fabs(s));
  ASSERT_GT(mix_peak, 0.05f);
  AudioState state;
  state.output = make_pulled_output(48000, 2);
  state.load_track = loader;
  play_music(state, "title");
  ASSERT_EQ(state.current_track, "title");
  ASSERT_TRUE(state.slots[state.current_slot].player);
  for (int i = 0; i < 91; ++i) update_music_crossfade(state, 1.0f / 60.0f);
  // Three seconds of a one-second loop: the track's own level x 0.2 all the way through.
  std::vector<float> out(2 * 48000 * 3);
  mixer_fill(*state.output->mixer, out.data(), 48000 * 3);
  for (size_t second = 0; second < 3; ++second) {
    float peak = 0.0f;
    for (size_t i = 2 * 48000 * second + 2 * 4800; i < 2 * 48000 * (second + 1) - 2 * 4800; ++i) {
      peak = std::max(peak, std::fabs(out[i]));
    }
    EXPECT_NEAR(peak, 0.2f * mix_peak, 0.002f) << second;
  }
}

// A played mix's memory is given back once its player is done with it and the next track is made in it: that
// track still sounds exactly as a track made in fresh memory, with nothing of the one before.
TEST_F(AudioTrackLoaderTest, APlayedMixsMemoryServesALaterTrack) {
  files["assets/music/a.track"] = track("## a\npad 0 0 16\n## b\npad 0 7 16\n");
  files["assets/music/b.track"] = track("## a\npad 0 3 8\n");
  files["assets/music/c.track"] = track("## a\n@volume 0.7\npad 0 5 12\n");
  const std::vector<float> c_fresh = mix_rendered_track(*render("c"));
  AudioState state;
  state.output = make_pulled_output(44100, 2);
  state.mix_memory = std::make_shared<corvale::MixMemory>();
  state.load_track = make_track_loader(
      [this](std::string_view path) -> std::optional<std::vector<uint8_t>> {
        auto it = files.find(std::string(path));
        if (it == files.end()) return std::nullopt;
        return std::vector<uint8_t>(it->second.begin(), it->second.end());
      },
      state.mix_memory);
  std::vector<float> out(2 * 735);
  const auto play_for = [&](int steps) {
    for (int i = 0; i < steps; ++i) {
      update_music_crossfade(state, 1.0f / 60.0f);
      mixer_fill(*state.output->mixer, out.data(), 735);
    }
  };
  play_music(state, "a");
  play_for(100);
  EXPECT_EQ(state.mix_memory->kept_capacity(), 0u) << "a still plays";
  play_music(state, "b");
  play_for(100);  // a fades out, stops and is collected
  ASSERT_GE(state.mix_memory->kept_capacity(), 2u * 2 * 44100) << "a's two seconds given back";
  play_music(state, "c");
  ASSERT_EQ(state.current_track, "c");
  EXPECT_EQ(state.mix_memory->kept_capacity(), 0u) << "c is made in a's memory";
  for (int i = 0; i < 91; ++i) update_music_crossfade(state, 1.0f / 60.0f);
  std::vector<float> heard(c_fresh.size());
  mixer_fill(*state.output->mixer, heard.data(), heard.size() / 2);
  for (size_t i = 2 * 441; i < heard.size(); ++i) ASSERT_NEAR(heard[i], c_fresh[i] * 0.2f, 1e-6f) << i;
}

// The title track as shipped: read through the game's asset reader, imports and all, it plays at 0.2.
TEST(AudioShippedTrackTest, TitleTrackPlays) {
  ASSERT_TRUE(load_asset("assets/music/title.track")) << "the title track is missing from the build";
  AudioState state;
  state.output = make_pulled_output(44100, 2);
  state.load_track = make_track_loader(load_asset);
  std::optional<TrackRenderJob> job = state.load_track("title");
  ASSERT_TRUE(job);
  std::optional<RenderedTrack> rendered = (*job)();
  ASSERT_TRUE(rendered);
  std::vector<float> mix = mix_rendered_track(*rendered);
  ASSERT_GT(mix.size(), 2u * 44100);
  play_music(state, "title");
  ASSERT_EQ(state.current_track, "title");
  for (int i = 0; i < 91; ++i) update_music_crossfade(state, 1.0f / 60.0f);
  // The same samples as the mix at 0.2 (same rate: no conversion), after the first few ramp milliseconds.
  std::vector<float> out(2 * 44100);
  mixer_fill(*state.output->mixer, out.data(), 44100);
  double energy = 0.0;
  for (size_t i = 2 * 441; i < out.size(); ++i) {
    ASSERT_NEAR(out[i], std::clamp(mix[i] * 0.2f, -1.0f, 1.0f), 1e-6f) << i;
    energy += static_cast<double>(out[i]) * out[i];
  }
  EXPECT_GT(energy, 0.0) << "the title track is silent";
}

}  // namespace
}  // namespace ulvena
