// update_game: the gameplay update of one frame step in play, ordering the player, shots, doors, enemies,
// combat, events, talk range and camera over the whole App.
#pragma once
#include "src/game/player_step.h"
#include "src/main/app.h"

namespace ulvena {

// The whole update of one step in mode Playing (dt = the frame period as f32). Needs a loaded level.
void update_game(App& app, float dt);

// The frame input's action flags as the player step reads them.
ActionPresses action_presses(const FrameInput& input);

}  // namespace ulvena
