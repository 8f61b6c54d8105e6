// Procedural material textures: tileable noise, bricks, cells, planks, leaves, stripes, ripples.
#include "tools/levelgen/textures.h"

#include <stb_image_write.h>

#include <algorithm>
#include <array>
#include <cmath>

namespace levelgen {
namespace {

// Tileable value noise: a lattice of `period` x `period` random values, smoothly interpolated.
struct Noise {
  int period;
  std::vector<float> lattice;
  Noise(int p, Rng& rng) : period(p), lattice(size_t(p) * p) {
    for (float& v : lattice) v = rng.uniform();
  }
  float at(int x, int y) const {
    return lattice[size_t(((y % period) + period) % period) * period + ((x % period) + period) % period];
  }
  // u, v in [0, 1): one texture repeat.
  float sample(float u, float v) const {
    const float x = u * period, y = v * period;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
  }
};

struct Fbm {
  std::vector<Noise> octaves;
  Fbm(Rng& rng, int base, int count) {
    for (int i = 0; i < count; ++i) octaves.emplace_back(base << i, rng);
  }
  float sample(float u, float v) const {
    float sum = 0, amp = 0.5f, norm = 0;
    for (const Noise& n : octaves) {
      sum += n.sample(u, v) * amp;
      norm += amp;
      amp *= 0.5f;
    }
    return sum / norm;
  }
};

uint8_t to_byte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

void put(Image& img, int x, int y, float r, float g, float b, float a = 1.0f) {
  uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
  p[0] = to_byte(r), p[1] = to_byte(g), p[2] = to_byte(b), p[3] = to_byte(a);
}

// Distance to the nearest and second-nearest of `points` (wrapping around the unit square).
std::pair<float, float> cell_distances(float u, float v, const std::vector<std::array<float, 2>>& points) {
  float d1 = 9, d2 = 9;
  for (const auto& p : points) {
    float dx = std::fabs(u - p[0]), dy = std::fabs(v - p[1]);
    dx = std::min(dx, 1 - dx), dy = std::min(dy, 1 - dy);
    const float d = std::sqrt(dx * dx + dy * dy);
    if (d < d1)
      d2 = d1, d1 = d;
    else if (d < d2)
      d2 = d;
  }
  return {d1, d2};
}

}  // namespace

Image make_texture(TextureKind kind, int size, uint64_t seed) {
  Rng rng(seed);
  Image img{size, size, std::vector<uint8_t>(size_t(size) * size * 4)};
  Fbm fbm(rng, 4, 4);
  std::vector<std::array<float, 2>> points(kind == TextureKind::Cobble ? 18 : 10);
  for (auto& p : points) p = {rng.uniform(), rng.uniform()};
  std::vector<float> plank_tone(16);
  for (float& t : plank_tone) t = rng.range(0.78f, 1.0f);

  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
      const float n = fbm.sample(u, v);
      switch (kind) {
        case TextureKind::Ground: {
          const float speck = fbm.octaves.back().sample(u * 2 - std::floor(u * 2), v * 2 - std::floor(v * 2));
          const float t = 0.74f + 0.22f * n + (speck > 0.8f ? 0.06f : 0.0f);
          put(img, x, y, t * 0.98f, t, t * 0.95f);
          break;
        }
        case TextureKind::Stone: {
          // Running-bond bricks: 4 rows, 2 bricks a row, every other row shifted by half a brick.
          const int row = int(v * 4);
          const float shifted = u + (row % 2 ? 0.25f : 0.0f);
          const float bu = (shifted - std::floor(shifted)) * 2, bv = v * 4 - row;
          const float edge = std::min({bu - std::floor(bu), 1 - (bu - std::floor(bu)), bv, 1 - bv});
          const int brick = row * 2 + int(bu);
          const float tone = 0.78f + 0.16f * float((brick * 2654435761u >> 7) % 100) / 100.0f;
          const float t = edge < 0.06f ? 0.52f + 0.1f * n : tone * (0.88f + 0.16f * n);
          put(img, x, y, t, t * 0.98f, t * 0.95f);
          break;
        }
        case TextureKind::Cobble: {
          auto [d1, d2] = cell_distances(u, v, points);
          const float border = d2 - d1;
          const float t = border < 0.025f ? 0.5f : 0.8f + 0.15f * n - 0.3f * d1;
          put(img, x, y, t, t * 0.97f, t * 0.93f);
          break;
        }
        case TextureKind::Wood: {
          const int plank = int(u * 4);
          const float pu = u * 4 - plank;
          const float grain = 0.5f + 0.5f * std::sin(v * 40.0f + n * 12.0f + plank * 1.7f);
          float t = plank_tone[plank] * (0.82f + 0.12f * grain);
          if (pu < 0.05f || pu > 0.95f) t *= 0.55f;
          put(img, x, y, t, t * 0.9f, t * 0.78f);
          break;
        }
        case TextureKind::Bark: {
          const float streak = 0.5f + 0.5f * std::sin(u * 6.2831853f * 6 + n * 8.0f);
          const float t = 0.62f + 0.3f * streak * (0.7f + 0.3f * n);
          put(img, x, y, t, t * 0.92f, t * 0.85f);
          break;
        }
        case TextureKind::Leaves: {
          // Leaf blobs on a transparent background, denser near the bottom of the card.
          float alpha = 0, shade = 0;
          for (size_t k = 0; k < points.size(); ++k) {
            const auto& p = points[k];
            const float dx = (u - p[0]) * 3.2f, dy = (v - (0.25f + 0.75f * p[1])) * 2.2f;
            const float d = dx * dx + dy * dy;
            if (d < 0.09f) alpha = 1, shade = std::max(shade, 1 - d * 6);
          }
          if (v > 0.82f && std::fabs(std::sin(u * 40.0f + n * 5.0f)) > 0.55f) alpha = 1, shade = 0.6f;
          const float t = 0.55f + 0.4f * shade + 0.1f * n;
          put(img, x, y, t * 0.9f, t, t * 0.85f, alpha);
          break;
        }
        case TextureKind::Stripes: {
          const float s = u + v;
          const bool red = (s * 4 - std::floor(s * 4)) < 0.5f;
          const float t = 0.92f + 0.08f * n;
          if (red)
            put(img, x, y, 0.95f * t, 0.25f * t, 0.35f * t);
          else
            put(img, x, y, t, t, t);
          break;
        }
        case TextureKind::Water: {
          const float ripple = std::fabs(std::sin((n * 3.0f + u * 2.0f) * 6.2831853f));
          const float t = 0.75f + 0.2f * n + (ripple > 0.92f ? 0.15f : 0.0f);
          put(img, x, y, t * 0.85f, t * 0.95f, t);
          break;
        }
        case TextureKind::Crystal: {
          auto [d1, d2] = cell_distances(u, v, points);
          const float t = 0.7f + 0.3f * (d2 - d1) * 4.0f + 0.1f * n;
          put(img, x, y, t * 0.9f, t * 0.95f, t);
          break;
        }
        case TextureKind::Cracks: {
          // Dark crust with glowing veins along the cell borders.
          auto [d1, d2] = cell_distances(u, v, points);
          const float vein = std::clamp(1.0f - (d2 - d1) * 18.0f, 0.0f, 1.0f);
          const float crust = 0.18f + 0.12f * n;
          put(img, x, y, crust + vein * 0.95f, crust + vein * 0.45f, crust * 0.9f + vein * 0.1f);
          break;
        }
        case TextureKind::Fabric: {
          const bool weave = ((x / 2) + (y / 2)) % 2 == 0;
          const float t = (weave ? 0.9f : 0.8f) + 0.1f * n;
          put(img, x, y, t, t, t);
          break;
        }
      }
    }
  }
  return img;
}

namespace {
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}
}  // namespace

std::vector<uint8_t> encode_png(const Image& image) {
  std::vector<uint8_t> out;
  stbi_write_png_to_func(append_bytes, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
  return out;
}

std::vector<uint8_t> encode_jpeg(const Image& image, int quality) {
  std::vector<uint8_t> out;
  stbi_write_jpg_to_func(append_bytes, &out, image.width, image.height, 4, image.rgba.data(), quality);
  return out;
}

}  // namespace levelgen
