// The start-up settings: everything the game reads from the command line and the environment, read once.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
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

inline constexpr const char* kDefaultLevel = "ulvena";

struct StartupSettings {
  uint64_t character_slot = 0;              // ULVENA_CHARACTER as read (the set-up reduces it modulo 4)
  bool autoshot = false;                    // ULVENA_AUTOSHOT
  uint8_t outfit_mode = 0;                  // "--nude"
  bool mode_trace = false;                  // ULVENA_MODE_TRACE: a line at every change of mode, menu or outfit
  std::string start_level = kDefaultLevel;  // ULVENA_LEVEL, the level the set-up loads
  // ULVENA_ARRIVE: the level id the player comes from; the set-up then places the player where the door back to
  // it puts an arriving player (for looking at every arrival without walking there). Empty: the spawn point.
  std::string arrive_from;
};

// Whether ULVENA_MODE_TRACE is set (the mode trace and the start-up trace).
bool mode_trace_requested();

// Reads every setting from the command line (`args` with the program's name first) and the environment.
StartupSettings read_startup_settings(std::span<const char* const> args);

}  // namespace ulvena
