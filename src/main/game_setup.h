// The game set-up, run once by the first window event of a known window.
#pragma once
#include "src/main/app.h"

namespace ulvena {

// Renderer, start level with its enemies and NPCs and the player on its spawn point, character slot, cubes,
// canvas and font, menus, the title track; then App is ready and frame steps run.
void init_game(App& app, WindowState& window);

}  // namespace ulvena
