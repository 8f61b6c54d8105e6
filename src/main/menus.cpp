// Building the two menus and acting on their confirmations.
#include "src/main/menus.h"

#include "src/audio/music.h"
#include "src/audio/sound_effects.h"
#include "src/main/app.h"

namespace ulvena {

namespace {
// Both menus share these two colour arrays.
constexpr std::array<uint8_t, 4> kFill{16, 18, 24, 224};
constexpr std::array<uint8_t, 4> kLine{208, 208, 224, 255};

// These indices follow the item order in build_menus, so any reordering of the items must also
// change them.
constexpr size_t kTitleNewGame = 0, kTitleContinue = 1, kTitleQuit = 2;
constexpr size_t kPauseResume = 0, kPauseOutfit = 1, kPauseQuitToTitle = 2;
}  // namespace

void menu_up(App& app, std::optional<Menu>& menu) {
  // With no menu there is neither a selection move nor the move sound.
  if (!menu) return;
  menu_select_up(*menu);
  play_menu_move_sound(app.audio);
}

void menu_down(App& app, std::optional<Menu>& menu) {
  if (!menu) return;
  menu_select_down(*menu);
  play_menu_move_sound(app.audio);
}

void build_menus(App& app, float width, float height) {
  Menu title;
  title.items = {{"New Game", std::nullopt, false}, {"Continue", std::nullopt, true}, {"Quit", std::nullopt, false}};
  title.center = {0.0f, 0.0f};
  // Button width scales with the surface width while the height stays fixed: on a 1280-wide
  // surface a title button is 448 by 48.
  title.button_size = {0.35f * width, 48.0f};
  title.corner_radius = 8.0f;
  title.stroke_width = 2.0f;
  title.label_size = 24.0f;
  title.fill_color = kFill;
  title.line_color = kLine;
  title.spacing = 72.0f;

  Menu pause;
  pause.items = {{"Resume", std::nullopt, false},
                 {"Nude Mode", std::string(outfit_label(app.outfit_mode)), false},
                 {"Quit to Title", std::nullopt, false}};
  // The pause menu sits 5% of the surface height from the centre; the title menu sits at the
  // centre.
  pause.center = {0.0f, 0.05f * height};
  pause.button_size = {0.3f * width, 42.0f};
  pause.corner_radius = 8.0f;
  pause.stroke_width = 2.0f;
  pause.label_size = 22.0f;
  pause.fill_color = kFill;
  pause.line_color = kLine;
  pause.spacing = 63.0f;

  app.title_menu = std::move(title);
  app.pause_menu = std::move(pause);
}

void title_menu_confirm(App& app) {
  if (!app.title_menu) return;
  // The jingle plays before the index is checked, so any selection, including an unmatched one,
  // sounds it.
  play_menu_confirm_sound(app.audio);
  switch (app.title_menu->selected) {
    case kTitleNewGame:
      app.mode = GameMode::Playing;
      // New Game starts the music keyed by the current level id.
      play_music(app.audio, app.level_id);
      break;
    case kTitleContinue: break;
    case kTitleQuit: app.quit_requested = true; break;
    default: break;
  }
}

void pause_menu_confirm(App& app) {
  if (!app.pause_menu) return;
  play_menu_confirm_sound(app.audio);
  switch (app.pause_menu->selected) {
    case kPauseResume: app.mode = GameMode::Playing; break;
    case kPauseOutfit:
      app.outfit_mode = next_outfit_mode(app.outfit_mode);
      // The size check keeps the write to index 1 within the items; the label follows the new
      // outfit mode.
      if (app.pause_menu->items.size() >= 2)
        app.pause_menu->items[kPauseOutfit].value_text = std::string(outfit_label(app.outfit_mode));
      break;
    case kPauseQuitToTitle:
      // The level, the player and the enemies stay: "New Game" goes on from here.
      app.mode = GameMode::Title;
      // The music goes back to the "title" track while the game state is kept.
      play_music(app.audio, "title");
      break;
    default: break;
  }
}

void title_menu_back(App& app) {
  play_menu_back_sound(app.audio);
  // Back on the title screen, which Escape also triggers, requests quitting.
  app.quit_requested = true;
}

void pause_menu_back(App& app) {
  play_menu_back_sound(app.audio);
  // Back in the pause menu resumes play as Resume does, but with the back sound instead of the
  // jingle.
  app.mode = GameMode::Playing;
}

}  // namespace ulvena
