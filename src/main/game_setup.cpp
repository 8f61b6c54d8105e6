// init_game: everything the first window event builds, in its fixed order.
#include "src/main/game_setup.h"

#include "platform/gpu/builders.h"
#include "src/audio/music.h"
#include "src/base/assets.h"
#include "src/base/log.h"
#include "src/base/parallel.h"
#include "src/base/startup_trace.h"
#include "src/game/doors.h"
#include "src/main/characters.h"
#include "src/main/door_change.h"
#include "src/main/menus.h"
#include "src/main/renderer_setup.h"
#include "src/renderer/model_upload.h"

namespace ulvena {

bool fits_every_device(std::span<const ImageData> images) {
  for (const ImageData& image : images)
    if (image.width > kEveryDevicesSide || image.height > kEveryDevicesSide) return false;
  return true;
}

namespace {

// The limit to make `images` ready for: at once when they fit every device, otherwise the device's own.
uint32_t side_for(std::span<const ImageData> images, const std::shared_future<uint32_t>& device_side) {
  return fits_every_device(images) ? kEveryDevicesSide : device_side.get();
}

}  // namespace

std::shared_ptr<StartupLoads> start_startup_loads(std::string level_id) {
  auto loads = std::make_shared<StartupLoads>();
  std::shared_future<uint32_t> max_side = loads->max_side.get_future().share();
  loads->level = start_task([id = std::move(level_id), max_side] {
    lower_thread_priority();
    StartLevel start;
    {
      LineCapture capture;
      start.level = load_level_or_empty(id, load_asset);
      start.lines = capture.take();
    }
    startup_trace("start level read");
    start.textures = prepare_level_textures(start.level, side_for(start.level.images, max_side));
    startup_trace("start level textures");
    return start;
  });
  loads->characters = start_task([max_side] {
    lower_thread_priority();
    std::vector<CharacterFile> files = read_character_files();
    startup_trace("character files read");
    parallel_for(files.size(), [&](size_t slot) {
      if (const auto* data = std::get_if<CharacterData>(&files[slot].data))
        files[slot].textures = prepare_character_textures(*data, side_for(data->images, max_side));
    });
    startup_trace("character textures");
    return files;
  });
  return loads;
}

void init_game(App& app, WindowState& window) {
  startup_trace("set-up begins");
  // The title track has been rendering since start-up (assemble_app); it starts playing at its turn below.
  if (!app.title_music) app.title_music = begin_music(app.audio, "title");
  // The start level and the four character files have been read on worker threads since start-up
  // (assemble_app); their textures are mip-mapped there at once, or once the device's limit is known when an
  // image is larger than every device takes, while the renderer builds. What they print waits for its step.
  if (!app.startup_loads) app.startup_loads = start_startup_loads(app.start_level);
  std::shared_ptr<StartupLoads> loads = std::move(app.startup_loads);
  loads->max_side.set_value(gpu::max_texture_side(window.device));

  init_renderer(app, window);
  startup_trace("set-up renderer");
  StartLevel start = loads->level.get();
  // A device below the least limit (none should be) gets its textures made again at its own.
  const bool below_every_device = gpu::max_texture_side(window.device) < kEveryDevicesSide;
  if (below_every_device) start.textures.clear();
  for (const std::string& line : start.lines) log_line(line);
  const Vector position = start_position(start.level, app.arrive_from);
  enter_level(app, std::move(start.level), app.start_level, position, start.textures);
  startup_trace("set-up level");
  std::vector<CharacterFile> characters = loads->characters.get();
  if (below_every_device) {
    for (CharacterFile& file : characters) file.textures.clear();
  }
  load_character_slots(app, std::move(characters));
  startup_trace("set-up characters");
  init_cubes_and_canvas(app, window);
  build_menus(app, static_cast<float>(window.config.width), static_cast<float>(window.config.height));
  startup_trace("set-up cubes, canvas, font and menus");
  finish_music(app.audio, std::move(*app.title_music));
  app.title_music.reset();
  startup_trace("set-up title music");
  app.ready = true;
}

Vector start_position(const Level& level, std::string_view arrive_from) {
  return arrive_from.empty() ? level.spawn : arrival_position(level, arrive_from);
}

}  // namespace ulvena
