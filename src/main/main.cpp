// The program's entry point: reads the command line and environment, builds App and runs the event loop.
#include <span>
#include <string>

#include "platform/window/event_loop.h"
#include "src/audio/audio.h"
#include "src/base/assets.h"
#include "src/main/app.h"
#include "src/main/gamepad.h"
#include "src/main/input.h"
#include "src/base/log.h"
#include "src/main/loop.h"
#include "src/main/settings.h"
#include "src/renderer/window_gpu.h"

int main(int argc, char** argv) {
  using namespace ulvena;
  std::string error;
  auto loop = platform::create_event_loop(error);
  if (!loop) {
    log_line("Failed to create event loop: " + error);
    return 1;
  }

  // Opens the default output, or prints its line and runs silent.
  AudioState audio = create_audio_state(load_asset);
  const StartupSettings settings =
      read_startup_settings(std::span<const char* const>(argv, static_cast<size_t>(argc)));
  InputState input;
  input.bindings = default_bindings();
  start_gamepads(input, loop.get());
  NpcRegistry registry = npc_registry();

  auto app = std::make_unique<App>();
  app->audio = std::move(audio);
  app->input = std::move(input);
  app->registry = std::move(registry);
  app->character_slot = settings.character_slot;
  app->autoshot = settings.autoshot;
  app->outfit_mode = settings.outfit_mode;
  app->mode_trace = settings.mode_trace;
  app->start_level = settings.start_level;
  app->window_init = [](platform::EventLoop& l) { return create_window_and_gpu(l, 1280, 720); };
  app->last_frame = app->clock.now();

  platform::run_event_loop(*loop, [&](platform::EventLoop& l, const platform::LoopEvent& e) { handle_event(*app, l, e); });

  int status = app->exit_status;
  app.reset();
  loop.reset();
  return status;
}
