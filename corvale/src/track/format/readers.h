// Low-level readers of track text: Unicode white space, tokens, numbers, indices, curve words, wave aliases.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/src/track/song/track.h"

namespace corvale {

// Byte length of the Unicode White_Space character that starts at s[i], or 0.
size_t white_space_length_at(std::string_view s, size_t i);
// Trims Unicode White_Space at both ends.
std::string_view trim_white_space(std::string_view s);
// The runs of non-White_Space characters.
std::vector<std::string_view> split_tokens(std::string_view s);
bool is_valid_utf8(std::span<const uint8_t> bytes);
// The offset of the first byte that does not start a valid UTF-8 sequence, if any.
std::optional<size_t> first_invalid_utf8(std::span<const uint8_t> bytes);

// "+"/"-", then inf, infinity or nan in any case, or digits with an optional "." and exponent.
std::optional<float> read_number(std::string_view token);
// "+" then decimal digits fitting an unsigned 64-bit integer.
std::optional<uint64_t> read_index(std::string_view token);
// Exactly "linear", "ease-in", "ease-out" or "ease".
std::optional<Easing> read_easing(std::string_view token);

std::string normalize_wave_name(std::string_view name);
bool is_audio_file_name(std::string_view name);
bool equals_ignoring_ascii_case(std::string_view a, std::string_view b);

}  // namespace corvale
