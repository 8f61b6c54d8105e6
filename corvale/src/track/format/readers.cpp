// Low-level readers of track text (white space, tokens, numbers and words).
#include "corvale/src/track/format/readers.h"

#include <charconv>
#include <limits>

namespace corvale {

namespace {

bool is_ascii_digit(char c) { return c >= '0' && c <= '9'; }

// Only A to Z change; every byte of a multi-byte UTF-8 character passes through.
char lower_ascii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// White space that ends at s[end): its byte length, or 0.
size_t white_space_length_before(std::string_view s, size_t end) {
  // Asks white_space_length_at whether a character of exactly len bytes starts at end - len; every
  // recognised character is 1 to 3 bytes. For "a" then U+3000 with end 4, only the 3-byte probe at
  // offset 1 matches.
  for (size_t len = 1; len <= 3 && len <= end; ++len) {
    if (white_space_length_at(s, end - len) == len) return len;
  }
  return 0;
}

// A decimal number too large or too small for f32: does it overflow (else it underflows)?
bool decimal_overflows(std::string_view digits_and_exponent) {
  // Assumes read_number already checked the grammar. The magnitude plus the exponent is positive
  // only when the value is at least 1, which means overflow. "5e40" gives 1 + 40 = 41, overflow;
  // "0.004e-50" gives -2 - 50, underflow.
  size_t i = 0;
  int64_t int_digits = 0;
  int64_t leading_fraction_zeros = 0;
  bool seen_nonzero = false;
  int64_t magnitude = 0;  // decimal exponent of the first non-zero digit, plus one
  for (; i < digits_and_exponent.size() && is_ascii_digit(digits_and_exponent[i]); ++i) {
    if (digits_and_exponent[i] != '0' && !seen_nonzero) seen_nonzero = true;
    if (seen_nonzero) ++int_digits;
  }
  if (seen_nonzero) magnitude = int_digits;
  if (i < digits_and_exponent.size() && digits_and_exponent[i] == '.') {
    ++i;
    for (; i < digits_and_exponent.size() && is_ascii_digit(digits_and_exponent[i]); ++i) {
      if (!seen_nonzero) {
        if (digits_and_exponent[i] == '0') {
          ++leading_fraction_zeros;
        } else {
          seen_nonzero = true;
          magnitude = -leading_fraction_zeros;
        }
      }
    }
  }
  int64_t exponent = 0;
  if (i < digits_and_exponent.size() && (digits_and_exponent[i] == 'e' || digits_and_exponent[i] == 'E')) {
    ++i;
    bool negative = false;
    if (i < digits_and_exponent.size() && (digits_and_exponent[i] == '+' || digits_and_exponent[i] == '-')) {
      negative = digits_and_exponent[i] == '-';
      ++i;
    }
    for (; i < digits_and_exponent.size(); ++i) {
      // Capping the accumulation keeps int64 from overflowing on very long exponents.
      if (exponent < 1'000'000'000) exponent = exponent * 10 + (digits_and_exponent[i] - '0');
    }
    if (negative) exponent = -exponent;
  }
  return magnitude + exponent > 0;
}

}  // namespace

// b(k) yields 0 past the end, so a truncated multi-byte sequence never matches.
size_t white_space_length_at(std::string_view s, size_t i) {
  if (i >= s.size()) return 0;
  const auto b = [&](size_t k) { return i + k < s.size() ? static_cast<uint8_t>(s[i + k]) : 0; };
  const uint8_t c = b(0);
  if ((c >= 0x09 && c <= 0x0D) || c == 0x20) return 1;
  if (c == 0xC2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;  // U+0085, U+00A0
  if (c == 0xE1 && b(1) == 0x9A && b(2) == 0x80) return 3;    // U+1680
  if (c == 0xE2 && b(1) == 0x80) {
    const uint8_t t = b(2);
    if ((t >= 0x80 && t <= 0x8A) || t == 0xA8 || t == 0xA9 || t == 0xAF) return 3;  // U+2000..200A, 2028, 2029, 202F
  }
  if (c == 0xE2 && b(1) == 0x81 && b(2) == 0x9F) return 3;  // U+205F
  if (c == 0xE3 && b(1) == 0x80 && b(2) == 0x80) return 3;  // U+3000
  return 0;
}

// The end - len < begin test keeps the backward scan out of what the forward scan kept; an
// all-white string gives an empty view.
std::string_view trim_white_space(std::string_view s) {
  size_t begin = 0;
  while (size_t len = white_space_length_at(s, begin)) begin += len;
  size_t end = s.size();
  while (end > begin) {
    const size_t len = white_space_length_before(s, end);
    if (len == 0 || end - len < begin) break;
    end -= len;
  }
  return s.substr(begin, end - begin);
}

// Tokens are maximal runs between white space, so none is empty.
std::vector<std::string_view> split_tokens(std::string_view s) {
  std::vector<std::string_view> tokens;
  size_t i = 0;
  while (i < s.size()) {
    if (size_t len = white_space_length_at(s, i)) {
      i += len;
      continue;
    }
    const size_t begin = i;
    while (i < s.size() && white_space_length_at(s, i) == 0) ++i;
    tokens.push_back(s.substr(begin, i - begin));
  }
  return tokens;
}

// Rejects stray continuation bytes, lead bytes F8 and above, truncated sequences, overlong forms,
// surrogates and code points past U+10FFFF. C0 80 decodes to 0, below its 0x80 minimum, so it
// fails. The offset returned is the lead byte's.
std::optional<size_t> first_invalid_utf8(std::span<const uint8_t> bytes) {
  size_t i = 0;
  while (i < bytes.size()) {
    const uint8_t c = bytes[i];
    if (c < 0x80) {
      ++i;
      continue;
    }
    size_t extra = 0;
    uint32_t cp = 0;
    uint32_t min = 0;
    if ((c & 0xE0) == 0xC0) {
      extra = 1, cp = c & 0x1F, min = 0x80;
    } else if ((c & 0xF0) == 0xE0) {
      extra = 2, cp = c & 0x0F, min = 0x800;
    } else if ((c & 0xF8) == 0xF0) {
      extra = 3, cp = c & 0x07, min = 0x10000;
    } else {
      return i;
    }
    if (i + extra >= bytes.size()) return i;
    for (size_t k = 1; k <= extra; ++k) {
      if ((bytes[i + k] & 0xC0) != 0x80) return i;
      cp = (cp << 6) | (bytes[i + k] & 0x3F);
    }
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return i;
    i += extra + 1;
  }
  return std::nullopt;
}

bool is_valid_utf8(std::span<const uint8_t> bytes) { return !first_invalid_utf8(bytes).has_value(); }

// The sign is handled here because from_chars takes no leading '+', and it applies to inf and nan
// too. The mantissa needs a digit, so ".5" and "5." pass but "." and "e5" do not.
std::optional<float> read_number(std::string_view token) {
  bool negative = false;
  std::string_view rest = token;
  if (!rest.empty() && (rest[0] == '+' || rest[0] == '-')) {
    negative = rest[0] == '-';
    rest.remove_prefix(1);
  }
  auto signed_value = [&](float v) { return negative ? -v : v; };
  if (equals_ignoring_ascii_case(rest, "inf") || equals_ignoring_ascii_case(rest, "infinity")) {
    return signed_value(std::numeric_limits<float>::infinity());
  }
  if (equals_ignoring_ascii_case(rest, "nan")) return signed_value(std::numeric_limits<float>::quiet_NaN());

  // Check the grammar ourselves: from_chars also accepts forms the track format does not.
  size_t i = 0;
  size_t digits = 0;
  while (i < rest.size() && is_ascii_digit(rest[i])) ++i, ++digits;
  if (i < rest.size() && rest[i] == '.') {
    ++i;
    while (i < rest.size() && is_ascii_digit(rest[i])) ++i, ++digits;
  }
  if (digits == 0) return std::nullopt;
  if (i < rest.size() && (rest[i] == 'e' || rest[i] == 'E')) {
    ++i;
    if (i < rest.size() && (rest[i] == '+' || rest[i] == '-')) ++i;
    size_t exponent_digits = 0;
    while (i < rest.size() && is_ascii_digit(rest[i])) ++i, ++exponent_digits;
    if (exponent_digits == 0) return std::nullopt;
  }
  if (i != rest.size()) return std::nullopt;

  float value = 0;
  const auto [ptr, ec] = std::from_chars(rest.data(), rest.data() + rest.size(), value);
  // from_chars leaves value unchanged when out of range, so the result is set here: "1e39" gives
  // inf, "-1e-60" gives -0.
  if (ec == std::errc::result_out_of_range) {
    value = decimal_overflows(rest) ? std::numeric_limits<float>::infinity() : 0.0f;
  } else if (ec != std::errc() || ptr != rest.data() + rest.size()) {
    return std::nullopt;
  }
  return signed_value(value);
}

// from_chars for unsigned types takes no sign, so "-1", "+" and "++1" fail, while "007" gives 7.
std::optional<uint64_t> read_index(std::string_view token) {
  if (!token.empty() && token[0] == '+') token.remove_prefix(1);
  uint64_t value = 0;
  const char* end = token.data() + token.size();
  const auto [stop, error] = std::from_chars(token.data(), end, value);
  if (error != std::errc() || stop != end) return std::nullopt;  // empty, not all digits, or too large
  return value;
}

// Case-sensitive, unlike section names.
std::optional<Easing> read_easing(std::string_view token) {
  if (token == "linear") return EASE_LINEAR;
  if (token == "ease-in") return EASE_IN;
  if (token == "ease-out") return EASE_OUT;
  if (token == "ease") return EASE;
  return std::nullopt;
}

// One lookup, not chained: hard_square becomes square and stops there, while square becomes
// soft_square.
std::string normalize_wave_name(std::string_view name) {
  if (name == "hard_square") return "square";
  if (name == "square") return "soft_square";
  if (name == "tri") return "triangle";
  return std::string(name);
}

// Extensions compare after ASCII lowering, so "KICK.WAV" matches.
bool is_audio_file_name(std::string_view name) {
  std::string lowered(name);
  for (char& c : lowered) c = lower_ascii(c);
  for (std::string_view ext : {".wav", ".mp3", ".ogg", ".flac"}) {
    if (lowered.size() >= ext.size() && lowered.compare(lowered.size() - ext.size(), ext.size(), ext) == 0) return true;
  }
  return false;
}

// Only ASCII letters fold; other bytes must match exactly.
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (lower_ascii(a[i]) != lower_ascii(b[i])) return false;
  }
  return true;
}

}  // namespace corvale
