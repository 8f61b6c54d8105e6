// The door step applied to the running game: the new level, its meshes, enemies, NPCs and music.
#include "src/main/door_change.h"

#include "src/audio/music.h"
#include "src/base/assets.h"
#include "src/main/renderer_setup.h"

namespace ulvena {

void enter_level(App& app, Level level, std::string id, Vector player_position) {
  app.player.position = player_position;
  app.player.velocity = Vector{};
  app.enemies = spawn_enemies(level.enemies);
  app.npcs = spawn_npcs(level.npcs, app.registry);
  app.current_level = std::move(level);
  app.level_id = std::move(id);
  app.visited_levels.insert(app.level_id);
  upload_current_level(app);
}

void apply_door(App& app, const LevelLoader& load) {
  if (!app.current_level) return;
  std::optional<DoorChange> change = go_through_door(app.current_level->doors, app.player.position, app.level_id, load);
  if (!change) return;
  // The new level's track renders on its own threads while the level is set up here.
  PendingMusic music = begin_music(app.audio, change->level_id);
  enter_level(app, std::move(change->level), std::move(change->level_id), change->arrival);
  finish_music(app.audio, std::move(music));
}

void apply_door(App& app) {
  apply_door(app, [](std::string_view id) { return load_level(id, load_asset); });
}

}  // namespace ulvena
