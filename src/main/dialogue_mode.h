// The conversation inside the game: starting one with an NPC, the dialogue keys, the per-frame update, closing.
#pragma once
#include <cstddef>

#include "platform/window/keys.h"
#include "src/main/app.h"

namespace ulvena {

// What the branches of a tree may test: the selected character and the levels entered in this run.
DialogueFacts dialogue_facts(const App& app);

// Starts the conversation of npcs[npc_index]: its file from disk (the embedded copy when the file is missing),
// mode Dialogue, the camera held. A file that cannot be used prints its one line and nothing changes.
void load_dialogue(App& app, std::size_t npc_index);

// Ends the conversation: the runner empties, mode Playing, the camera's hold released.
void close_dialogue(App& app);

// A key press in mode Dialogue: Enter or Space confirm, the arrows move the choice cursor, Escape closes.
// Other keys do nothing.
void dialogue_key(App& app, platform::KeyCode code);

// The frame step of mode Dialogue: the reveal tick, then the pad's menu flags (up, down, confirm, back).
void update_dialogue_mode(App& app, float dt);

}  // namespace ulvena
