// Start-up of the live audio.
#include "src/audio/audio.h"

namespace ulvena {

AudioState create_audio_state(AssetReader read_asset) {
  AudioState state;
  state.output = open_audio_output();
  state.load_track = make_track_loader(std::move(read_asset));
  return state;
}

}  // namespace ulvena
