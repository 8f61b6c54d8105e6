// The game's eight levels, hub first: the one list the generator, its build rules and levelcheck read.
#pragma once

namespace levelgen {

// tools/levelgen/CMakeLists.txt reads the quoted ids of this file: keep other quoted words out of it.
inline constexpr const char* kLevelIds[] = {
    "ulvena",         "leaf_kingdom", "twilight_kingdom", "sweet_kingdom",
    "shiver_kingdom", "sand_kingdom", "heat_kingdom",     "aqua_kingdom",
};

}  // namespace levelgen
