// Parsing of the command-line switch and the environment variables read at start-up.
#include "src/main/settings.h"

#include <cstdlib>
#include <cstring>

#include "tessik/tessik.h"

namespace ulvena {

std::optional<std::string_view> env_text(const char* name) {
  // The returned view points into the environment's own storage, and any text that is not valid
  // UTF-8 counts as unset.
  const char* value = std::getenv(name);
  if (!value) return std::nullopt;
  std::string_view text{value};
  if (!tessik::is_valid_utf8(text)) return std::nullopt;
  return text;
}

uint64_t parse_character_slot(std::optional<std::string_view> value) {
  if (!value) return 0;
  std::string_view text = *value;
  // Only one leading '+' is removed: "+" alone becomes empty and gives 0, and "++5" fails on the
  // second '+' and gives 0.
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return 0;
  uint64_t result = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return 0;
    uint64_t digit = static_cast<uint64_t>(c - '0');
    // The test holds exactly when result * 10 + digit fits in 64 bits, so "18446744073709551615"
    // is accepted and "18446744073709551616" gives 0.
    if (result > (UINT64_MAX - digit) / 10) return 0;  // 2^64 or more
    result = result * 10 + digit;
  }
  return result;
}

bool parse_autoshot(std::optional<std::string_view> value) { return value.has_value(); }

uint8_t parse_outfit_switch(std::span<const char* const> args) {
  // Starting at 1 skips the program name, and null entries are skipped.
  for (size_t i = 1; i < args.size(); ++i)
    if (args[i] && std::strcmp(args[i], "--nude") == 0) return 3;
  return 0;
}

bool mode_trace_requested() { return env_text("ULVENA_MODE_TRACE").has_value(); }

StartupSettings read_startup_settings(std::span<const char* const> args) {
  StartupSettings settings;
  settings.character_slot = parse_character_slot(env_text("ULVENA_CHARACTER"));
  settings.autoshot = parse_autoshot(env_text("ULVENA_AUTOSHOT"));
  settings.outfit_mode = parse_outfit_switch(args);
  settings.mode_trace = mode_trace_requested();
  // An unset or non-UTF-8 ULVENA_LEVEL leaves the default level, and a missing ULVENA_ARRIVE
  // leaves arrive_from empty.
  if (auto level = env_text("ULVENA_LEVEL")) settings.start_level = std::string(*level);
  if (auto from = env_text("ULVENA_ARRIVE")) settings.arrive_from = std::string(*from);
  return settings;
}

}  // namespace ulvena
