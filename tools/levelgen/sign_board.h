// Lettered sign boards: a painted plank board with its text set in the game's font.
#pragma once
#include <cstdint>
#include <string>

#include "tools/levelgen/textures.h"

namespace levelgen {

// Pixels of a sign board's face; the board itself is 1.7 by 0.75 units, so the face keeps that shape.
constexpr int kSignWidth = 576, kSignHeight = 256;

// The board in `tone` (a linear colour) with `text` centred on it in dark paint, wrapped over up to three lines
// and as large as fits. Without a usable font the board stays blank and `error` says why.
Image letter_sign_board(const std::string& text, uint64_t seed, const std::array<double, 4>& tone, std::string& error);

}  // namespace levelgen
