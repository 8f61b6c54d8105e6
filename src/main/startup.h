// What start-up reads from the command line and the environment.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace ulvena {

// ULVENA_CHARACTER: an optional single '+' then one or more ASCII digits, below 2^64; anything else (or unset) is 0.
uint64_t parse_character_slot(std::optional<std::string_view> value);

// The automatic screenshot run is on when ULVENA_AUTOSHOT is set to valid UTF-8 text, the empty text included.
bool parse_autoshot(std::optional<std::string_view> value);

// 3 ("Nude") when any argument after the program name is exactly "--nude", else 0 ("Dressed").
uint8_t parse_outfit_switch(std::span<const char* const> args);

// The variable's text when it is set and valid UTF-8.
std::optional<std::string_view> env_text(const char* name);

}  // namespace ulvena
