// The line reveal as the frame step drives it: frame counts with the game's exact step, and multi-byte text.
#include "tessik/src/progress.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "tessik/src/utf8.h"

namespace {

// The frame step's dt: 16,666,666 ns in seconds, as f32.
const float kFrameDt = static_cast<float>(16'666'666.0 / 1e9);

// Runs the per-frame reveal tick until the line is whole; returns the step (counted from 1) that completed it
// and every intermediate `shown` value.
int steps_to_reveal(std::string_view line, std::vector<std::size_t>* shown_after_each = nullptr) {
  tessik::RevealProgress p;
  for (int step = 1; step <= 100000; ++step) {
    p.timer += kFrameDt;
    tessik::advance_reveal(p, p.timer, line);
    if (shown_after_each) shown_after_each->push_back(p.shown);
    if (tessik::is_fully_revealed(p, line)) return step;
  }
  return -1;
}

TEST(RevealProgress, FrameDtIsTheRoundedPeriod) { EXPECT_EQ(kFrameDt, 0.0166666657f); }

TEST(RevealProgress, TenCharacterLineCompletesOnTheNineteenthStep) {
  std::vector<std::size_t> shown;
  EXPECT_EQ(steps_to_reveal("0123456789", &shown), 19);
  // One character roughly every second step, never two in one step.
  ASSERT_EQ(shown.size(), 19u);
  EXPECT_EQ(shown[0], 0u);
  EXPECT_EQ(shown[1], 1u);
  EXPECT_EQ(shown[17], 9u);
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_LE(shown[i] - shown[i - 1], 1u);
}

TEST(RevealProgress, StepCountsForOtherLengths) {
  // n characters need n * 0.03 s; the f32 sums land on these steps.
  struct Case {
    std::size_t length;
    int step;
  };
  for (const Case c : {Case{1, 2}, Case{2, 4}, Case{3, 6}}) {
    EXPECT_EQ(steps_to_reveal(std::string(c.length, 'a')), c.step) << c.length;
  }
  const int long_line = steps_to_reveal(std::string(100, 'a'));
  EXPECT_GE(long_line, 180);
  EXPECT_LE(long_line, 181);
}

TEST(RevealProgress, BudgetBelowOneCharacterIsLeftUntouched) {
  tessik::RevealProgress p;
  float budget = 0.029f;
  EXPECT_FALSE(tessik::advance_reveal(p, budget, "abc"));
  EXPECT_EQ(budget, 0.029f);
  EXPECT_EQ(p.shown, 0u);
  // Exactly one character's time (0.03 s) reveals it; the float just below does not.
  float exact = 0.03f;
  EXPECT_TRUE(tessik::advance_reveal(p, exact, "abc"));
  EXPECT_EQ(p.shown, 1u);
  EXPECT_EQ(exact, 0.0f);
  float below = 0.029999998f;
  EXPECT_FALSE(tessik::advance_reveal(p, below, "abc"));
  EXPECT_EQ(p.shown, 1u);
}

TEST(RevealProgress, UnspentBudgetIsWrittenBackAndTimerLeftAlone) {
  tessik::RevealProgress p;
  p.timer = 5.0f;
  float budget = 0.07f;
  EXPECT_TRUE(tessik::advance_reveal(p, budget, "abcdef"));
  EXPECT_EQ(p.shown, 2u);
  EXPECT_FLOAT_EQ(budget, 0.01f);
  EXPECT_EQ(p.timer, 5.0f);
}

TEST(RevealProgress, StopsAtTheEndOfTheLineKeepingTheBudget) {
  tessik::RevealProgress p;
  float budget = 1.0f;
  EXPECT_TRUE(tessik::advance_reveal(p, budget, "ab"));
  EXPECT_EQ(p.shown, 2u);
  EXPECT_FLOAT_EQ(budget, 0.94f);
  EXPECT_EQ(tessik::revealed_text(p, "ab"), "ab");
  // A whole line reveals nothing more and keeps what is left.
  EXPECT_FALSE(tessik::advance_reveal(p, budget, "ab"));
  EXPECT_FLOAT_EQ(budget, 0.94f);
}

TEST(RevealProgress, MultiByteCharactersAreNeverSplit) {
  // 2-, 3- and 4-byte characters mixed with ASCII: "¡Olá, 世界 🌙!"
  const std::string line = "\xC2\xA1Ol\xC3\xA1, \xE4\xB8\x96\xE7\x95\x8C \xF0\x9F\x8C\x99!";
  ASSERT_TRUE(tessik::is_valid_utf8(line));
  std::vector<std::size_t> boundaries{0};
  for (std::size_t i = 0; i < line.size();) {
    i += tessik::utf8_char_length(static_cast<unsigned char>(line[i]));
    boundaries.push_back(i);
  }
  std::vector<std::size_t> shown;
  const int steps = steps_to_reveal(line, &shown);
  ASSERT_GT(steps, 0);
  std::size_t previous = 0;
  for (std::size_t s : shown) {
    EXPECT_NE(std::find(boundaries.begin(), boundaries.end(), s), boundaries.end()) << "shown = " << s;
    const std::string_view part = tessik::revealed_text(tessik::RevealProgress{0, s}, line);
    EXPECT_TRUE(tessik::is_valid_utf8(part)) << "shown = " << s;
    if (s != previous) {
      // Exactly one character more than before.
      EXPECT_EQ(tessik::utf8_char_count(part), tessik::utf8_char_count(line.substr(0, previous)) + 1);
    }
    previous = s;
  }
  // Same pace as ASCII: characters, not bytes, take 0.03 s each.
  EXPECT_EQ(steps, steps_to_reveal(std::string(tessik::utf8_char_count(line), 'x')));
}

TEST(RevealProgress, BrokenLastCharacterDoesNotRunPastTheText) {
  tessik::RevealProgress p;
  float budget = 1.0f;
  const std::string cut = "a\xE4\xB8";  // a 3-byte character cut short
  tessik::advance_reveal(p, budget, cut);
  EXPECT_EQ(p.shown, cut.size());
  EXPECT_EQ(tessik::revealed_text(p, cut), cut);
}

TEST(Utf8, Validation) {
  struct Case {
    std::string text;
    bool valid;
  };
  const Case cases[] = {
      {"", true},
      {"plain", true},
      {"\xC3\xA9", true},
      {"\xF0\x9F\x8C\x99", true},
      {"\xF4\x8F\xBF\xBF", true},   // U+10FFFF
      {"\x80", false},              // stray continuation
      {"\xC0\xAF", false},          // overlong
      {"\xE0\x80\xAF", false},      // overlong
      {"\xED\xA0\x80", false},      // surrogate
      {"\xF4\x90\x80\x80", false},  // above U+10FFFF
      {"\xE4\xB8", false},          // cut off
      {"\xFF", false},
      // Every bound just inside and just outside: lead bytes, second-byte ranges, continuation bytes.
      {"\xC1\xBF", false},      // lead C1 (overlong U+007F)
      {"\xC2\x80", true},       // U+0080
      {"\xDF\xBF", true},       // U+07FF
      {"\xE0\x9F\xBF", false},  // overlong
      {"\xE0\xA0\x80", true},   // U+0800
      {"\xEC\xBF\xBF", true},
      {"\xED\x9F\xBF", true},       // U+D7FF
      {"\xEE\x80\x80", true},       // U+E000
      {"\xEF\xBF\xBF", true},       // U+FFFF
      {"\xF0\x8F\xBF\xBF", false},  // overlong
      {"\xF0\x90\x80\x80", true},   // U+10000
      {"\xF5\x80\x80\x80", false},  // lead F5
      {"\xC3\x7F", false},
      {"\xC3\xC0", false},
      {"\xC3\x80\xC3\xBF", true},
  };
  for (const Case& c : cases) EXPECT_EQ(tessik::is_valid_utf8(c.text), c.valid) << testing::PrintToString(c.text);
  const std::pair<unsigned, size_t> lengths[] = {{0x00, 1}, {0x7F, 1}, {0x80, 1}, {0xBF, 1}, {0xC1, 1}, {0xC2, 2},
                                                 {0xDF, 2}, {0xE0, 3}, {0xEF, 3}, {0xF0, 4}, {0xF4, 4}, {0xF5, 1}};
  for (const auto& [lead, length] : lengths) EXPECT_EQ(tessik::utf8_char_length(lead), length) << lead;
}

}  // namespace
