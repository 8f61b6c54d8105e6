// libFuzzer entry point: any bytes parsed as a track and, when they parse, rendered whole (built with render
// bounds of a few seconds). Every input must end in a mix or a RenderError, within the time and memory limits.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "corvale/src/track/format/parser.h"
#include "corvale/src/track/player/track_render.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  corvale::Result<corvale::Track, corvale::ParseError> parsed = corvale::parse_track(text);
  if (!parsed) return 0;
  // Relative sample names look in a folder that does not exist: they fail like missing files.
  corvale::Result<std::vector<float>, corvale::RenderError> mix =
      corvale::render_track(parsed.value(), std::string("/nonexistent/corvale-fuzz"));
  if (mix) {
    // A whole number of stereo frames, never more than the longest layer allows.
    if (mix.value().size() % 2 != 0 || mix.value().size() > 2 * corvale::MAX_LAYER_FRAMES) __builtin_trap();
  } else if (corvale::describe(mix.error()).empty()) {
    __builtin_trap();
  }
  return 0;
}
