// UTF-8 helpers for the line reveal and the dialogue reader: character lengths and validation.
#pragma once
#include <cstddef>
#include <string_view>

namespace tessik {

// Bytes of the character whose first byte is `lead` (1 to 4). A byte that cannot start a character
// counts as 1, so a walk over broken text still moves forward.
std::size_t utf8_char_length(unsigned char lead);

// True when `text` is well-formed UTF-8: no stray continuation bytes, no overlong forms, no surrogates,
// nothing above U+10FFFF, no character cut off at the end.
bool is_valid_utf8(std::string_view text);

// The number of characters in `text` (bytes that are not continuation bytes).
std::size_t utf8_char_count(std::string_view text);

}  // namespace tessik
