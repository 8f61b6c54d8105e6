// The overlay's TrueType font (DejaVu Sans), compiled into the program at build time.
#pragma once
#include <cstdint>
#include <span>

namespace ulvena {
// The font file's bytes as embedded; empty when the build had no font file to embed.
std::span<const uint8_t> embedded_ui_font();
}  // namespace ulvena
