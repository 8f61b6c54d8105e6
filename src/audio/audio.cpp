// Start-up of the live audio.
#include "src/audio/audio.h"

namespace ulvena {

AudioState create_audio_state(AssetReader read_asset) {
  AudioState state;
  state.output = open_audio_output();
  state.mix_memory = std::make_shared<corvale::MixMemory>();
  state.load_track = make_track_loader(std::move(read_asset), state.mix_memory);
  return state;
}

}  // namespace ulvena
