// The game's mode and outfit setting: the two bytes of shell state that the drawing and the glue both read.
#pragma once
#include <cstdint>

namespace ulvena {

enum class GameMode : uint8_t { Title = 0, Playing = 1, Dialogue = 2, Paused = 3 };

// The outfit setting 0 to 3; the pause menu shows its label.
using OutfitMode = uint8_t;
const char* outfit_label(OutfitMode mode);  // "Dressed", "Underwear", "Alluring", "Nude"

// The outfit setting after `mode`: 0 -> 1 -> 2 -> 3 -> 0.
OutfitMode next_outfit_mode(OutfitMode mode);

}  // namespace ulvena
