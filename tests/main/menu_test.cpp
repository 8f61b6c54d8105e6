// The title and pause menus, the mode transitions and the key routing of the window-event handler.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "platform/window/event_loop.h"
#include "src/audio/mixer.h"
#include "src/audio/output.h"
#include "src/main/app.h"
#include "src/main/key_routing.h"
#include "src/main/loop.h"
#include "src/main/menus.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {
namespace {

using K = KeyCode;
constexpr const char* kToneSound = "corvale::waveform::Tone";
constexpr const char* kJingle = "corvale::sequence::Sequence";

// A running game after its set-up, with a mixer that the test pulls and a music loader that only records.
class Shell : public ::testing::Test {
 protected:
  void SetUp() override {
    app.windows.emplace();
    app.audio.output = make_pulled_output(44100, 1);
    app.audio.load_track = [this](std::string_view name) -> std::optional<TrackRenderJob> {
      tracks.emplace_back(name);
      return std::nullopt;
    };
    app.level_id = "ulvena";
    build_menus(app, 1280.0f, 720.0f);
    app.input.bindings = default_bindings();
    app.ready = true;
  }

  void send(platform::WindowEvent e) { handle_event(app, loop, {platform::LoopEvent::Kind::Window, 1, e}); }
  void press(KeyCode code) { send(key_event(code, true)); }
  void release(KeyCode code) { send(key_event(code, false)); }
  void tap(KeyCode code) {
    press(code);
    release(code);
  }
  static platform::WindowEvent key_event(KeyCode code, bool pressed) {
    platform::WindowEvent e;
    e.kind = platform::WindowEvent::Kind::Keyboard;
    e.key = code;
    e.pressed = pressed;
    return e;
  }

  // The sources sent to the mixer since the last call; plays them out so the next call starts afresh.
  std::vector<std::string> sounds() {
    Mixer& mixer = *app.audio.output->mixer;
    std::vector<std::string> types = mixer_pending_source_types(mixer);
    std::vector<float> out(20000);
    mixer_fill(mixer, out.data(), out.size());
    mixer_collect_garbage(mixer);
    return types;
  }
  // The pitch of the one sound that was sent, from its zero crossings: the move tone is 700 Hz, the back
  // tone 450 Hz (sliding down slowly).
  float sound_pitch() {
    Mixer& mixer = *app.audio.output->mixer;
    EXPECT_EQ(mixer_pending_source_types(mixer).size(), 1u);
    std::vector<float> out(20000);
    mixer_fill(mixer, out.data(), out.size());
    mixer_collect_garbage(mixer);
    constexpr size_t kWindow = 600;
    int crossings = 0;
    for (size_t i = 2; i < kWindow; ++i)
      if ((out[i - 1] < 0.0f) != (out[i] < 0.0f)) ++crossings;
    return static_cast<float>(crossings) / 2.0f / (static_cast<float>(kWindow) / 44100.0f);
  }
  bool move_sound() { return std::abs(sound_pitch() - 700.0f) < 60.0f; }
  bool back_sound() { return std::abs(sound_pitch() - 450.0f) < 60.0f; }

