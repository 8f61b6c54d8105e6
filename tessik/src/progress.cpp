// The character-by-character reveal of one dialogue line.
#include "tessik/src/progress.h"

#include "tessik/src/utf8.h"

namespace tessik {

bool advance_reveal(RevealProgress& progress, float& budget, std::string_view text) {
  float b = budget;
  std::size_t shown = progress.shown;
  bool revealed = false;
  while (b >= kRevealSecondsPerChar && shown < text.size()) {
    b -= kRevealSecondsPerChar;
    shown += utf8_char_length(static_cast<unsigned char>(text[shown]));
    revealed = true;
  }
  if (!revealed) return false;
  // A broken last character must not push `shown` past the text.
  progress.shown = shown < text.size() ? shown : text.size();
  budget = b;
  return true;
}

std::string_view revealed_text(const RevealProgress& progress, std::string_view text) {
  return progress.shown >= text.size() ? text : text.substr(0, progress.shown);
}

bool is_fully_revealed(const RevealProgress& progress, std::string_view text) { return progress.shown >= text.size(); }

}  // namespace tessik
