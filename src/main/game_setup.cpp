// init_game: everything the first window event builds, in its fixed order.
#include "src/main/game_setup.h"

#include "src/audio/music.h"
#include "src/base/assets.h"
#include "src/game/doors.h"
#include "src/main/characters.h"
#include "src/main/menus.h"
#include "src/main/renderer_setup.h"

namespace ulvena {

void init_game(App& app, WindowState& window) {
  init_renderer(app, window);
  app.level_id = app.start_level;
  app.current_level = load_level_or_empty(app.level_id, load_asset);
  upload_current_level(app);
  app.enemies = spawn_enemies(app.current_level->enemies);
  app.npcs = spawn_npcs(app.current_level->npcs, app.registry);
  app.player.position = start_position(*app.current_level, app.arrive_from);
  app.visited_levels.insert(app.level_id);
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
