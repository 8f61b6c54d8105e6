// Entering a level (at set-up and through a door), and the door step applied to the running game: the new
// level, its meshes, enemies, NPCs and music.
#pragma once
#include <span>
#include <string>
#include <string_view>

#include "src/game/doors.h"
#include "src/main/app.h"

namespace ulvena {

// Makes `level` the current level under `id` (marked visited): its enemies and NPCs spawned, its GPU meshes
// uploaded (with `prepared`, the level's textures made ready beforehand by prepare_level_textures, or empty to
// make them here), and the player at `player_position` with no velocity.
void enter_level(App& app, Level level, std::string id, Vector player_position,
                 std::span<const PreparedTexture> prepared = {});

// When the player stands in a door of the current level: the trace line, then the target level through `load`;
// when it loads, the player moves to the arrival point with no velocity, the level, its GPU meshes, enemies and
// NPCs are replaced and the target's track cross-fades in. A failed load leaves everything as it was, so the
// door triggers again at the next step. Everything else (health, shots, lock-on index, camera) carries over.
void apply_door(App& app, const LevelLoader& load);
// The game's own: the levels through load_asset.
void apply_door(App& app);

}  // namespace ulvena
