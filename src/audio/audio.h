// The live audio in one include: the output, the music player, the track loader and the sound effects.
#pragma once

#include "src/audio/music.h"
#include "src/audio/output.h"
#include "src/audio/sound_effects.h"
#include "src/audio/track_loader.h"

namespace ulvena {

// Start-up's audio step: opens the default output (or prints the no-device line and goes on without one)
// and reads tracks through `read_asset` (the game passes load_asset). Volumes start at 1.0, no track plays.
AudioState create_audio_state(AssetReader read_asset);

}  // namespace ulvena
