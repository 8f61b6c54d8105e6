// Builds the App that the event loop runs.
#include "src/main/assemble.h"

#include <malloc.h>

#include "src/audio/audio.h"
#include "src/audio/music.h"
#include "platform/gpu/device.h"
#include "src/base/assets.h"
#include "src/base/parallel.h"
#include "src/base/startup_trace.h"
#include "src/main/game_setup.h"
#include "src/main/gamepad.h"
#include "src/main/input.h"
#include "src/main/settings.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {

std::unique_ptr<App> assemble_app(platform::EventLoop& loop, std::span<const char* const> args) {
  // Level changes, textures and track renders run on short-lived worker threads. Each thread's first allocation
  // would otherwise get a heap arena of its own, which keeps its freed pages: two arenas keep the resident memory
  // of a long run flat (a minute of doors grew it by 98 MiB with an arena a thread, by 17 MiB with two).
  mallopt(M_ARENA_MAX, 2);
  // The GPU's drivers load and answer on a worker thread from here on: most of the bring-up's time, and it
  // needs no window; the first resume then opens the window and connects through this instance.
  std::shared_future<GpuRef<WGPUInstance>> gpu_instance = start_task([] {
    GpuRef<WGPUInstance> instance = gpu::discover_adapters();
    startup_trace("GPU adapters found");
    return instance;
  }).share();
  // Opens the default output, or prints its line and runs silent.
  AudioState audio = create_audio_state(load_asset);
  startup_trace("audio output");
  const StartupSettings settings = read_startup_settings(args);
  InputState input;
  input.bindings = default_bindings();
  start_gamepads(input, &loop);
  NpcRegistry registry = npc_registry();

  // The title track renders on its own threads from here on, beside the window and GPU bring-up; the set-up
  // starts it playing at its turn. Its threads are started from one that gives way, so that they give way as
  // well: the bring-up comes first (the set-up waits for both, so the music loses no time over all).
  PendingMusic title_music = start_task([&audio] {
                               lower_thread_priority();
                               return begin_music(audio, "title");
                             }).get();
  // The start level and the character files are read beside them; the set-up takes them at its turn.
  std::shared_ptr<StartupLoads> startup_loads = start_startup_loads(settings.start_level);

  auto app = std::make_unique<App>();
  app->audio = std::move(audio);
  app->title_music = std::move(title_music);
  app->startup_loads = std::move(startup_loads);
  app->input = std::move(input);
  app->registry = std::move(registry);
  app->character_slot = settings.character_slot;
  app->autoshot = settings.autoshot;
  app->outfit_mode = settings.outfit_mode;
  app->mode_trace = settings.mode_trace;
  app->start_level = settings.start_level;
  app->arrive_from = settings.arrive_from;
  app->window_init = [gpu_instance](platform::EventLoop& l) {
    return create_window_and_gpu(l, 1280, 720, [&] { return gpu_instance.get(); });
  };
  app->last_frame = app->clock.now();
  startup_trace("assembled");
  return app;
}

}  // namespace ulvena
