// Labels and the cycle of the outfit setting.
#include "src/base/game_mode.h"

namespace ulvena {

const char* outfit_label(OutfitMode mode) {
  static constexpr const char* kLabels[] = {"Dressed", "Underwear", "Alluring", "Nude"};
  return mode < 4 ? kLabels[mode] : kLabels[0];
}

OutfitMode next_outfit_mode(OutfitMode mode) { return static_cast<OutfitMode>((mode + 1) % 4); }

}  // namespace ulvena
