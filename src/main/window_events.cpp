// window_event: the game's handler of window events, and the one-time game set-up.
#include <algorithm>

#include "src/main/loop.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {

void init_game(App& app, WindowState&) {
  app.character_slot %= 4;
  app.ready = true;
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
      // F2 ends the handling of its press: a pending quit waits for the next other event.
      if (event.pressed && event.key == platform::KeyCode::F2) {
        app.screenshot_requested = true;
        return;
      }
      break;
    case Kind::Resized: {
      uint32_t w = std::max(event.width, 1u), h = std::max(event.height, 1u);
      app.camera.aspect = static_cast<float>(w) / static_cast<float>(h);
      break;
    }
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
