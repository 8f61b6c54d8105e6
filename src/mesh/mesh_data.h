// A drawable and a material image on the CPU, as the level and character readers build them and the renderer
// uploads them.
#pragma once
#include <cstdint>
#include <optional>
#include <vector>

#include "src/mesh/vertex.h"

namespace ulvena {

// Which clothing class a character mesh belongs to; the outfit setting hides classes. Every mesh that is not
// part of a character model is AlwaysDrawn.
enum class OutfitCategory : uint8_t {
  OuterClothes = 0,
  Shoes = 1,
  Underwear = 2,  // underwear, swimwear, body tights
  LegwearGloves = 3,
  Accessories = 4,
  AlwaysDrawn = 5,  // hair, body, anything unmatched
};

// One drawable in the GPU's vertex format.
struct MeshData {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;  // 32-bit triangle list
  std::optional<uint32_t> image;  // position in the model's images; none, or past the end: the default white texture
  float opacity = 1.0f;           // below 1: drawn translucent with this blend constant
  OutfitCategory outfit_category = OutfitCategory::AlwaysDrawn;
};

// A material image decoded to RGBA8; empty pixels when it could not be (it becomes the white fallback texture).
struct ImageData {
  std::vector<uint8_t> pixels;  // width x height x 4 bytes, row 0 first
  uint32_t width = 0;
  uint32_t height = 0;
};

}  // namespace ulvena
