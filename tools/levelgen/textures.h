// Procedural material textures of the generated levels, encoded as PNG or JPEG.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace levelgen {

// Deterministic pseudo-random numbers: the same seed gives the same level on every machine.
struct Rng {
  uint64_t state;
  explicit Rng(uint64_t seed) : state(seed * 0x9E3779B97F4A7C15ull + 0x632BE59BD9B4E019ull) {}
  uint64_t next() {
    uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  float uniform() { return float(next() >> 40) / float(1ull << 24); }  // [0, 1)
  float range(float lo, float hi) { return lo + (hi - lo) * uniform(); }
};

struct Image {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;
};

enum class TextureKind { Ground, Stone, Cobble, Wood, Leaves, Stripes, Water, Bark, Crystal, Cracks, Fabric };

// A light, mostly neutral detail texture: the material's base colour gives the hue.
Image make_texture(TextureKind kind, int size, uint64_t seed);

// Full-colour surfaces of one kingdom's ground, paths and special places, drawn around a main tone (a linear
// colour, usually the level's palette entry): the material over one of them is white.
enum class Surface {
  Grass,        // meadow grass with dry patches and clover
  Flagstones,   // warm cobbles and flagstones in mortar
  ForestFloor,  // moss and fallen leaves
  MossyPath,    // trodden earth with pebbles and moss
  DuskMoss,     // dark moss with pale glowing spores
  DuskStone,    // dusky flagstones with moss in the joints
  Icing,        // swirled frosting with sprinkles
  CandyTiles,   // pastel sugar tiles in white icing
  Snow,         // drifted snow with blue hollows and glitter
  IceSlabs,     // clear ice slabs with white cracks and frosted joints
  SandRipples,  // wind ripples in sand
  PackedEarth,  // hard-packed earth with cracks and pebbles
  Basalt,       // dark basalt columns with warm joints
  Ash,          // warm ash with cinders and glowing embers
  Lava,         // bright molten rock under drifting crust plates with glowing cracks
  WetSand,      // damp beach sand with shells
  Planks,       // a boardwalk: weathered planks across the way, nailed
  Water,        // rippled water with light caustics
  SignBoard,    // a painted board of three planks with a dark frame, for lettering
};

// One repeat of a surface, width x height pixels (tileable in both directions except the sign board).
Image make_surface(Surface kind, int width, int height, uint64_t seed, const std::array<double, 4>& tone);

std::vector<uint8_t> encode_png(const Image& image);
std::vector<uint8_t> encode_jpeg(const Image& image, int quality);

}  // namespace levelgen
