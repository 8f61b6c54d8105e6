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

namespace {

// The start-up's work that needs no more of SDL than its video: the GPU's drivers load and answer, the title
// track renders and the start level and character files are read. It begins once the event loop exists (SDL's
// own start-up is quicker in a process not yet busy) and runs while the audio output and the window open; App
// takes each part and the set-up uses it at its turn.
struct StartupWork {
  std::shared_future<GpuRef<WGPUInstance>> gpu_instance;
  PendingMusic title_music;
  std::shared_ptr<StartupLoads> loads;
};

StartupWork begin_startup_work(const StartupSettings& settings) {
  // Level changes, textures and track renders run on short-lived worker threads. Each thread's first allocation
  // would otherwise get a heap arena of its own, which keeps its freed pages: two arenas keep the resident memory
  // of a long run flat (a minute of doors grew it by 98 MiB with an arena a thread, by 17 MiB with two).
  mallopt(M_ARENA_MAX, 2);
  StartupWork work;
  // The GPU's drivers load and answer on a worker thread from here on: most of the bring-up's time, and it
  // needs no window; the first resume then opens the window and connects through this instance.
  work.gpu_instance = start_task([] {
                        GpuRef<WGPUInstance> instance = gpu::discover_adapters();
                        startup_trace("GPU adapters found");
                        return instance;
                      }).share();
  // The title track renders on its own threads from here on, beside the window and GPU bring-up; the set-up
  // starts it playing at its turn. Its render needs only the track reader, not the output, which opens later.
  // Its threads are started from one that gives way, so that they give way as well: the bring-up comes first
  // (the set-up waits for both, so the music loses no time over all).
  work.title_music = start_task([] {
                       lower_thread_priority();
                       AudioState reader;
                       reader.load_track = make_track_loader(load_asset);
                       return begin_music(reader, "title");
                     }).get();
  // The start level and the character files are read beside them; the set-up takes them at its turn.
  work.loads = start_startup_loads(settings.start_level);
  return work;
}

}  // namespace

std::unique_ptr<App> assemble_app(platform::EventLoop& loop, std::span<const char* const> args) {
  const StartupSettings settings = read_startup_settings(args);
  StartupWork work = begin_startup_work(settings);
  // Opens the default output, or prints its line and runs silent.
  AudioState audio = create_audio_state(load_asset);
  startup_trace("audio output");
  InputState input;
  input.bindings = default_bindings();
  start_gamepads(input, &loop);
  NpcRegistry registry = npc_registry();

  auto app = std::make_unique<App>();
  app->audio = std::move(audio);
  app->title_music = std::move(work.title_music);
  app->startup_loads = std::move(work.loads);
  app->input = std::move(input);
  app->registry = std::move(registry);
  app->character_slot = settings.character_slot;
  app->autoshot = settings.autoshot;
  app->outfit_mode = settings.outfit_mode;
  app->mode_trace = settings.mode_trace;
  app->start_level = settings.start_level;
  app->arrive_from = settings.arrive_from;
  app->window_init = [gpu_instance = std::move(work.gpu_instance)](platform::EventLoop& l) {
    return create_window_and_gpu(l, 1280, 720, [&] { return gpu_instance.get(); });
  };
  app->last_frame = app->clock.now();
  startup_trace("assembled");
  return app;
}

}  // namespace ulvena
