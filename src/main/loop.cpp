// handle_event, the fixed frame step and the frame pacing.
#include "src/main/loop.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <thread>

#include "src/audio/music.h"
#include "src/base/log.h"
#include "src/main/dialogue_mode.h"
#include "src/main/gamepad.h"
#include "src/main/input.h"
#include "src/main/menus.h"
#include "src/main/update_game.h"
#include "src/main/window_events.h"

namespace ulvena {

float frame_dt(const App& app) { return static_cast<float>(std::chrono::duration<double>(app.frame_period).count()); }

namespace {

void handle_resume(App& app, platform::EventLoop& loop) {
  if (app.windows || !app.window_init) return;
  auto init = std::move(app.window_init);
  app.window_init = nullptr;
  app.windows = init(loop);
  app.last_frame = app.clock.now();
  // Without a window nothing could ever end the loop: the bring-up has printed its line, so end here.
  if (app.windows->empty()) {
    app.exit_status = 1;
    platform::exit_loop(loop);
  }
}

// The pad's up and down move the menu's selection, up first.
void move_menu_selection(App& app, std::optional<Menu>& menu) {
  if (app.frame_input.menu_up_pressed) menu_up(app, menu);
  if (app.frame_input.menu_down_pressed) menu_down(app, menu);
}

}  // namespace

void handle_event(App& app, platform::EventLoop& loop, const platform::LoopEvent& event) {
  switch (event.kind) {
    case platform::LoopEvent::Kind::Resumed: handle_resume(app, loop); break;
    case platform::LoopEvent::Kind::Window: window_event(app, event.window, event.event, loop); break;
    case platform::LoopEvent::Kind::AboutToWait:
      if (!app.windows) return;
      if (app.ready) tick_frame(app);
      pace_frame(app, loop);
      break;
  }
  if (app.mode_trace) trace_mode(app);
}

void trace_mode(App& app) {
  if (!app.ready) return;
  static constexpr const char* kModes[] = {"Title", "Playing", "Dialogue", "Paused"};
  std::string line = std::string("Trace: mode ") + kModes[static_cast<size_t>(app.mode) & 3] + ", title menu " +
                     std::to_string(app.title_menu ? app.title_menu->selected : 0) + ", pause menu " +
                     std::to_string(app.pause_menu ? app.pause_menu->selected : 0) + ", outfit " +
                     outfit_label(app.outfit_mode);
  if (line == app.last_mode_trace) return;
  app.last_mode_trace = line;
  log_line(line);
}

void run_autoshot(App& app) {
  if (!app.autoshot) return;
  int32_t n = app.autoshot_frame++;
  if (n == kAutoshotPlayStep) app.mode = GameMode::Playing;
  for (int32_t step : kAutoshotShotSteps)
    if (n == step) app.screenshot_requested = true;
  if (n == kAutoshotQuitStep) app.quit_requested = true;
}

void tick_frame(App& app) {
  const float dt = frame_dt(app);
  run_autoshot(app);
  update_music_crossfade(app.audio, dt);
  poll_gamepads(app.input);
  evaluate_actions(app.input, app.frame_input);
  if (app.mode == GameMode::Playing && app.frame_input.pause_pressed) {
    // Start opens the pause menu in play as Escape does: this step updates neither mode, so the pause
    // menu first reads the pad in the next step, as after the key.
    app.mode = GameMode::Paused;
  } else if (app.autoshot && app.mode == GameMode::Playing) {
    app.frame_input.movement = {0.0f, -1.0f};
    update_game(app, dt);
  } else {
    switch (app.mode) {
      case GameMode::Title: update_title_screen(app, dt); break;
      case GameMode::Playing: update_game(app, dt); break;
      case GameMode::Dialogue: update_dialogue_mode(app, dt); break;
      case GameMode::Paused: update_pause_menu(app); break;
    }
  }
  clear_frame_flags(app.frame_input);
  end_input_frame(app.input);
}

void update_title_screen(App& app, float dt) {
  constexpr float kPi = std::numbers::pi_v<float>;
  float a = std::fma(dt, 0.12f, app.camera.rig_yaw);
  a = std::fmod(a + kPi, 2.0f * kPi);
  if (a < 0.0f) a += 2.0f * kPi;
  a -= kPi;
  app.camera.rig_yaw = a;
  app.camera.yaw = a + kPi;
  set_camera_pitch(app.camera, 0.55f);
  // The orbit centres on the level's spawn point, not on the player.
  // (current_level is always present once the set-up has run; (0, 1, 0) is the empty level's spawn.)
  Vector spawn = app.current_level ? app.current_level->spawn : Vector{0.0f, 1.0f, 0.0f};
  app.camera.target = spawn + Vector{0.0f, 1.5f, 0.0f};
  app.camera.distance = 16.0f;

  // The pad drives the menu here; every flag that is set acts, in this order.
  const FrameInput& in = app.frame_input;
  move_menu_selection(app, app.title_menu);
  if (in.menu_confirm_pressed) title_menu_confirm(app);
  if (in.menu_back_pressed) title_menu_back(app);
}

void update_pause_menu(App& app) {
  const FrameInput& in = app.frame_input;
  move_menu_selection(app, app.pause_menu);
  if (in.menu_confirm_pressed) pause_menu_confirm(app);
  if (in.menu_back_pressed) pause_menu_back(app);
}

void pace_frame(App& app, platform::EventLoop& loop) {
  auto now = app.clock.now();
  auto elapsed = now > app.last_frame ? now - app.last_frame : Clock::duration::zero();
  if (elapsed < app.frame_period) {
    auto rest = std::chrono::duration_cast<Clock::duration>(app.frame_period - elapsed);
    if (app.clock.sleep)
      app.clock.sleep(rest);
    else
      std::this_thread::sleep_for(rest);
  }
  if (app.windows)
    for (const auto& [id, state] : *app.windows) platform::request_redraw(loop, id);
  app.last_frame = app.clock.now();
}

}  // namespace ulvena
