// The character-by-character reveal of one dialogue line: one character per 0.03 s of frame time.
#pragma once
#include <cstddef>
#include <string_view>

namespace tessik {

// Seconds of frame time that one character of a line takes to appear.
inline constexpr float kRevealSecondsPerChar = 0.03f;

struct RevealProgress {
  float timer = 0.0f;     // reveal time gathered and not yet spent
  std::size_t shown = 0;  // bytes of the line shown so far; always on a character boundary or the full length
};

// Spends `budget` on the characters of `text` after `progress.shown`, 0.03 s each, never splitting a
// character. The unspent budget is written back only when at least one character appeared; otherwise
// `budget` keeps its value. `progress.timer` is left alone (callers pass it as the budget).
// Returns true when a character appeared.
bool advance_reveal(RevealProgress& progress, float& budget, std::string_view text);

// The part of `text` revealed so far (all of it once `shown` reaches its length).
std::string_view revealed_text(const RevealProgress& progress, std::string_view text);

// True once the whole line is shown.
bool is_fully_revealed(const RevealProgress& progress, std::string_view text);

}  // namespace tessik
