// libFuzzer entry point: any bytes through the track parser must give a Track or a ParseError, never a crash.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "corvale/src/track/format/parser.h"
#include "corvale/src/track/format/readers.h"
#include "corvale/src/track/song/curve.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  (void)corvale::is_valid_utf8(std::span<const uint8_t>(data, size));
  corvale::Result<corvale::Track, corvale::ParseError> parsed = corvale::parse_track(text);
  if (!parsed) {
    if (parsed.error().message.empty() || parsed.error().line == 0) __builtin_trap();
    return 0;
  }
  // The parsed pitch paths must convert back to points without trouble too.
  for (const corvale::Layer& layer : parsed.value().layers) {
    for (const corvale::Note& note : layer.notes) {
      (void)corvale::curve_points_from_segments(note.segments, note.final_segment);
    }
  }
  return 0;
}
