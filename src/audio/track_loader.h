// The music player's real track loader: track files from the asset reader, rendered by the corvale package.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/audio/music.h"
#include "src/base/assets.h"

namespace ulvena {

// "assets/music/{name}.track"
std::string music_track_path(std::string_view name);

// Loads "assets/music/{name}.track" through `read_asset`: checks the name (an id of 1 to 64 characters of
// A-Z, a-z, 0-9, '_' and '-', so that a level id can never lead elsewhere), the UTF-8 text and the parse,
// and merges the imports (resolved against "assets/music"). The job it returns renders every audible layer
// on its own worker thread, joined before it returns; a layer that fails, throws or cannot get a thread
// abandons the track. With `mix_memory`, the mix is made in the memory it keeps, when large enough.
TrackLoader make_track_loader(AssetReader read_asset, std::shared_ptr<corvale::MixMemory> mix_memory = nullptr);

}  // namespace ulvena
