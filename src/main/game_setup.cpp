// init_game: everything the first window event builds, in its fixed order.
#include "src/main/game_setup.h"

#include "src/audio/music.h"
#include "src/base/assets.h"
#include "src/game/doors.h"
#include "src/main/characters.h"
#include "src/main/door_change.h"
#include "src/main/menus.h"
#include "src/main/renderer_setup.h"

namespace ulvena {

void init_game(App& app, WindowState& window) {
  init_renderer(app, window);
  Level level = load_level_or_empty(app.start_level, load_asset);
  const Vector start = start_position(level, app.arrive_from);
  enter_level(app, std::move(level), app.start_level, start);
  load_character_slots(app);
  init_cubes_and_canvas(app, window);
  build_menus(app, static_cast<float>(window.config.width), static_cast<float>(window.config.height));
  play_music(app.audio, "title");
  app.ready = true;
}

Vector start_position(const Level& level, std::string_view arrive_from) {
  return arrive_from.empty() ? level.spawn : arrival_position(level, arrive_from);
}

}  // namespace ulvena
