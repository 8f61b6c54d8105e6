// Writes a finished figure with its clips as a binary glTF (GLB).
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "tools/chargen/clips.h"
#include "tools/chargen/figure.h"

namespace chargen {

std::vector<uint8_t> write_glb(const std::string& name, const Figure& fig, const std::vector<Clip>& clips);

}  // namespace chargen
