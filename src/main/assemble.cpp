// Builds the App that the event loop runs.
#include "src/main/assemble.h"

#include "src/audio/audio.h"
#include "src/base/assets.h"
#include "src/main/gamepad.h"
#include "src/main/input.h"
#include "src/main/startup.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {

std::unique_ptr<App> assemble_app(platform::EventLoop& loop, std::span<const char* const> args) {
  // Opens the default output, or prints its line and runs silent.
  AudioState audio = create_audio_state(load_asset);
  uint64_t character = parse_character_slot(env_text("ULVENA_CHARACTER"));
  InputState input;
  input.bindings = default_bindings();
  start_gamepads(input, &loop);
  NpcRegistry registry = npc_registry();
  bool autoshot = parse_autoshot(env_text("ULVENA_AUTOSHOT"));
  OutfitMode outfit = parse_outfit_switch(args);

  auto app = std::make_unique<App>();
  app->audio = std::move(audio);
  app->input = std::move(input);
  app->registry = std::move(registry);
  app->character_slot = character;
  app->autoshot = autoshot;
  app->outfit_mode = outfit;
  app->mode_trace = env_text("ULVENA_MODE_TRACE").has_value();
  app->window_init = [](platform::EventLoop& l) { return create_window_and_gpu(l, 1280, 720); };
  app->last_frame = app->clock.now();

  return app;
}

}  // namespace ulvena
