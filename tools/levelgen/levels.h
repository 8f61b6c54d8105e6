// The eight levels of the game and the terrain shape they share.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/levelgen/geometry.h"

namespace levelgen {

// Ground height: hills rising towards the walls and rolling bumps in the open, held flat at 0 around the
// places where things stand (paths, plazas, doors, camps), with ponds sunk into it.
struct Terrain {
  struct Flat {
    V3 a, b;       // a capsule from a to b (a circle when a == b)
    float radius;  // fully flat within this distance
  };
  struct Basin {
    V3 a, b;       // a channel from a to b (a round pond when a == b)
    float radius;  // the banks reach this far from the line
    float depth;
  };
  Terrain(float x0_, float z0_, float x1_, float z1_) : x0(x0_), z0(z0_), x1(x1_), z1(z1_) {}
  float x0, z0, x1, z1;
  float edge_rise = 3.0f;    // hill height at the walls
  float edge_width = 14.0f;  // distance over which the hills rise
  float bumps = 0.5f;        // amplitude of the rolling bumps
  float blend = 10.0f;       // distance over which flat zones meet the hills
  bool open_west = false;    // no hills along the west edge: the land runs down to the sea there
  std::vector<Flat> flats;
  std::vector<Basin> basins;

  float operator()(float x, float z) const;
  void flat(V3 a, V3 b, float radius) { flats.push_back({a, b, radius}); }
  void flat(V3 c, float radius) { flats.push_back({c, c, radius}); }
  void basin(V3 a, V3 b, float radius, float depth) { basins.push_back({a, b, radius, depth}); }
  // How far (x, z) lies outside every flat zone (negative inside one), and outside every basin's banks.
  float clearance(float x, float z) const;
  float water_clearance(float x, float z) const;
};

std::vector<uint8_t> build_ulvena();
std::vector<uint8_t> build_leaf_kingdom();
std::vector<uint8_t> build_twilight_kingdom();
std::vector<uint8_t> build_sweet_kingdom();
std::vector<uint8_t> build_shiver_kingdom();
std::vector<uint8_t> build_sand_kingdom();
std::vector<uint8_t> build_heat_kingdom();
std::vector<uint8_t> build_aqua_kingdom();

// Every level id with its builder, hub first.
// The generator of one level of kLevelIds (level_ids.h); empty for any other id.
std::function<std::vector<uint8_t>()> level_builder(std::string_view id);

}  // namespace levelgen
