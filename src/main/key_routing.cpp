// Key routing: the keys every mode shares, then the keys of the title, play, dialogue and pause modes.
#include "src/main/key_routing.h"

#include <algorithm>
#include <charconv>

#include "src/base/log.h"
#include "src/main/dialogue_mode.h"
#include "src/main/input.h"
#include "src/main/menus.h"
#include "src/main/renderer_setup.h"

namespace ulvena {

// std::to_chars with a format but no precision writes the shortest round-tripping form, and writes
// no terminating NUL, so the string is built from the range up to result.ptr.
std::string volume_percent_text(float percent) {
  // The shortest decimal that reads back as the same f32, never with an exponent (79.99999, not 7.999999e1).
  char text[64];
  auto result = std::to_chars(text, text + sizeof text, percent, std::chars_format::fixed);
  return std::string(text, result.ptr);
}

void change_master_volume(App& app, float step) {
  // The clamp runs after the addition, so the volume stays in [0, 1] under repeated presses: 0.95
  // + 0.1 gives 1.0, and 0.05 - 0.1 gives 0.0.
  app.audio.master_volume = std::clamp(app.audio.master_volume + step, 0.0f, 1.0f);
  // The stored volume is a fraction, and the log line scales it by 100 to show a percentage.
  log_line("Master volume: " + volume_percent_text(app.audio.master_volume * 100.0f) + "%");
}

namespace {

// Only the four menu keys act here, and they drive the menu directly; other keys are not passed to
// set_key, so the bindings see nothing from the title screen.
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
    // Lock-on is toggled with the camera rig's yaw, not the camera's own yaw.
    case KeyCode::KeyZ: toggle_lock_on(app.lock_on, app.enemies, app.player.position, app.camera.rig_yaw); break;
    case KeyCode::Enter:
      // Enter does nothing unless a talk target was found in the last update_game step.
      if (app.player.talk_target) load_dialogue(app, *app.player.talk_target);
      break;
    // Escape pauses at once and is not recorded with set_key, so no binding sees it.
    case KeyCode::Escape: app.mode = GameMode::Paused; break;
    // Play is the only mode that records presses for the bindings.
    default: set_key(app.input, code, true); break;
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
    // Both the main-row and the numpad keys change the volume, in steps of kVolumeStep.
    case KeyCode::Equal:
    case KeyCode::NumpadAdd: change_master_volume(app, kVolumeStep); return true;
    case KeyCode::Minus:
    case KeyCode::NumpadSubtract: change_master_volume(app, -kVolumeStep); return true;
    case KeyCode::F5: toggle_lighting(app); return true;
    case KeyCode::F2: app.screenshot_requested = true; return true;
    default: break;
  }
  // This switch is reached only when no global key matched, and it returns false even when the
  // mode used the key.
  switch (app.mode) {
    case GameMode::Title: title_key(app, code); break;
    case GameMode::Playing: playing_key(app, code); break;
    case GameMode::Dialogue: dialogue_key(app, code); break;
    case GameMode::Paused: paused_key(app, code); break;
  }
  return false;
}

}  // namespace ulvena
