// window_event: every window event goes through here once, in the order the game acts on it.
#include "src/main/window_events.h"

#include <algorithm>

#include "src/main/frame_draw.h"
#include "src/main/game_setup.h"
#include "src/main/input.h"
#include "src/main/key_routing.h"
#include "src/main/renderer_setup.h"

namespace ulvena {

namespace {

WindowState* find_window(App& app, platform::WindowId id) {
  auto it = app.windows->find(id);
  return it != app.windows->end() ? it->second.get() : nullptr;
}

}  // namespace

void window_event(App& app, platform::WindowId id, const platform::WindowEvent& event, platform::EventLoop& loop) {
  using Kind = platform::WindowEvent::Kind;
  if (!app.windows) return;
  if (event.kind == Kind::Focused) {
    if (event.focused)
      app.keyboard_mute_until = app.clock.now() + kKeyboardMuteAfterFocus;
    else
      app.keyboard_mute_until.reset();
  }
  if (event.kind == Kind::Keyboard && app.keyboard_mute_until && app.clock.now() < *app.keyboard_mute_until) return;

  const uint32_t width = std::max(event.width, 1u), height = std::max(event.height, 1u);
  // The surface takes a new size before anything draws to it, the set-up's renderer included.
  if (event.kind == Kind::Resized)
    if (WindowState* window = find_window(app, id)) reconfigure_surface(*window, width, height);
  if (!app.ready && event.kind != Kind::CloseRequested)
    if (WindowState* window = find_window(app, id)) init_game(app, *window);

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
    case Kind::Resized:
      if (find_window(app, id)) resize_renderer(app, width, height);
      app.camera.aspect = static_cast<float>(width) / static_cast<float>(height);
      break;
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
    default: break;
  }
  if (app.quit_requested) platform::exit_loop(loop);
  if (event.kind == Kind::RedrawRequested)
    if (WindowState* window = find_window(app, id)) draw_app_frame(app, *window);
}

}  // namespace ulvena
