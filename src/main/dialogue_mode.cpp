// The glue between the dialogue runner and the game: App's mode, the camera's hold and the file lookup.
#include "src/main/dialogue_mode.h"

#include "src/base/assets.h"
#include "src/base/log.h"
#include "src/dialogue/dialogue_file.h"

namespace ulvena {
namespace {

// The embedded table's copy of a dialogue file, used only when the file is missing on disk (load_asset
// would prefer the table over the disk, the wrong way round for a file content authors edit).
std::optional<std::vector<uint8_t>> embedded_copy(std::string_view path) {
  for (const EmbeddedAsset& asset : embedded_assets())
    if (asset.path == path) return std::vector<uint8_t>(asset.bytes.begin(), asset.bytes.end());
  return std::nullopt;
}

void apply(App& app, DialogueOutcome outcome) {
  if (outcome == DialogueOutcome::Closed) close_dialogue(app);
}

}  // namespace

DialogueFacts dialogue_facts(const App& app) { return {app.character_slot, &app.visited_levels}; }

void load_dialogue(App& app, std::size_t npc_index) {
  if (npc_index >= app.npcs.size()) return;
  DialogueLoad load = load_npc_dialogue(app.npcs[npc_index].id, embedded_copy);
  if (!load.tree) {
    log_line(load.message);
    return;
  }
  begin_dialogue(app.dialogue, std::move(*load.tree), dialogue_facts(app));
  app.mode = GameMode::Dialogue;
  // The player stands still through the conversation and after it until a key moves it again.
  app.player.frozen = true;
  app.player.move_direction = {};
  app.camera.hold = true;
}

void close_dialogue(App& app) {
  reset_dialogue(app.dialogue);
  app.mode = GameMode::Playing;
  app.player.frozen = false;
  app.camera.hold = false;
}

void dialogue_key(App& app, platform::KeyCode code) {
  using platform::KeyCode;
  switch (code) {
    case KeyCode::Enter:
    case KeyCode::Space: apply(app, dialogue_input(app.dialogue, DialogueInput::Confirm, dialogue_facts(app))); break;
    case KeyCode::ArrowUp:
      apply(app, dialogue_input(app.dialogue, DialogueInput::CursorUp, dialogue_facts(app)));
      break;
    case KeyCode::ArrowDown:
      apply(app, dialogue_input(app.dialogue, DialogueInput::CursorDown, dialogue_facts(app)));
      break;
    case KeyCode::Escape: close_dialogue(app); break;
    default: break;
  }
}

void update_dialogue_mode(App& app, float dt) {
  const FrameInput& in = app.frame_input;
  DialoguePadInput pad{in.menu_up_pressed != 0, in.menu_down_pressed != 0, in.menu_confirm_pressed != 0,
                       in.menu_back_pressed != 0};
  apply(app, update_dialogue(app.dialogue, dt, pad, dialogue_facts(app)));
}

}  // namespace ulvena