  App app;
  platform::EventLoop loop;
  std::vector<std::string> tracks;
};

TEST_F(Shell, BuildMenusFromTheSurfaceSize) {
  const Menu& title = *app.title_menu;
  ASSERT_EQ(title.items.size(), 3u);
  EXPECT_EQ(title.items[0].caption, "New Game");
  EXPECT_TRUE(title.items[1].dimmed);
  EXPECT_EQ(title.items[2].caption, "Quit");
  EXPECT_EQ(title.button_size, (std::array<float, 2>{448.0f, 48.0f}));
  EXPECT_EQ(title.spacing, 72.0f);
  EXPECT_EQ(menu_item_center(title, 0), (std::array<float, 2>{0.0f, -72.0f}));

  const Menu& pause = *app.pause_menu;
  EXPECT_EQ(pause.items[1].caption, "Nude Mode");
  EXPECT_EQ(pause.items[1].value_text, "Dressed");
  EXPECT_EQ(pause.button_size, (std::array<float, 2>{384.0f, 42.0f}));
  EXPECT_EQ(pause.center, (std::array<float, 2>{0.0f, 36.0f}));
  EXPECT_EQ(pause.label_size, 22.0f);
  EXPECT_EQ(pause.fill_color, (std::array<uint8_t, 4>{16, 18, 24, 224}));
}

TEST_F(Shell, SelectionWrapsBothWaysWithTheMoveSound) {
  press(K::ArrowUp);
  EXPECT_EQ(app.title_menu->selected, 2u);  // "New Game" -> "Quit"
  EXPECT_TRUE(move_sound());
  press(K::ArrowDown);
  EXPECT_EQ(app.title_menu->selected, 0u);  // "Quit" -> "New Game"
  EXPECT_EQ(sounds(), std::vector<std::string>{kToneSound});
  // Auto-repeat moves once per event.
  for (int i = 0; i < 4; ++i) press(K::ArrowDown);
  EXPECT_EQ(app.title_menu->selected, 1u);
  EXPECT_EQ(sounds().size(), 4u);

  // The pad in the pause menu: DPadUp on the first item selects "Quit to Title".
  app.mode = GameMode::Paused;
  app.frame_input.menu_up_pressed = 1;
  update_pause_menu(app);
  EXPECT_EQ(app.pause_menu->selected, 2u);
  EXPECT_TRUE(move_sound());

  Menu empty;
  menu_select_up(empty);
  EXPECT_EQ(empty.selected, 0u);
  menu_select_down(empty);
  EXPECT_EQ(empty.selected, 0u);
}

TEST_F(Shell, TitleConfirmations) {
  app.title_menu->selected = 1;  // the dimmed "Continue": the jingle and nothing else
  press(K::Enter);
  EXPECT_EQ(app.mode, GameMode::Title);
  EXPECT_EQ(sounds(), std::vector<std::string>{kJingle});
  EXPECT_TRUE(tracks.empty());

  app.title_menu->selected = 0;
  press(K::Enter);
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_EQ(tracks, std::vector<std::string>{"ulvena"});
  EXPECT_EQ(sounds(), std::vector<std::string>{kJingle});

  app.mode = GameMode::Title;
  app.title_menu->selected = 2;
  press(K::Enter);
  EXPECT_TRUE(app.quit_requested);
  EXPECT_TRUE(loop.exiting);  // at the end of that same event
}

TEST_F(Shell, EscapeOnTheTitleScreenQuitsAfterTheBackSound) {
  press(K::Escape);
  EXPECT_TRUE(back_sound());
  EXPECT_TRUE(app.quit_requested);
  EXPECT_TRUE(loop.exiting);
}

TEST_F(Shell, OutfitCycleAndQuitToTitle) {
  app.mode = GameMode::Paused;
  app.pause_menu->selected = 1;
  const char* labels[] = {"Underwear", "Alluring", "Nude", "Dressed"};
  for (const char* label : labels) {
    press(K::Enter);
    EXPECT_EQ(app.pause_menu->items[1].value_text, label);
    EXPECT_EQ(app.mode, GameMode::Paused);
  }
  EXPECT_EQ(app.outfit_mode, 0);
  EXPECT_EQ(sounds().size(), 4u);

  press(K::ArrowDown);
  press(K::Enter);  // "Quit to Title"
  EXPECT_EQ(app.mode, GameMode::Title);
  EXPECT_EQ(tracks, std::vector<std::string>{"title"});
  // "New Game" goes on in the same level, and its track starts again.
  press(K::Enter);
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_EQ(tracks, (std::vector<std::string>{"title", "ulvena"}));
  press(K::Escape);
  EXPECT_EQ(app.pause_menu->selected, 2u);  // the selection persists
}

TEST_F(Shell, NudeSwitchShowsNudeAndCyclesToDressed) {
  app.outfit_mode = 3;
  build_menus(app, 1280.0f, 720.0f);
  EXPECT_EQ(app.pause_menu->items[1].value_text, "Nude");
  app.mode = GameMode::Paused;
  app.pause_menu->selected = 1;
  pause_menu_confirm(app);
  EXPECT_EQ(app.outfit_mode, 0);
  EXPECT_EQ(app.pause_menu->items[1].value_text, "Dressed");
}

TEST_F(Shell, ConfirmWithoutAMenuDoesNothing) {
  app.title_menu.reset();
  app.pause_menu.reset();
  title_menu_confirm(app);
  pause_menu_confirm(app);
  press(K::ArrowUp);
  EXPECT_EQ(app.mode, GameMode::Title);
  EXPECT_TRUE(sounds().empty());
}

TEST_F(Shell, VolumeKeysPrintTheShortestF32Text) {
  testing::internal::CaptureStderr();
  press(K::Equal);
  for (int i = 0; i < 11; ++i) press(i % 2 ? K::NumpadSubtract : K::Minus);
  for (int i = 0; i < 3; ++i) press(K::NumpadAdd);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "Master volume: 100%\n"
            "Master volume: 90%\n"
            "Master volume: 79.99999%\n"
            "Master volume: 69.99999%\n"
            "Master volume: 59.999992%\n"
            "Master volume: 49.999992%\n"
            "Master volume: 39.999992%\n"
            "Master volume: 29.999992%\n"
            "Master volume: 19.999992%\n"
            "Master volume: 9.999992%\n"
            "Master volume: 0%\n"
            "Master volume: 0%\n"
            "Master volume: 10%\n"
            "Master volume: 20%\n"
            "Master volume: 30.000002%\n");
  EXPECT_FLOAT_EQ(app.audio.master_volume, 0.3f);
  EXPECT_EQ(volume_percent_text(0.0001f), "0.0001");
  EXPECT_EQ(volume_percent_text(1e-10f), "0.0000000001");
}

