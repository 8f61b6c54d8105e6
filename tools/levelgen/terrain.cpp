// The terrain shape shared by the levels, and the table of level builders.
#include <algorithm>
#include <cmath>

#include "tools/levelgen/levels.h"

namespace levelgen {

float Terrain::operator()(float x, float z) const {
  auto smooth = [](float e0, float e1, float v) {
    float t = (v - e0) / (e1 - e0);
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    return t * t * (3 - 2 * t);
  };
  const float edge = std::min(std::min(x - x0, x1 - x), std::min(z - z0, z1 - z));
  const float rise = edge_rise * (1.0f - smooth(2.0f, edge_width, edge));
  const float roll = bumps * (std::sin(0.21f * x + 1.3f) * std::sin(0.17f * z + 0.4f) + 0.5f * std::sin(0.31f * x + 0.13f * z));
  float mask = 1.0f;
  for (const Flat& f : flats) {
    // Distance from (x, z) to the segment a-b.
    const float dx = f.b.x - f.a.x, dz = f.b.z - f.a.z;
    const float len2 = dx * dx + dz * dz;
    float t = len2 > 0 ? ((x - f.a.x) * dx + (z - f.a.z) * dz) / len2 : 0.0f;
    t = t < 0 ? 0 : t > 1 ? 1 : t;
    const float px = f.a.x + t * dx - x, pz = f.a.z + t * dz - z;
    mask = std::min(mask, smooth(f.radius, f.radius + blend, std::sqrt(px * px + pz * pz)));
  }
  float h = mask * (rise + roll);
  for (const Basin& b : basins) {
    const float d = std::sqrt((x - b.centre.x) * (x - b.centre.x) + (z - b.centre.z) * (z - b.centre.z));
    h -= b.depth * (1.0f - smooth(b.radius * 0.35f, b.radius, d));
  }
  return h;
}

const std::vector<std::pair<std::string, std::function<std::vector<uint8_t>()>>>& level_builders() {
  static const std::vector<std::pair<std::string, std::function<std::vector<uint8_t>()>>> builders = {
      {"ulvena", build_ulvena},
      {"leaf_kingdom", build_leaf_kingdom},
      {"twilight_kingdom", build_twilight_kingdom},
      {"sweet_kingdom", build_sweet_kingdom},
      {"shiver_kingdom", build_shiver_kingdom},
      {"sand_kingdom", build_sand_kingdom},
      {"heat_kingdom", build_heat_kingdom},
      {"aqua_kingdom", build_aqua_kingdom},
  };
  return builders;
}

}  // namespace levelgen
