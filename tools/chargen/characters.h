// The four player characters, each built as a GLB of its own.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace chargen {

// (file stem, builder) for "Uvel", "Wyrle", "Zoha" and "Moir", in slot order.
const std::vector<std::pair<std::string, std::function<std::vector<uint8_t>()>>>& character_builders();

}  // namespace chargen