TEST_F(Shell, GlobalKeysActInEveryModeAndLeaveAPendingQuit) {
  for (GameMode mode : {GameMode::Title, GameMode::Playing, GameMode::Dialogue, GameMode::Paused}) {
    app.mode = mode;
    app.screenshot_requested = false;
    app.quit_requested = true;
    testing::internal::CaptureStderr();
    press(K::F2);
    press(K::Minus);
    press(K::Equal);
    press(K::F5);
    testing::internal::GetCapturedStderr();
    EXPECT_TRUE(app.screenshot_requested);
    EXPECT_FALSE(loop.exiting) << static_cast<int>(mode);
    EXPECT_EQ(app.mode, mode);
    EXPECT_TRUE(app.input.held_keys.empty());
  }
  release(K::F2);  // the next other event ends the loop
  EXPECT_TRUE(loop.exiting);
}

TEST_F(Shell, KeyRoutingPerMode) {
  // Title: letters reach neither the key sets nor the menu.
  press(K::KeyW);
  EXPECT_TRUE(app.input.held_keys.empty());
  app.title_menu->selected = 0;
  press(K::NumpadEnter);  // not Enter
  EXPECT_EQ(app.mode, GameMode::Title);

  press(K::Enter);
  ASSERT_EQ(app.mode, GameMode::Playing);
  // Play: other keys enter the sets; Z, Enter and Escape stay out of them.
  press(K::KeyW);
  press(K::KeyZ);
  press(K::Enter);
  EXPECT_EQ(app.input.held_keys, KeySet{K::KeyW});
  EXPECT_EQ(app.mode, GameMode::Playing);
  press(K::Escape);
  EXPECT_EQ(app.mode, GameMode::Paused);
  EXPECT_TRUE(sounds().size() == 1u);  // only the jingle of "New Game": pausing is silent

  // A key released in a menu still leaves the held set, so the player does not walk on.
  release(K::KeyW);
  EXPECT_TRUE(app.input.held_keys.empty());
  press(K::KeyD);
  EXPECT_TRUE(app.input.held_keys.empty());

  // Holding Escape in play alternates between the pause menu and play with each repeat.
  press(K::Escape);
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_TRUE(back_sound());
  press(K::Escape);
  EXPECT_EQ(app.mode, GameMode::Paused);
  press(K::Escape);
  EXPECT_EQ(app.mode, GameMode::Playing);

  // Dialogue: the keys of the conversation never reach the sets or the menus.
  app.mode = GameMode::Dialogue;
  press(K::KeyW);
  press(K::ArrowDown);
  EXPECT_TRUE(app.input.held_keys.empty());
  EXPECT_EQ(app.pause_menu->selected, 0u);
}

TEST_F(Shell, ZTogglesTheLockOnInPlayOnly) {
  // Two enemies ahead of the player at (0, 0, 0) along the rig's heading +z; the nearer one is taken.
  app.enemies.resize(2);
  app.enemies[0].position = {0.0f, 0.0f, 9.0f};
  app.enemies[1].position = {1.0f, 0.0f, 5.0f};
  app.player.position = {0.0f, 0.0f, 0.0f};
  press(K::KeyZ);  // title: nothing
  EXPECT_FALSE(app.lock_on);
  app.mode = GameMode::Playing;
  press(K::KeyZ);
  ASSERT_TRUE(app.lock_on);
  EXPECT_EQ(app.lock_on->index, 1u);
  EXPECT_EQ(app.lock_on->position, (Vector{1.0f, 0.0f, 5.0f}));
  press(K::KeyZ);  // an auto-repeat acts as a press: off again
  EXPECT_FALSE(app.lock_on);
  app.camera.rig_yaw = 3.14159274f;  // looking along -z: nobody in view
  press(K::KeyZ);
  EXPECT_FALSE(app.lock_on);
  EXPECT_TRUE(app.input.held_keys.empty());
}

