// The terrain shape shared by the levels, and the table of level builders.
#include <algorithm>
#include <cmath>

#include "tools/levelgen/levels.h"

namespace levelgen {

namespace {

// Hermite smoothstep: 0 at or below e0, 1 at or above e1, with an S-curve between. For example,
// smooth(2, 14, 8) gives t = 0.5 and returns 0.5.
float smooth(float e0, float e1, float v) {
  float t = (v - e0) / (e1 - e0);
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return t * t * (3 - 2 * t);
}

// Horizontal distance from (x, z) to the segment a-b.
float segment_distance(V3 a, V3 b, float x, float z) {
  const float dx = b.x - a.x, dz = b.z - a.z;
  const float len2 = dx * dx + dz * dz;
  // When a == b, len2 is 0 and t stays 0, so the distance is to the point a.
  float t = len2 > 0 ? ((x - a.x) * dx + (z - a.z) * dz) / len2 : 0.0f;
  t = t < 0 ? 0 : t > 1 ? 1 : t;
  return std::hypot(a.x + t * dx - x, a.z + t * dz - z);
}

}  // namespace

float Terrain::operator()(float x, float z) const {
  // Distance to the nearest wall. With open_west, the west term is 1e9 so it never wins. Outside
  // the bounds the distance is negative, which gives the full rise.
  const float edge = std::min(std::min(open_west ? 1e9f : x - x0, x1 - x), std::min(z - z0, z1 - z));
  // Full edge_rise within 2 units of a wall, falling to 0 at edge_width. With the defaults, at
  // edge 8 the smooth value is 0.5, so the rise is 1.5.
  const float rise = edge_rise * (1.0f - smooth(2.0f, edge_width, edge));
  const float roll =
      bumps * (std::sin(0.21f * x + 1.3f) * std::sin(0.17f * z + 0.4f) + 0.5f * std::sin(0.31f * x + 0.13f * z));
  float mask = 1.0f;
  // The lowest mask wins: 0 within a flat's radius and 1 beyond radius + blend. With radius 4 and
  // blend 10, a distance of 9 gives 0.5. With no flats the mask stays 1.
  for (const Flat& f : flats)
    mask = std::min(mask, smooth(f.radius, f.radius + blend, segment_distance(f.a, f.b, x, z)));
  // Overlapping basins take the deepest, so a channel of several segments keeps one depth.
  float dip = 0.0f;
  for (const Basin& b : basins)
    dip = std::max(dip, b.depth * (1.0f - smooth(b.radius * 0.35f, b.radius, segment_distance(b.a, b.b, x, z))));
  // The mask flattens only the hills and bumps, so a basin still sinks inside a flat zone.
  return mask * (rise + roll) - dip;
}

float Terrain::clearance(float x, float z) const {
  float c = 1e9f;
  // Stays 1e9 when there are no flats.
  for (const Flat& f : flats) c = std::min(c, segment_distance(f.a, f.b, x, z) - f.radius);
  return c;
}

float Terrain::water_clearance(float x, float z) const {
  float c = 1e9f;
  for (const Basin& b : basins) c = std::min(c, segment_distance(b.a, b.b, x, z) - b.radius);
  return c;
}

std::function<std::vector<uint8_t>()> level_builder(std::string_view id) {
  static const std::pair<std::string_view, std::vector<uint8_t> (*)()> builders[] = {
      {"ulvena", build_ulvena},
      {"leaf_kingdom", build_leaf_kingdom},
      {"twilight_kingdom", build_twilight_kingdom},
      {"sweet_kingdom", build_sweet_kingdom},
      {"shiver_kingdom", build_shiver_kingdom},
      {"sand_kingdom", build_sand_kingdom},
      {"heat_kingdom", build_heat_kingdom},
      {"aqua_kingdom", build_aqua_kingdom},
  };
  for (const auto& [name, build] : builders)
    if (name == id) return build;
  // An empty function, which the caller checks before building.
  return nullptr;
}

}  // namespace levelgen
