// init_game: everything the first window event builds, in its fixed order.
#include "src/main/game_setup.h"

#include <time.h>

#include <chrono>
#include <cstdio>

#include "platform/gpu/builders.h"
#include "src/audio/music.h"
#include "src/base/assets.h"
#include "src/base/log.h"
#include "src/base/parallel.h"
#include "src/game/doors.h"
#include "src/main/characters.h"
#include "src/main/door_change.h"
#include "src/main/menus.h"
#include "src/main/renderer_setup.h"
#include "src/renderer/model_upload.h"

namespace ulvena {

namespace {

// With the mode trace on, a line after each step: the time since the set-up began and the CPU time the
// process has used so far (all threads), in milliseconds.
struct SetupTrace {
  bool on = false;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  void step(const char* name) const {
    if (!on) return;
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    const double wall = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    char line[160];
    std::snprintf(line, sizeof line, "Trace: set-up %s at %.1f ms, process CPU %.1f ms", name, wall,
                  double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6);
    log_line(line);
  }
};

// The start level's CPU half with its textures made ready.
struct StartLevel {
  Level level;
  std::vector<PreparedTexture> textures;
};

}  // namespace

void init_game(App& app, WindowState& window) {
  const SetupTrace trace{app.mode_trace};
  // The title track has been rendering since start-up (assemble_app); it starts playing at its turn below.
  if (!app.title_music) app.title_music = begin_music(app.audio, "title");
  // The start level and the four character files are read, decoded and mip-mapped on worker threads while the
  // renderer builds its pipelines; what they print keeps its place in the order (the level's lines come while
  // the renderer, which prints nothing, is built; the characters' lines wait for their step).
  const uint32_t max_side = gpu::max_texture_side(window.device);
  auto level_job = start_task([id = app.start_level, max_side] {
    StartLevel start{load_level_or_empty(id, load_asset), {}};
    start.textures = prepare_level_textures(start.level, max_side);
    return start;
  });
  auto characters_job = start_task([max_side] { return read_character_files(max_side); });

  init_renderer(app, window);
  trace.step("renderer");
  StartLevel start = level_job.get();
  const Vector position = start_position(start.level, app.arrive_from);
  enter_level(app, std::move(start.level), app.start_level, position, start.textures);
  trace.step("level");
  load_character_slots(app, characters_job.get());
  trace.step("characters");
  init_cubes_and_canvas(app, window);
  build_menus(app, static_cast<float>(window.config.width), static_cast<float>(window.config.height));
  trace.step("cubes, canvas, font and menus");
  finish_music(app.audio, std::move(*app.title_music));
  app.title_music.reset();
  trace.step("title music");
  app.ready = true;
}

Vector start_position(const Level& level, std::string_view arrive_from) {
  return arrive_from.empty() ? level.spawn : arrival_position(level, arrive_from);
}

}  // namespace ulvena
