// Start-up parsing, the automatic run's schedule, frame pacing and the event handler's routing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "platform/window/event_loop.h"
#include "src/main/app.h"
#include "src/main/loop.h"
#include "src/main/settings.h"
#include "src/renderer/window_gpu.h"
#include "tessik/tessik.h"

namespace ulvena {
namespace {

// parse_character_slot takes only an optional single '+' followed by decimal digits, with leading
// zeros allowed. Any other text, an unset value, or a number past UINT64_MAX gives slot 0. For
// example, "18446744073709551616" is one more than UINT64_MAX, so it gives 0 instead of wrapping
// to 0 by overflow.
TEST(Startup, CharacterSlotText) {
  struct Case {
    std::optional<std::string_view> text;
    uint64_t slot;
  };
  const Case cases[] = {
      {"2", 2},
      {"+2", 2},
      {"6", 6},
      {"0", 0},
      {"007", 7},
      {"18446744073709551615", UINT64_MAX},
      {"18446744073709551616", 0},
      {"99999999999999999999", 0},
      {"-1", 0},
      {" 2", 0},
      {"2 ", 0},
      {"2x", 0},
      {"+", 0},
      {"++2", 0},
      {"", 0},
      {std::nullopt, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(parse_character_slot(c.text), c.slot) << (c.text ? std::string(*c.text) : "<unset>");
  // UINT64_MAX is 4k + 3, so the largest accepted slot taken modulo 4 leaves 3.
  EXPECT_EQ(parse_character_slot("18446744073709551615") % 4, 3u);
}

// Whether autoshot is on depends only on the value being set, not on its text: an empty string and
// "0" both turn it on, and only an unset value leaves it off.
TEST(Startup, AutoshotIsOnWheneverSet) {
  EXPECT_TRUE(parse_autoshot(std::string_view{}));
  EXPECT_TRUE(parse_autoshot("0"));
  EXPECT_FALSE(parse_autoshot(std::nullopt));
}

// Only an exact, case-sensitive "--nude" among the arguments after the program's name gives mode
// 3. An argument that is not valid UTF-8 does not stop the scan; it just doesn't match.
TEST(Startup, NudeSwitch) {
  struct Case {
    std::vector<const char*> args;
    uint8_t mode;
  };
  const Case cases[] = {
      {{"ulvena"}, 0},           {{"ulvena", "--nude"}, 3},  {{"ulvena", "x", "--nude", "y"}, 3},
      {{"ulvena", "--Nude"}, 0}, {{"ulvena", "--nude2"}, 0}, {{"ulvena", "\xff\xfe"}, 0},
      {{"--nude"}, 0},  // the program's own name is not a switch
  };
  for (const Case& c : cases) EXPECT_EQ(parse_outfit_switch(c.args), c.mode) << c.args.size();
  EXPECT_STREQ(outfit_label(3), "Nude");
  EXPECT_STREQ(outfit_label(0), "Dressed");
}

TEST(Startup, Utf8Validation) {
  using tessik::is_valid_utf8;
  EXPECT_TRUE(is_valid_utf8("ulvena \xC3\xA9 \xE2\x86\x92 \xF0\x9F\x8E\xB5"));
  EXPECT_FALSE(is_valid_utf8("\xC0\xAF"));      // overlong '/'
  EXPECT_FALSE(is_valid_utf8("\xED\xA0\x80"));  // surrogate
  EXPECT_FALSE(is_valid_utf8("\xE2\x86"));      // cut short
}

TEST(FrameStep, DtIsThePeriodAsF32) {
  App app;
  // The frame step is the pacing period, 16,666,666 ns, as an f32, which rounds to 0.0166666657.
  EXPECT_EQ(frame_dt(app), 0.0166666657f);
}

// Each screenshot request is cleared as soon as it is counted, so every later request shows up as
// a separate step. Traced: play starts at step 29, shots follow at 59, 94 and 129 (35 steps
// apart), and quit comes at 139.
TEST(FrameStep, AutoshotSchedule) {
  App app;
  app.autoshot = true;
  std::vector<int> shots;
  int playing_from = -1, quit_at = -1;
  for (int step = 0; step < 150; ++step) {
    run_autoshot(app);
    if (app.mode == GameMode::Playing && playing_from < 0) playing_from = step;
    if (app.screenshot_requested) {
      shots.push_back(step);
      app.screenshot_requested = false;
    }
    if (app.quit_requested && quit_at < 0) quit_at = step;
  }
  EXPECT_EQ(playing_from, 29);
  EXPECT_EQ(shots, (std::vector<int>{59, 94, 129}));
  EXPECT_EQ(quit_at, 139);
}

TEST(FrameStep, AutoshotOffChangesNothing) {
  App app;
  for (int step = 0; step < 150; ++step) run_autoshot(app);
  EXPECT_EQ(app.mode, GameMode::Title);
  EXPECT_FALSE(app.screenshot_requested);
  EXPECT_FALSE(app.quit_requested);
  // The autoshot frame counter only advances while autoshot is on.
  EXPECT_EQ(app.autoshot_frame, 0);
}

// A clock that only moves when the code under test sleeps, or when the test says so.
struct FakeClock {
  Clock::time_point t{};
  std::vector<Clock::duration> sleeps;
  // The lambdas capture this, so the FakeClock has to outlive every call made through app.clock.
  void install(App& app) {
    app.clock.now = [this] { return t; };
    app.clock.sleep = [this](Clock::duration d) {
      sleeps.push_back(d);
      // A sleep moves time forward by exactly the requested amount, so the time read after the
      // sleep is the frame start plus the full period.
      t += d;
    };
  }
};

TEST(FrameStep, PacingSleepsOutTheRestOfThePeriod) {
  App app;
  FakeClock clock;
  clock.install(app);
  platform::EventLoop loop;
  // An engaged but empty window map is enough for pacing to run.
  app.windows.emplace();
  app.last_frame = clock.t;

  clock.t += std::chrono::milliseconds(5);
  pace_frame(app, loop);
  ASSERT_EQ(clock.sleeps.size(), 1u);
  // 5 ms have passed, so the sleep is 16,666,666 − 5,000,000 = 11,666,666 ns.
  EXPECT_EQ(clock.sleeps[0], std::chrono::nanoseconds(16'666'666 - 5'000'000));
  EXPECT_EQ(app.last_frame, clock.t);  // taken after the sleep

  // 20 ms is longer than the period, so nothing is slept, and the time lost is not made up in
  // later frames.
  clock.t += std::chrono::milliseconds(20);  // a slow frame: no sleep, no catching up
  pace_frame(app, loop);
  EXPECT_EQ(clock.sleeps.size(), 1u);

  // With last_frame one second ahead of now, the elapsed time would be negative. It is taken as
  // zero, so the whole period is slept.
  app.last_frame = clock.t + std::chrono::seconds(1);  // a clock that went back counts as no time passed
  pace_frame(app, loop);
  ASSERT_EQ(clock.sleeps.size(), 2u);
  EXPECT_EQ(clock.sleeps[1], std::chrono::nanoseconds(16'666'666));
}

// The yaw turns at 0.12 rad/s, and 3142 steps of dt add up to about 52.37 s, just past one full
// turn of 2π / 0.12 ≈ 52.36 s. So exactly one wrap is seen. yaw is kept in [0, 2π), while rig_yaw
// matches the same angle reduced by std::remainder into [−π, π].
TEST(FrameStep, TitleOrbitTurnsOnceIn52Seconds) {
  App app;
  const float dt = frame_dt(app);
  const float two_pi = 2.0f * std::numbers::pi_v<float>;
  float previous = app.camera.yaw;
  int wraps = 0;
  for (int step = 0; step < 3142; ++step) {
    update_title_screen(app, dt);
    ASSERT_GE(app.camera.yaw, 0.0f);
    ASSERT_LT(app.camera.yaw, two_pi);
    // A drop in yaw can only come from wrapping past 2π.
    if (app.camera.yaw < previous) ++wraps;
    previous = app.camera.yaw;
  }
  EXPECT_EQ(wraps, 1);  // 2 pi / 0.12 = 52.36 s = 3141.6 steps
  EXPECT_NEAR(app.camera.rig_yaw, std::remainder(3142 * 0.12 * 0.0166666657, 2 * std::numbers::pi), 1e-3);
  EXPECT_FLOAT_EQ(app.camera.pitch, 0.55f);
  EXPECT_FLOAT_EQ(app.camera.distance, 16.0f);
}

platform::LoopEvent window_event_of(platform::WindowId id, platform::WindowEvent e) {
  return {platform::LoopEvent::Kind::Window, id, e};
}

platform::WindowEvent key(platform::KeyCode code, bool pressed) {
  platform::WindowEvent e;
  e.kind = platform::WindowEvent::Kind::Keyboard;
  e.key = code;
  e.pressed = pressed;
  return e;
}

// Until the first Resumed, windows is unset, so a key press changes nothing and AboutToWait asks
// for no redraw.
TEST(EventHandler, EventsBeforeTheFirstResumeAreDropped) {
  App app;
  platform::EventLoop loop;
  handle_event(app, loop, window_event_of(1, key(platform::KeyCode::F2, true)));
  EXPECT_FALSE(app.screenshot_requested);
  handle_event(app, loop, {platform::LoopEvent::Kind::AboutToWait, 0, {}});
  EXPECT_TRUE(loop.redraws.empty());
}

// An empty map from window_init counts as a failed bring-up: the loop exits with status 1. Because
// windows is then engaged, a second Resumed does not call window_init again.
TEST(EventHandler, FailedBringUpEndsTheLoopWithStatus1) {
  App app;
  platform::EventLoop loop;
  int runs = 0;
  app.window_init = [&](platform::EventLoop&) {
    ++runs;
    return WindowMap{};
  };
  handle_event(app, loop, {platform::LoopEvent::Kind::Resumed, 0, {}});
  handle_event(app, loop, {platform::LoopEvent::Kind::Resumed, 0, {}});
  EXPECT_EQ(runs, 1);
  ASSERT_TRUE(app.windows.has_value());
  EXPECT_TRUE(app.windows->empty());
  EXPECT_TRUE(loop.exiting);
  EXPECT_EQ(app.exit_status, 1);
}

// Keys are muted for 50 ms after focus is gained. A press at 49 ms is dropped and one at exactly
// 50 ms is accepted.
TEST(EventHandler, KeysWithin50msOfFocusAreDropped) {
  App app;
  FakeClock clock;
  clock.install(app);
  platform::EventLoop loop;
  app.windows.emplace();
  app.ready = true;
  platform::WindowEvent focus;
  focus.kind = platform::WindowEvent::Kind::Focused;
  focus.focused = true;
  handle_event(app, loop, window_event_of(1, focus));

  clock.t += std::chrono::milliseconds(49);
  handle_event(app, loop, window_event_of(1, key(platform::KeyCode::F2, true)));
  EXPECT_FALSE(app.screenshot_requested);
  clock.t += std::chrono::milliseconds(1);
  handle_event(app, loop, window_event_of(1, key(platform::KeyCode::F2, true)));
  EXPECT_TRUE(app.screenshot_requested);

  // A focus loss lifts the mute at once.
  app.screenshot_requested = false;
  // Regaining focus starts the mute again, but the focus loss that follows clears it, so the very
  // next key goes through.
  handle_event(app, loop, window_event_of(1, focus));
  focus.focused = false;
  handle_event(app, loop, window_event_of(1, focus));
  handle_event(app, loop, window_event_of(1, key(platform::KeyCode::F2, true)));
  EXPECT_TRUE(app.screenshot_requested);
}

// A pending quit is acted on at the next event other than an F2 press, so F2 alone keeps the loop
// running.
TEST(EventHandler, QuitWaitsForTheNextEventThatIsNotF2) {
  App app;
  platform::EventLoop loop;
  app.windows.emplace();
  app.ready = true;
  app.quit_requested = true;
  handle_event(app, loop, window_event_of(1, key(platform::KeyCode::F2, true)));
  EXPECT_FALSE(loop.exiting);
  handle_event(app, loop, window_event_of(1, key(platform::KeyCode::KeyA, true)));
  EXPECT_TRUE(loop.exiting);
}

// Each side is clamped to at least 1, so 0 × 0 gives an aspect of 1/1. The aspect is set even for
// window id 7, which the empty window map does not hold.
TEST(EventHandler, ResizeSetsTheAspectWithSidesOfAtLeastOne) {
  App app;
  platform::EventLoop loop;
  app.windows.emplace();
  app.ready = true;
  platform::WindowEvent resize;
  resize.kind = platform::WindowEvent::Kind::Resized;
  resize.width = 0;
  resize.height = 0;
  handle_event(app, loop, window_event_of(7, resize));
  EXPECT_FLOAT_EQ(app.camera.aspect, 1.0f);
  resize.width = 1000;
  resize.height = 500;
  handle_event(app, loop, window_event_of(7, resize));
  EXPECT_FLOAT_EQ(app.camera.aspect, 2.0f);
}

}  // namespace
}  // namespace ulvena
