// Lettered sign boards: the text is laid out and drawn by the platform's canvas over a generated board.
#include "tools/levelgen/sign_board.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <span>
#include <vector>

#include "platform/canvas/canvas.h"

extern "C" const unsigned char levelgen_sign_font_begin[];
extern "C" const unsigned char levelgen_sign_font_end[];

namespace levelgen {

namespace {

// The words of `text` broken into lines no wider than `width` at `size` (a word wider than that gets a line
// of its own).
std::vector<std::string> wrap(platform::Canvas& canvas, uint32_t font, const std::string& text, float size,
                              float width) {
  std::vector<std::string> lines;
  std::string line;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find(' ', start);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    const std::string longer = line.empty() ? word : line + " " + word;
    if (!line.empty() && canvas.text_width(font, longer, size) > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

}  // namespace

Image letter_sign_board(const std::string& text, uint64_t seed, const std::array<double, 4>& tone, std::string& error) {
  Image board = make_surface(Surface::SignBoard, kSignWidth, kSignHeight, seed, tone);
  // One canvas and one parse of the font for every board the generator letters, one board at a time (the
  // levels are built side by side).
  static std::mutex busy;
  const std::lock_guard lock(busy);
  static platform::Canvas canvas;
  static std::string font_error;
  static const std::optional<uint32_t> font =
      canvas.load_font(std::span<const uint8_t>(levelgen_sign_font_begin, levelgen_sign_font_end), font_error);
  if (!font) {
    error = font_error;
    return board;
  }
  canvas.resize(kSignWidth, kSignHeight, 1.0f);

  // The largest size, in steps of 2 pixels, at which the text fits in three lines inside the frame.
  constexpr float kMarginX = 34, kMarginY = 26, kLineHeight = 1.12f;
  const float width = kSignWidth - 2 * kMarginX, height = kSignHeight - 2 * kMarginY;
  float size = 80;
  std::vector<std::string> lines = wrap(canvas, *font, text, size, width);
  auto fits = [&] {
    if (lines.size() > 3 || lines.size() * size * kLineHeight > height) return false;
    return std::all_of(lines.begin(), lines.end(),
                       [&](const std::string& l) { return canvas.text_width(*font, l, size) <= width; });
  };
  while (size > 20 && !fits()) {
    size -= 2;
    lines = wrap(canvas, *font, text, size, width);
  }
  // Lines of even length read better than a full line over a lone word: the narrowest measure that still
  // gives as many lines.
  for (float narrower = width - 8; narrower > 0; narrower -= 8) {
    std::vector<std::string> balanced = wrap(canvas, *font, text, size, narrower);
    if (balanced.size() != lines.size()) break;
    lines = std::move(balanced);
  }

  // Dark paint with a light edge below it, as if the letters were cut into the wood.
  const float top = kSignHeight / 2.0f - (lines.size() - 1) * size * kLineHeight / 2.0f;
  for (size_t i = 0; i < lines.size(); ++i) {
    const float y = top + i * size * kLineHeight;
    canvas.fill_text(*font, lines[i], size, kSignWidth / 2.0f + 1.5f, y + 2.0f, platform::CanvasAlign::Center,
                     {1.0f, 0.92f, 0.75f, 0.55f});
    canvas.fill_text(*font, lines[i], size, kSignWidth / 2.0f, y, platform::CanvasAlign::Center,
                     {0.1f, 0.06f, 0.03f, 1.0f});
  }
  const std::vector<uint8_t> letters = canvas.rgba();
  for (size_t i = 0; i < letters.size(); i += 4) {
    const unsigned a = letters[i + 3];
    for (int c = 0; c < 3; ++c)
      board.rgba[i + c] = uint8_t((board.rgba[i + c] * (255 - a) + letters[i + c] * a + 127) / 255);
  }
  return board;
}

}  // namespace levelgen