TEST_F(Shell, WheelAndLeftClickInEveryMode) {
  platform::WindowEvent wheel;
  wheel.kind = platform::WindowEvent::Kind::MouseWheel;
  wheel.wheel_y = 2.0f;
  send(wheel);
  wheel.wheel_y = -15.0f;
  wheel.wheel_in_pixels = true;  // SDL never reports pixels; a touchpad's path through the same rule
  send(wheel);
  EXPECT_FLOAT_EQ(app.frame_input.wheel_delta, 0.5f);

  platform::WindowEvent click;
  click.kind = platform::WindowEvent::Kind::MouseButton;
  click.button = platform::MouseButton::Right;
  click.pressed = true;
  send(click);
  EXPECT_EQ(app.frame_input.attack_pressed, 0);
  click.button = platform::MouseButton::Left;
  click.pressed = false;
  send(click);
  EXPECT_EQ(app.frame_input.attack_pressed, 0);
  click.pressed = true;
  send(click);
  EXPECT_EQ(app.frame_input.attack_pressed, 1);

  // A click on the title screen changes nothing; the next step clears it.
  tick_frame(app);
  EXPECT_EQ(app.mode, GameMode::Title);
  EXPECT_EQ(app.frame_input.attack_pressed, 0);
  EXPECT_EQ(app.frame_input.wheel_delta, 0.0f);
}

TEST_F(Shell, PadMenuFlagsAllActInOrderWithinOneStep) {
  // Up, down, confirm and back in one title step: the selection comes back to "New Game", which starts
  // play, and the back action then asks to quit.
  app.frame_input.menu_up_pressed = 1;
  app.frame_input.menu_down_pressed = 1;
  app.frame_input.menu_confirm_pressed = 1;
  app.frame_input.menu_back_pressed = 1;
  update_title_screen(app, frame_dt(app));
  EXPECT_EQ(app.title_menu->selected, 0u);
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_TRUE(app.quit_requested);
  EXPECT_EQ(sounds(), (std::vector<std::string>{kToneSound, kToneSound, kJingle, kToneSound}));

  // In the pause menu, the back action after a confirm of "Resume" leaves play on.
  app.mode = GameMode::Paused;
  app.frame_input.menu_up_pressed = 0;
  app.frame_input.menu_down_pressed = 0;
  update_pause_menu(app);
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_EQ(sounds(), (std::vector<std::string>{kJingle, kToneSound}));
}

TEST_F(Shell, PadModeTransitionsThroughTheFrameStep) {
  // The frame step evaluates the bindings itself; pad slot 0 stands in through its per-frame set here.
  app.input.pads.push_back(PadState{});
  auto pad_step = [&](GameButton button) {
    add_button(app.input.pads[0].just_pressed, button);
    tick_frame(app);
  };
  pad_step(GameButton::South);  // "New Game"
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_EQ(tracks, std::vector<std::string>{"ulvena"});
  pad_step(GameButton::South);  // jump in play: no menu
  EXPECT_EQ(app.mode, GameMode::Playing);
  pad_step(GameButton::Start);  // our choice: Start pauses as Escape does
  EXPECT_EQ(app.mode, GameMode::Paused);
  EXPECT_EQ(sounds(), std::vector<std::string>{kJingle});
  pad_step(GameButton::Start);  // but does not resume
  EXPECT_EQ(app.mode, GameMode::Paused);
  pad_step(GameButton::East);
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_TRUE(back_sound());
  pad_step(GameButton::Start);
  pad_step(GameButton::DPadDown);
  pad_step(GameButton::DPadDown);
  pad_step(GameButton::South);  // "Quit to Title"
  EXPECT_EQ(app.mode, GameMode::Title);
  EXPECT_EQ(tracks, (std::vector<std::string>{"ulvena", "title"}));
  pad_step(GameButton::East);  // back on the title screen ends the program
  EXPECT_TRUE(app.quit_requested);
  EXPECT_TRUE(app.input.pads[0].just_pressed.none());
}

TEST_F(Shell, AutoshotPlaysWithoutMusicAndHoldsTheMoveBackwards) {
  app.autoshot = true;
  set_key(app.input, K::KeyW, true);
  for (int step = 0; step <= 29; ++step) tick_frame(app);
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_TRUE(tracks.empty());
  EXPECT_EQ(app.frame_input.movement, (std::array<float, 2>{0.0f, -1.0f}));
}

TEST_F(Shell, ModeTraceLinesFollowChanges) {
  app.mode_trace = true;
  testing::internal::CaptureStderr();
  handle_event(app, loop, {platform::LoopEvent::Kind::AboutToWait, 0, {}});
  press(K::Enter);
  release(K::Enter);
  press(K::Escape);
  press(K::ArrowDown);
  press(K::Enter);
  std::string out = testing::internal::GetCapturedStderr();
  EXPECT_EQ(out,
            "Trace: mode Title, title menu 0, pause menu 0, outfit Dressed\n"
            "Trace: mode Playing, title menu 0, pause menu 0, outfit Dressed\n"
            "Trace: mode Paused, title menu 0, pause menu 0, outfit Dressed\n"
            "Trace: mode Paused, title menu 0, pause menu 1, outfit Dressed\n"
            "Trace: mode Paused, title menu 0, pause menu 1, outfit Underwear\n");
}

}  // namespace
}  // namespace ulvena
