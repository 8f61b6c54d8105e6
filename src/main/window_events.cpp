// window_event: the game's handler of window events, its key routing, and the one-time game set-up.
#include <algorithm>
#include <charconv>

#include "src/audio/music.h"
#include "src/main/dialogue_mode.h"
#include "src/main/characters.h"
#include "src/main/input.h"
#include "src/base/log.h"
#include "src/main/loop.h"
#include "src/main/menus.h"
#include "src/main/startup.h"
#include "src/main/renderer_setup.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {

void init_game(App& app, WindowState& window) {
  init_renderer(app, window);
  std::optional<std::string_view> level = env_text("ULVENA_LEVEL");
  app.level_id = level ? std::string(*level) : std::string(kDefaultLevel);
  app.current_level = load_level_or_empty(app.level_id, load_asset);
  upload_current_level(app);
  app.enemies = spawn_enemies(app.current_level->enemies);
  app.npcs = spawn_npcs(app.current_level->npcs, app.registry);
  app.player.position = app.current_level->spawn;
  app.visited_levels.insert(app.level_id);
  load_character_slots(app);
  init_cubes_and_canvas(app, window);
  build_menus(app, static_cast<float>(window.config.width), static_cast<float>(window.config.height));
  play_music(app.audio, "title");
  app.ready = true;
}

std::string volume_percent_text(float percent) {
  // The shortest decimal that reads back as the same f32, never with an exponent (79.99999, not 7.999999e1).
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, percent, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

void change_master_volume(App& app, float step) {
  app.audio.master_volume = std::clamp(app.audio.master_volume + step, 0.0f, 1.0f);
  log_line("Master volume: " + volume_percent_text(app.audio.master_volume * 100.0f) + "%");
}

namespace {

void title_key(App& app, KeyCode code) {
  switch (code) {
    case KeyCode::ArrowUp: menu_up(app, app.title_menu); break;
    case KeyCode::ArrowDown: menu_down(app, app.title_menu); break;
    case KeyCode::Enter: title_menu_confirm(app); break;
    case KeyCode::Escape: title_menu_back(app); break;
    default: break;
  }
}

void playing_key(App& app, KeyCode code) {
  switch (code) {
    case KeyCode::KeyZ:
      // The lock-on toggle (find_lock_on_target) belongs here once enemies and the camera rig exist.
      break;
    case KeyCode::Enter:
      // Talking to the NPC in range (load_dialogue with the player's talk target) belongs here.
      break;
    case KeyCode::Escape:
      app.mode = GameMode::Paused;
      break;
    default:
      set_key(app.input, code, true);
      break;
  }
}

void paused_key(App& app, KeyCode code) {
  switch (code) {
    case KeyCode::ArrowUp: menu_up(app, app.pause_menu); break;
    case KeyCode::ArrowDown: menu_down(app, app.pause_menu); break;
    case KeyCode::Enter: pause_menu_confirm(app); break;
    case KeyCode::Escape: pause_menu_back(app); break;
    default: break;
  }
}

}  // namespace

bool handle_key_press(App& app, KeyCode code) {
  switch (code) {
    case KeyCode::Equal:
    case KeyCode::NumpadAdd:
      change_master_volume(app, kVolumeStep);
      return true;
    case KeyCode::Minus:
    case KeyCode::NumpadSubtract:
      change_master_volume(app, -kVolumeStep);
      return true;
    case KeyCode::F5:
      toggle_lighting(app);
      return true;
    case KeyCode::F2:
      app.screenshot_requested = true;
      return true;
    default:
      break;
  }
  switch (app.mode) {
    case GameMode::Title: title_key(app, code); break;
    case GameMode::Playing: playing_key(app, code); break;
    case GameMode::Dialogue: dialogue_key(app, code); break;
    case GameMode::Paused: paused_key(app, code); break;
  }
  return false;
}

void window_event(App& app, platform::WindowId id, const platform::WindowEvent& event, platform::EventLoop& loop) {
  using Kind = platform::WindowEvent::Kind;
  if (!app.windows) return;
  if (!app.ready && event.kind != Kind::CloseRequested) {
    auto it = app.windows->find(id);
    if (it != app.windows->end()) init_game(app, *it->second);
  }
  switch (event.kind) {
    case Kind::Keyboard:
      if (event.key == KeyCode::Unidentified) break;
      if (!event.pressed) {
        set_key(app.input, event.key, false);
        break;
      }
      // A volume key, F5 or F2 ends the handling here: a pending quit waits for the next other event.
      if (handle_key_press(app, event.key)) return;
      break;
    case Kind::Resized: {
      uint32_t w = std::max(event.width, 1u), h = std::max(event.height, 1u);
      if (app.windows->count(id)) resize_renderer(app, w, h);
      app.camera.aspect = static_cast<float>(w) / static_cast<float>(h);
      break;
    }
    case Kind::MouseWheel:
      app.frame_input.wheel_delta += event.wheel_in_pixels ? event.wheel_y * kWheelPixelFactor : event.wheel_y;
      break;
    case Kind::MouseButton:
      if (event.pressed && event.button == platform::MouseButton::Left) app.frame_input.attack_pressed = 1;
      break;
    case Kind::CloseRequested:
      app.windows->erase(id);
      if (app.windows->empty()) platform::exit_loop(loop);
      break;
    default:
      break;
  }
  if (app.quit_requested) platform::exit_loop(loop);
}

}  // namespace ulvena
