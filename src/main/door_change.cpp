// The door step applied to the running game: the new level, its meshes, enemies, NPCs and music.
#include "src/main/door_change.h"

#include "src/audio/music.h"
#include "src/base/assets.h"
#include "src/main/renderer_setup.h"

namespace ulvena {

void enter_level(App& app, Level level, std::string id, Vector player_position,
                 std::span<const PreparedTexture> prepared) {
  app.player.position = player_position;
  app.player.velocity = Vector{};
  app.enemies = spawn_enemies(level.enemies);
  app.npcs = spawn_npcs(level.npcs, app.registry);
  app.current_level = std::move(level);
  app.level_id = std::move(id);
  app.visited_levels.insert(app.level_id);
  upload_current_level(app, prepared);
}

namespace {

// `early`: the new track's render when the loader has already begun it.
void apply_door(App& app, const LevelLoader& load, std::optional<PendingMusic>& early) {
  if (!app.current_level) return;
  std::optional<DoorChange> change = go_through_door(app.current_level->doors, app.player.position, app.level_id, load);
  if (!change) return;
  // The new track renders on its own threads while the level is set up here.
  PendingMusic music = early ? std::move(*early) : begin_music(app.audio, change->level_id);
  early.reset();
  enter_level(app, std::move(change->level), std::move(change->level_id), change->arrival);
  finish_music(app.audio, std::move(music));
}

}  // namespace

void apply_door(App& app, const LevelLoader& load) {
  std::optional<PendingMusic> early;
  apply_door(app, load, early);
}

void apply_door(App& app) {
  std::optional<PendingMusic> early;
  // The new track begins to render as soon as the level's file is found, so that it renders while the level is
  // read and built too. Should the file then not build, the render is waited for and dropped: no music changes.
  auto load = [&app, &early](std::string_view id) {
    return load_level(id, [&app, &early, id](std::string_view path) {
      std::optional<std::vector<uint8_t>> bytes = load_asset(path);
      if (bytes && !early) early = begin_music(app.audio, id);
      return bytes;
    });
  };
  apply_door(app, load, early);
}

}  // namespace ulvena
