// The music player on a pulled output with fake tracks: track changes, the equal-power cross-fade, soft_clip.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <future>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "src/audio/music.h"

namespace ulvena {
namespace {

constexpr float kStep = 1.0f / 60.0f;

// A fake track: whether it loads, and what its render gives (nothing = a layer failed).
struct FakeTrack {
  bool loads = true;
  std::optional<RenderedTrack> render;
};

RenderedTrack constant_track(float value, size_t frames, bool repeat = false) {
  RenderedTrack track;
  track.layers.push_back({.samples = std::vector<float>(frames * 2, value), .volume = 1.0f});
  track.repeats = repeat;
  return track;
}

struct AudioMusicPlayerTest : ::testing::Test {
  AudioState state;
  std::map<std::string, FakeTrack> tracks;
  std::vector<std::string> loaded, rendered;

  void SetUp() override {
    state.output = make_pulled_output(44100, 2);
    state.load_track = [this](std::string_view name) -> std::optional<TrackRenderJob> {
      auto it = tracks.find(std::string(name));
      if (it == tracks.end() || !it->second.loads) return std::nullopt;
      loaded.emplace_back(name);
      return TrackRenderJob([this, name = std::string(name)] {
        rendered.push_back(name);
        return tracks[name].render;
      });
    };
    for (const char* name : {"title", "ulvena", "leaf_kingdom"}) tracks[name] = {true, constant_track(0.5f, 44100)};
  }

