// The track text parser: one file's text into a Track, or the first error with its line number.
#pragma once

#include <string_view>

#include "corvale/src/track/song/track.h"

namespace corvale {

// Largest "equal N" tuning the parser builds; a bigger count is a parse error, not a huge allocation.
inline constexpr uint64_t MAX_EQUAL_STEPS = 1024;

// Reads the whole text. Imports are only recorded (see imports.h for resolving them).
Result<Track, ParseError> parse_track(std::string_view text);

}  // namespace corvale
