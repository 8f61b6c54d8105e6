// The game set-up, run once by the first window event of a known window.
#pragma once
#include "src/main/app.h"

namespace ulvena {

// Renderer, start level with its enemies and NPCs and the player on its start position, character slot, cubes,
// canvas and font, menus, the title track; then App is ready and frame steps run.
void init_game(App& app, WindowState& window);

// Where the player starts in `level`: its spawn point, or with ULVENA_ARRIVE's level id where a door from that
// level puts an arriving player (the spawn point too when no door leads back there).
Vector start_position(const Level& level, std::string_view arrive_from);

}  // namespace ulvena
