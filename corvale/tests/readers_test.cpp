// Number syntax, integer limits, white space, UTF-8 and the saturating numeric helpers.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "corvale/src/track/format/readers.h"
#include "corvale/src/track/song/numeric.h"

namespace corvale {
namespace {

constexpr float INF = std::numeric_limits<float>::infinity();

TEST(ReadNumber, AcceptedForms) {
  struct Row {
    const char* token;
    float value;
  };
  // Each row pins the exact float produced. A sign and a missing digit on either side of the point
  // are allowed, and infinity words are accepted in any case. Magnitudes beyond float saturate to
  // ±INF, including 3.4028236e38, which is just above the largest float. 1e-99 underflows to 0,
  // while 1e-40, a subnormal, is kept. The 43-digit split literal overflows to INF.
  const Row rows[] = {{"5", 5},
                      {"+5", 5},
                      {"-2.5", -2.5f},
                      {"5.", 5},
                      {".5", 0.5f},
                      {"1e3", 1000},
                      {"1E-2", 0.01f},
                      {"-1.5e+2", -150},
                      {"inf", INF},
                      {"-Infinity", -INF},
                      {"+INF", INF},
                      {"1e99", INF},
                      {"-1e99", -INF},
                      {"1e-99", 0},
                      {"0.000", 0},
                      {"3.4028236e38", INF},
                      {"1e-40", 1e-40f},
                      {"00012", 12},
                      {"1"
                       "000000000000000000000000000000000000000000",
                       INF}};
  for (const Row& r : rows) {
    const std::optional<float> v = read_number(r.token);
    ASSERT_TRUE(v.has_value()) << r.token;
    EXPECT_EQ(*v, r.value) << r.token;
  }
  // NaN carries its sign: plain and mixed-case "NaN" are positive and "-nan" is negative. "-0" and
  // the underflowing "-1e-99" both keep a negative zero.
  EXPECT_TRUE(std::isnan(*read_number("nan")));
  EXPECT_FALSE(std::signbit(*read_number("NaN")));
  EXPECT_TRUE(std::signbit(*read_number("-nan")));
  EXPECT_TRUE(std::signbit(*read_number("-0")));
  EXPECT_TRUE(std::signbit(*read_number("-1e-99")));
}

TEST(ReadNumber, RejectedForms) {
  // Refused forms include a sign or point with no digits, an exponent without digits, any
  // surrounding space, doubled signs, hex, a suffix, a decimal comma, digit separators, partial
  // infinity words and a nan payload.
  for (const char* token : {"",   "+",  "-",   ".",   "e5",   "1e", "1e+",     "1.2.3",  "1,5",   "0x10", "1f",
                            " 1", "1 ", "--1", "+-1", "nana", "in", "infinit", "nan(1)", "1_000", "١"}) {
    EXPECT_FALSE(read_number(token).has_value()) << token;
  }
}

// Only an optional '+' and decimal digits are accepted. The largest 64-bit value passes and one
// more is refused, as are minus signs, points and exponents.
TEST(ReadIndex, DigitsWithinSixtyFourBits) {
  EXPECT_EQ(read_index("0"), 0u);
  EXPECT_EQ(read_index("+42"), 42u);
  EXPECT_EQ(read_index("18446744073709551615"), std::numeric_limits<uint64_t>::max());
  for (const char* token : {"18446744073709551616", "-1", "", "+", "1.0", "1e3", "++1"}) {
    EXPECT_FALSE(read_index(token).has_value()) << token;
  }
}

// Easing words are case-sensitive. Among the wave aliases, plain "square" maps to soft_square and
// "hard_square" maps to square. Audio names are judged by a case-insensitive extension after a
// stem, so "wav", "kick.wave", "flac.x" and ".fla" all fail.
TEST(Words, CurveWordsWaveAliasesAudioNames) {
  EXPECT_EQ(read_easing("ease-in"), EASE_IN);
  EXPECT_FALSE(read_easing("Ease").has_value());
  EXPECT_EQ(normalize_wave_name("square"), "soft_square");
  EXPECT_EQ(normalize_wave_name("hard_square"), "square");
  EXPECT_EQ(normalize_wave_name("tri"), "triangle");
  EXPECT_EQ(normalize_wave_name("saw"), "saw");
  for (const char* name : {"kick.wav", "a.MP3", "b.Ogg", "c.flac"}) EXPECT_TRUE(is_audio_file_name(name)) << name;
  for (const char* name : {"wav", "kick.wave", "flac.x", ".fla"}) EXPECT_FALSE(is_audio_file_name(name)) << name;
}

// Trimming removes white space, both single-byte and multi-byte, from each end and keeps inner
// spaces. Splitting treats a run of separators as one break.
TEST(WhiteSpace, UnicodeWhiteSpaceTrimsAndSplits) {
  EXPECT_EQ(trim_white_space("\t\v\f\r \xC2\x85x y\xE2\x80\xA8\xE2\x80\xAF\xE2\x81\x9F\xE1\x9A\x80"), "x y");
  EXPECT_EQ(trim_white_space("\xE2\x80\x8A\xE2\x80\x8B"), "\xE2\x80\x8B");  // ZERO WIDTH SPACE is not white space
  EXPECT_EQ(split_tokens("a\xE3\x80\x80"
                         "b\xC2\xA0\xC2\xA0"
                         "c"),
            (std::vector<std::string_view>{"a", "b", "c"}));
  EXPECT_EQ(trim_white_space("\xC2"), "\xC2");  // a cut sequence is kept as it is
}

// first_invalid_utf8 gives the byte offset where the first bad sequence starts, or nullopt when
// the whole span is valid.
TEST(WhiteSpace, Utf8Validation) {
  auto valid = [](std::string_view s) {
    return is_valid_utf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
  };
  EXPECT_TRUE(valid("plain \xC3\xA9 \xE2\x82\xAC \xF0\x9F\x8E\xB5"));
  for (std::string_view bad : {"\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xF4\x90\x80\x80", "\x80", "\xE2\x82"}) {
    EXPECT_FALSE(valid(bad));
  }
  // Each bound just inside and just outside, with where the first bad character starts.
  const std::pair<std::string_view, std::optional<size_t>> rows[] = {
      {"a\xC1\xBF", 1},
      {"\xC2\x80", std::nullopt},
      {"\xDF\xBF", std::nullopt},
      {"ab\xE0\x9F\xBF", 2},
      {"\xE0\xA0\x80", std::nullopt},
      {"\xED\x9F\xBF", std::nullopt},
      {"\xEE\x80\x80", std::nullopt},
      {"\xEF\xBF\xBF", std::nullopt},
      {"\xF0\x8F\xBF\xBF", 0},
      {"\xF0\x90\x80\x80", std::nullopt},
      {"\xF4\x8F\xBF\xBF", std::nullopt},
      {"\xF5\x80\x80\x80", 0},
      {"\xC3\x7F", 0},
      {"\xC3\xC0", 0},
      {"x\xC3\xA9", std::nullopt},
  };
  for (const auto& [text, position] : rows) {
    EXPECT_EQ(first_invalid_utf8(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size())),
              position)
        << testing::PrintToString(std::string(text));
  }
}

// Casts to an unsigned type send NaN and negatives to 0. Values cut toward zero (2.9 to 2, -2.9 to
// -2), and anything out of range clamps to the target's bounds. seconds_to_frames counts 44100
// frames per second and gives 0 for negative times.
TEST(Numeric, SaturatingCast) {
  EXPECT_EQ(saturating_cast<uint64_t>(std::nanf("")), 0u);
  EXPECT_EQ(saturating_cast<uint64_t>(-1.0f), 0u);
  EXPECT_EQ(saturating_cast<uint64_t>(-INF), 0u);
  EXPECT_EQ(saturating_cast<uint64_t>(INF), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(saturating_cast<uint64_t>(1e30f), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(saturating_cast<uint64_t>(18446744073709551615.0f), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(saturating_cast<uint64_t>(2.9f), 2u);
  EXPECT_EQ(saturating_cast<int32_t>(-2.9f), -2);
  EXPECT_EQ(saturating_cast<int32_t>(-1e20f), std::numeric_limits<int32_t>::min());
  EXPECT_EQ(saturating_cast<uint8_t>(300.0), 255);
  EXPECT_EQ(seconds_to_frames(1.0f), 44100u);
  EXPECT_EQ(seconds_to_frames(-0.5f), 0u);
  EXPECT_EQ(saturating_add(std::numeric_limits<uint64_t>::max() - 1, 5), std::numeric_limits<uint64_t>::max());
}

// The array is in the required order: negative NaN first, -0 before +0, positive NaN last.
// Checking every pair against index order also proves that no value is less than itself.
TEST(Numeric, TotalOrder) {
  const float order[] = {-std::nanf(""), -INF, -1.0f, -0.0f, 0.0f, 1e-45f, 1.0f, INF, std::nanf("")};
  for (size_t i = 0; i < std::size(order); ++i) {
    for (size_t j = 0; j < std::size(order); ++j) {
      EXPECT_EQ(total_order_less(order[i], order[j]), i < j) << i << " " << j;
    }
  }
}

}  // namespace
}  // namespace corvale
