// The overlay's TrueType font, embedded by ulvena_embed_blob (src/CMakeLists.txt).
#include "src/renderer/embedded_font.h"

extern "C" const unsigned char ulvena_ui_font_begin[];
extern "C" const unsigned char ulvena_ui_font_end[];

namespace ulvena {
std::span<const uint8_t> embedded_ui_font() { return {ulvena_ui_font_begin, ulvena_ui_font_end}; }
}  // namespace ulvena
