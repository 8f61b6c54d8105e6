// The title and pause menus of the game: how the set-up builds them, moves with their sound and confirmations.
#pragma once
#include <optional>

#include "src/base/game_mode.h"
#include "src/base/menu_view.h"

namespace ulvena {

struct App;

// The same with the move sound, for a menu that may not exist (then nothing happens).
void menu_up(App& app, std::optional<Menu>& menu);
void menu_down(App& app, std::optional<Menu>& menu);

// Both menus from the surface size at set-up (not recomputed on a resize), replacing earlier ones.
void build_menus(App& app, float width, float height);

// Confirm the selected item: the jingle, then by index (dimmed items included). Nothing without the menu.
void title_menu_confirm(App& app);
void pause_menu_confirm(App& app);
// Back, with its sound: on the title screen the game quits; in the pause menu play resumes.
void title_menu_back(App& app);
void pause_menu_back(App& app);

}  // namespace ulvena