  void steps(int n) {
    for (int i = 0; i < n; ++i) update_music_crossfade(state, kStep);
  }
  // Plays `name` and completes its cross-fade.
  void settle(std::string_view name) {
    play_music(state, name);
    steps(91);
  }
  MusicSlot& current() { return state.slots[state.current_slot]; }
  MusicSlot& other() { return state.slots[1 - state.current_slot]; }
  std::vector<float> pull(size_t frames) {
    std::vector<float> out(frames * 2);
    mixer_fill(*state.output->mixer, out.data(), frames);
    return out;
  }
};

TEST_F(AudioMusicPlayerTest, FirstTrackStartsSilentInTheIdleSlotAndFadesIn) {
  play_music(state, "title");
  EXPECT_EQ(state.current_track, "title");
  EXPECT_EQ(state.current_slot, 1u);
  EXPECT_TRUE(state.fading);
  EXPECT_EQ(state.fade_time, 0.0f);
  ASSERT_TRUE(current().player);
  EXPECT_EQ(current().volume, 0.0f);
  EXPECT_EQ(player_volume(*current().player), 0.0f);
  steps(90);
  EXPECT_TRUE(state.fading);  // 90 steps of 1/60 s sum to just under 1.5 s in f32
  steps(1);
  EXPECT_FALSE(state.fading);
  EXPECT_FLOAT_EQ(current().volume, 0.2f);
  EXPECT_FLOAT_EQ(player_volume(*current().player), 0.2f);
  EXPECT_FALSE(other().player);
  EXPECT_EQ(other().volume, 0.0f);
}

TEST_F(AudioMusicPlayerTest, SameNameChangesNothingEvenMidFade) {
  settle("title");
  play_music(state, "ulvena");
  steps(10);
  const float fade_time = state.fade_time;
  const AudioPlayer* player = &*current().player;
  play_music(state, "ulvena");
  EXPECT_EQ(state.fade_time, fade_time);
  EXPECT_EQ(&*current().player, player);
  EXPECT_TRUE(other().player);
  EXPECT_EQ(loaded, (std::vector<std::string>{"title", "ulvena"}));
}

TEST_F(AudioMusicPlayerTest, HalfwayBothPlayersSitAtEqualPower) {
  settle("title");
  play_music(state, "ulvena");
  steps(45);
  const float half = 0.2f * std::sqrt(0.5f);
  EXPECT_NEAR(current().volume, 0.1414f, 1e-4f);
  EXPECT_NEAR(other().volume, 0.1414f, 1e-4f);
  EXPECT_NEAR(player_volume(*current().player), half, 1e-5f);
  EXPECT_NEAR(player_volume(*other().player), half, 1e-5f);
  // Equal power all the way: the squares of the two volumes always sum to v squared.
  for (int i = 0; i < 44; ++i) {
    steps(1);
    EXPECT_NEAR(current().volume * current().volume + other().volume * other().volume, 0.04f, 1e-6f);
  }
}

TEST_F(AudioMusicPlayerTest, SecondChangeHalfASecondIntoAFade) {
  settle("title");
  play_music(state, "ulvena");
  steps(30);
  play_music(state, "leaf_kingdom");
  // The title track, still fading out, is cut at once: its player stops and leaves the mixer.
  pull(1024);
  EXPECT_EQ(mixer_stats(*state.output->mixer).players, 2u);
  EXPECT_EQ(state.current_track, "leaf_kingdom");
  EXPECT_EQ(current().volume, 0.0f);
  // The track that was fading in becomes the old one and jumps to nearly full level, then fades out.
  steps(1);
  EXPECT_FLOAT_EQ(other().volume, 0.2f * std::sqrt(1.0f - kStep / 1.5f));
  EXPECT_FLOAT_EQ(player_volume(*other().player), other().volume);
  steps(90);
  EXPECT_FALSE(state.fading);
  EXPECT_FALSE(other().player);
  pull(1024);
  EXPECT_EQ(mixer_stats(*state.output->mixer).players, 1u);
}

TEST_F(AudioMusicPlayerTest, NoAudibleLayerGivesNoPlayerButBecomesCurrent) {
  settle("title");
  tracks["silent"] = {true, RenderedTrack{}};
  play_music(state, "silent");
  EXPECT_EQ(state.current_track, "silent");
  EXPECT_FALSE(current().player);
  EXPECT_TRUE(state.fading);
  steps(45);
  EXPECT_NEAR(other().volume, 0.1414f, 1e-4f);
  steps(46);
  EXPECT_FALSE(other().player);
  EXPECT_FALSE(current().player);
  EXPECT_EQ(current().volume, 0.2f);  // the empty slot's volume still follows the curve
}

TEST_F(AudioMusicPlayerTest, UnreadableTrackChangesNothingAndFailedRenderOnlyCutsTheFadingTrack) {
  settle("title");
  play_music(state, "ulvena");
  steps(10);
  tracks["missing"] = {false, std::nullopt};
  play_music(state, "missing");
  EXPECT_EQ(state.current_track, "ulvena");
  EXPECT_TRUE(other().player);  // the title still fades out
  EXPECT_TRUE(rendered.size() == 2);

  tracks["broken"] = {true, std::nullopt};
  const float fade_time = state.fade_time;
  play_music(state, "broken");
  EXPECT_EQ(state.current_track, "ulvena");
  EXPECT_EQ(state.fade_time, fade_time);
  EXPECT_FALSE(other().player);  // the fading-out title was cut before the render
  EXPECT_TRUE(current().player);
  // The same name is tried again next time.
  tracks["broken"].render = constant_track(0.1f, 100);
  play_music(state, "broken");
  EXPECT_EQ(state.current_track, "broken");
}

// A door begins the change, sets up its level, then finishes it: the track renders meanwhile on another thread,
// nothing audible changes before the finish, and the outcome is play_music's.
TEST_F(AudioMusicPlayerTest, BegunChangeRendersMeanwhileAndFinishesAsPlayMusic) {
  settle("title");
  play_music(state, "ulvena");
  steps(10);
  std::promise<void> level_set_up;
  std::shared_future<void> released = level_set_up.get_future().share();
  bool rendered_after_release = false;
  std::thread::id render_thread;
  state.load_track = [&](std::string_view) -> std::optional<TrackRenderJob> {
    return TrackRenderJob([&]() -> std::optional<RenderedTrack> {
      render_thread = std::this_thread::get_id();
      // A render made before begin_music returned would wait here in vain and be reported.
      rendered_after_release = released.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
      return constant_track(0.25f, 44100, true);
    });
  };
  PendingMusic pending = begin_music(state, "leaf_kingdom");
  EXPECT_EQ(state.current_track, "ulvena");
  EXPECT_TRUE(other().player);  // the title still fades out until the finish
  level_set_up.set_value();
  finish_music(state, std::move(pending));
  EXPECT_TRUE(rendered_after_release);
  EXPECT_NE(render_thread, std::this_thread::get_id());
  EXPECT_EQ(state.current_track, "leaf_kingdom");
  // The title's slot was cut for the new track, which fades in while ulvena fades out from where it was.
  EXPECT_TRUE(current().player);
  EXPECT_EQ(current().volume, 0.0f);
  EXPECT_TRUE(other().player);
  EXPECT_TRUE(state.fading);
  EXPECT_EQ(state.fade_time, 0.0f);
  steps(1);
  EXPECT_NEAR(other().volume, 0.2f * std::sqrt(1.0f - kStep / 1.5f), 1e-6f);

  // The current name, or a track that does not load, begins nothing and finishes as nothing.
  PendingMusic same = begin_music(state, "leaf_kingdom");
  EXPECT_FALSE(same.outcome.valid());
  finish_music(state, std::move(same));
  state.load_track = [](std::string_view) -> std::optional<TrackRenderJob> { return std::nullopt; };
  const size_t slot = state.current_slot;
  finish_music(state, begin_music(state, "missing"));
  EXPECT_EQ(state.current_track, "leaf_kingdom");
  EXPECT_EQ(state.current_slot, slot);
  EXPECT_TRUE(state.fading);
}

TEST_F(AudioMusicPlayerTest, WithoutOutputTracksStillRenderAndUpdateTheState) {
  state.output.reset();
  play_music(state, "title");
  EXPECT_EQ(rendered, (std::vector<std::string>{"title"}));
  EXPECT_EQ(state.current_track, "title");
  EXPECT_EQ(state.current_slot, 1u);
  EXPECT_TRUE(state.fading);
  EXPECT_FALSE(current().player);
  steps(91);
  EXPECT_FALSE(state.fading);
}

TEST_F(AudioMusicPlayerTest, VolumeChangesApplyAtTheNextStep) {
  settle("title");
  state.master_volume = 0.5f;
  state.music_volume = 0.8f;
  steps(1);
  EXPECT_EQ(current().volume, 0.5f * 0.8f * 0.2f);
  EXPECT_EQ(player_volume(*current().player), 0.5f * 0.8f * 0.2f);
}

TEST_F(AudioMusicPlayerTest, WhatThePlayerSendsFollowsTheFadeAndRepeats) {
  tracks["loop"] = {true, constant_track(0.5f, 1000, true)};
  tracks["once"] = {true, constant_track(0.5f, 1000, false)};
  settle("loop");
  std::vector<float> out = pull(44100);
  // A looping mix plays on and on at 0.5 x 0.2 (after the first few milliseconds of ramp).
  EXPECT_GT(out[0], 0.0f);
  EXPECT_LT(out[0], 0.01f);
  EXPECT_FLOAT_EQ(out[2 * 1000], 0.1f);
  EXPECT_FLOAT_EQ(out[2 * 44099], 0.1f);
  play_music(state, "once");
  steps(45);
  out = pull(4410);
  // Halfway: the loop at 0.1414 x 0.5; the new track's 1000 frames at the same level, then silence.
  EXPECT_NEAR(out[2 * 3000], 0.5f * 0.1414f, 1e-3f);
  EXPECT_NEAR(out[2 * 500], 2 * 0.5f * 0.1414f, 1e-3f);
}

// Heard on a 48 kHz device, one frame step at a time: the old track (left channel only) and the new one
// (right channel only) follow the equal-power curves, and the old one is gone after 1.5 s.
TEST_F(AudioMusicPlayerTest, CrossfadeAsHeard) {
  state.output = make_pulled_output(48000, 2);
  RenderedTrack left, right;
  left.layers.push_back({.samples = {0.5f, 0.0f}, .volume = 1.0f});
  right.layers.push_back({.samples = {0.0f, 0.5f}, .volume = 1.0f});
  left.repeats = right.repeats = true;
  tracks["left"] = {true, left};
  tracks["right"] = {true, right};
  play_music(state, "left");
  for (int i = 0; i < 91; ++i) {
    update_music_crossfade(state, kStep);
    pull(800);
  }
  play_music(state, "right");
  for (int step = 1; step <= 95; ++step) {
    update_music_crossfade(state, kStep);
    std::vector<float> out = pull(800);
    const float x = std::min(1.0f, step * kStep / 1.5f);
    // The last frame of the step, after the few milliseconds of ramp towards the new volumes.
    EXPECT_NEAR(out[2 * 799], 0.5f * 0.2f * std::sqrt(1.0f - x), 1e-4f) << step;
    EXPECT_NEAR(out[2 * 799 + 1], 0.5f * 0.2f * std::sqrt(x), 1e-4f) << step;
  }
  EXPECT_EQ(mixer_stats(*state.output->mixer).players, 1u);
}

TEST(AudioMusicTest, MixAddsLayersInOrderAndSoftClips) {
  RenderedTrack track;
  track.layers.push_back({.samples = {0.1f, 0.1f, 0.1f, 0.1f}, .volume = 2.0f});                // two frames
  track.layers.push_back({.samples = {0.3f, -0.3f, 0.3f, -0.3f, 0.5f, 0.5f}, .volume = 1.0f});  // three frames
  track.layers.push_back({.samples = {NAN, 2.0f}, .volume = 1.0f});                             // one frame
  std::vector<float> mix = mix_rendered_track(track);
  ASSERT_EQ(mix.size(), 6u);
  EXPECT_TRUE(std::isnan(mix[0]));   // sanitising is the mixer's job
  EXPECT_NEAR(mix[1], 1.0f, 1e-4f);  // 0.2 - 0.3 + 2.0 = 1.9, softly clipped to just under 1
  EXPECT_FLOAT_EQ(mix[2], 0.5f);
  EXPECT_FLOAT_EQ(mix[3], -0.1f);
  EXPECT_EQ(mix[4], 0.5f);
  EXPECT_TRUE(mix_rendered_track(RenderedTrack{}).empty());
}

TEST(AudioMusicTest, SoftClipValues) {
  struct Case {
    float in, out, tolerance;
  };
  const Case cases[] = {
      {3.0f, 1.0f, 0.0f},   {-3.0f, -1.0f, 0.0f},   {0.9f, 0.8924234f, 1e-6f}, {-0.9f, -0.8924234f, 1e-6f},
      {-0.8f, -0.8f, 0.0f}, {0.8f, 0.8f, 0.0f},     {0.5f, 0.5f, 0.0f},        {0.0f, 0.0f, 0.0f},
      {1e30f, 1.0f, 0.0f},  {INFINITY, 1.0f, 0.0f}, {1.0f, 0.9523188f, 1e-6f},
  };
  for (const Case& c : cases) EXPECT_NEAR(soft_clip(c.in), c.out, c.tolerance) << c.in;
  EXPECT_TRUE(std::isnan(soft_clip(NAN)));
  // Monotonic and bounded on the way up.
  float previous = 0.8f;
  for (float x = 0.81f; x < 4.0f; x += 0.01f) {
    float y = soft_clip(x);
    EXPECT_GE(y, previous);
    EXPECT_LE(y, 1.0f);
    previous = y;
  }
}

}  // namespace
}  // namespace ulvena
