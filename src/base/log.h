// One line on standard error: every message of the game goes through here.
#pragma once
#include <string_view>

namespace ulvena {
void log_line(std::string_view text);
}
