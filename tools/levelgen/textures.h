// Procedural material textures of the generated levels, encoded as PNG or JPEG.
#pragma once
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

std::vector<uint8_t> encode_png(const Image& image);
std::vector<uint8_t> encode_jpeg(const Image& image, int quality);

}  // namespace levelgen
