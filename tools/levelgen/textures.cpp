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
  // Must be a power of two, because at() wraps by masking.
  int period;
  std::vector<float> lattice;
  Noise(int p, Rng& rng) : period(p), lattice(size_t(p) * p) {
    // Draws period² values from rng, so every later draw by the caller depends on the lattices
    // built before it.
    for (float& v : lattice) v = rng.uniform();
  }
  // Every period is a power of two, so wrapping is a mask (the same as a positive modulo, and much cheaper).
  float at(int x, int y) const { return lattice[size_t(y & (period - 1)) * period + (x & (period - 1))]; }
  // u, v in [0, 1): one texture repeat.
  float sample(float u, float v) const {
    // For example, with u = 0.3 and period 4: x = 1.2, x0 = 1, fx = 0.2, and the eased weight sx =
    // 0.04 × 2.6 = 0.104.
    const float x = u * period, y = v * period;
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - x0, fy = y - y0;
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    // At the right edge x0 + 1 equals period, and at() wraps it to 0, so the last cell blends into
    // the first and the repeat has no seam.
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
  }
};

struct Fbm {
  std::vector<Noise> octaves;
  Fbm(Rng& rng, int base, int count) {  // base: a power of two
    // Each octave doubles the period. With base 4 and count 4 the periods are 4, 8, 16 and 32, so
    // every octave wraps on the same unit square.
    for (int i = 0; i < count; ++i) octaves.emplace_back(base << i, rng);
  }
  float sample(float u, float v) const {
    float sum = 0, amp = 0.5f, norm = 0;
    for (const Noise& n : octaves) {
      sum += n.sample(u, v) * amp;
      norm += amp;
      amp *= 0.5f;
    }
    // The amplitudes are 0.5, 0.25, … and dividing by their sum (0.9375 for four octaves) makes a
    // weighted average, so the result stays within the lattice values' range.
    return sum / norm;
  }
};

// Clamps, then rounds to nearest: 0.5 gives 128.
uint8_t to_byte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

void put(Image& img, int x, int y, float r, float g, float b, float a = 1.0f) {
  // No bounds check, so x and y must lie inside the image.
  uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
  p[0] = to_byte(r), p[1] = to_byte(g), p[2] = to_byte(b), p[3] = to_byte(a);
}

// Distance to the nearest and second-nearest of `points` (wrapping around the unit square).
std::pair<float, float> cell_distances(float u, float v, const std::vector<std::array<float, 2>>& points) {
  // 9 exceeds any wrapped distance on the unit square (at most about 0.71), so the first points
  // always replace it.
  float d1 = 9, d2 = 9;
  for (const auto& p : points) {
    float dx = std::fabs(u - p[0]), dy = std::fabs(v - p[1]);
    // Distances wrap across the edges: with u = 0.95 and a point at 0.05, dx becomes 0.1 instead
    // of 0.9.
    dx = std::min(dx, 1 - dx), dy = std::min(dy, 1 - dy);
    const float d = std::sqrt(dx * dx + dy * dy);
    // A new nearest pushes the old nearest into second place, keeping d1 <= d2.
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
  // The point count depends on the kind (18 for Cobble), so for the same seed the plank tones
  // drawn next differ between Cobble and the other kinds.
  std::vector<std::array<float, 2>> points(kind == TextureKind::Cobble ? 18 : 10);
  for (auto& p : points) p = {rng.uniform(), rng.uniform()};
  std::vector<float> plank_tone(16);
  for (float& t : plank_tone) t = rng.range(0.78f, 1.0f);

  for (int y = 0; y < size; ++y) {
    for (int x = 0; x < size; ++x) {
      // Pixel centres: with size 256, x = 0 gives u ≈ 0.002.
      const float u = (x + 0.5f) / size, v = (y + 0.5f) / size;
      const float n = fbm.sample(u, v);
      switch (kind) {
        case TextureKind::Ground: {
          // The finest octave is sampled at twice the frequency. Taking the fractional part keeps
          // it inside one repeat, so the speckle still tiles.
          const float speck = fbm.octaves.back().sample(u * 2 - std::floor(u * 2), v * 2 - std::floor(v * 2));
          const float t = 0.74f + 0.22f * n + (speck > 0.8f ? 0.06f : 0.0f);
          put(img, x, y, t * 0.98f, t, t * 0.95f);
          break;
        }
        case TextureKind::Stone: {
          // Running-bond bricks: 4 rows, 2 bricks a row, every other row shifted by half a brick.
          const int row = int(v * 4);
          // Each brick spans 0.5 of u, so shifting odd rows by 0.25 offsets them by half a brick.
          const float shifted = u + (row % 2 ? 0.25f : 0.0f);
          const float bu = (shifted - std::floor(shifted)) * 2, bv = v * 4 - row;
          // Distance from the pixel to its brick's nearest side, across in brick widths and down
          // in row heights. Below 0.06 the pixel is mortar.
          const float edge = std::min({bu - std::floor(bu), 1 - (bu - std::floor(bu)), bv, 1 - bv});
          // Numbers the eight bricks 0..7, so each brick gets one tone from the integer hash on
          // the next line, between 0.78 and about 0.94.
          const int brick = row * 2 + int(bu);
          const float tone = 0.78f + 0.16f * float((brick * 2654435761u >> 7) % 100) / 100.0f;
          const float t = edge < 0.06f ? 0.52f + 0.1f * n : tone * (0.88f + 0.16f * n);
          put(img, x, y, t, t * 0.98f, t * 0.95f);
          break;
        }
        case TextureKind::Cobble: {
          auto [d1, d2] = cell_distances(u, v, points);
          const float border = d2 - d1;
          // d2 - d1 is near zero where two points are equally close, which is the border between
          // cells and is drawn as mortar. Inside a cell the stone darkens away from its point by
          // 0.3 × d1.
          const float t = border < 0.025f ? 0.5f : 0.8f + 0.15f * n - 0.3f * d1;
          put(img, x, y, t, t * 0.97f, t * 0.93f);
          break;
        }
        case TextureKind::Wood: {
          // Four planks across u, so plank is 0..3 for u < 1.
          const int plank = int(u * 4);
          const float pu = u * 4 - plank;
          const float grain = 0.5f + 0.5f * std::sin(v * 40.0f + n * 12.0f + plank * 1.7f);
          float t = plank_tone[plank] * (0.82f + 0.12f * grain);
          // The outer 5% on each side of a plank is darkened to mark the seam.
          if (pu < 0.05f || pu > 0.95f) t *= 0.55f;
          put(img, x, y, t, t * 0.9f, t * 0.78f);
          break;
        }
        case TextureKind::Bark: {
          // Six whole waves across u keep the left and right edges matching, and the noise bends
          // the streaks.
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
            // Blob centres sit between v = 0.25 and 1, leaving the top of the card sparse. Scaling
            // dx by more than dy makes each blob taller than it is wide.
            const float dx = (u - p[0]) * 3.2f, dy = (v - (0.25f + 0.75f * p[1])) * 2.2f;
            const float d = dx * dx + dy * dy;
            // Inside a blob the shade falls from 1 at its centre to 0.46 at its rim (d = 0.09).
            if (d < 0.09f) alpha = 1, shade = std::max(shade, 1 - d * 6);
          }
          // In the bottom 18% of the card, thin tufts appear wherever the bent sine across u is
          // large.
          if (v > 0.82f && std::fabs(std::sin(u * 40.0f + n * 5.0f)) > 0.55f) alpha = 1, shade = 0.6f;
          const float t = 0.55f + 0.4f * shade + 0.1f * n;
          put(img, x, y, t * 0.9f, t, t * 0.85f, alpha);
          break;
        }
        case TextureKind::Stripes: {
          const float s = u + v;
          // Diagonal bands along u + v. With four bands per unit, each half red and half white,
          // the pattern repeats across both edges.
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
          // A highlight appears only near the sine's crests, where |sin| > 0.92.
          const float t = 0.75f + 0.2f * n + (ripple > 0.92f ? 0.15f : 0.0f);
          put(img, x, y, t * 0.85f, t * 0.95f, t);
          break;
        }
        case TextureKind::Crystal: {
          auto [d1, d2] = cell_distances(u, v, points);
          // d2 - d1 grows towards a point, so each facet brightens towards its centre.
          const float t = 0.7f + 0.3f * (d2 - d1) * 4.0f + 0.1f * n;
          put(img, x, y, t * 0.9f, t * 0.95f, t);
          break;
        }
        case TextureKind::Cracks: {
          // Dark crust with glowing veins along the cell borders.
          auto [d1, d2] = cell_distances(u, v, points);
          // A vein is 1 on a cell border and fades to 0 once d2 - d1 reaches 1/18 ≈ 0.056.
          const float vein = std::clamp(1.0f - (d2 - d1) * 18.0f, 0.0f, 1.0f);
          const float crust = 0.18f + 0.12f * n;
          put(img, x, y, crust + vein * 0.95f, crust + vein * 0.45f, crust * 0.9f + vein * 0.1f);
          break;
        }
        case TextureKind::Fabric: {
          // A 2 × 2-pixel checker counted in pixels, so the weave stays the same size whatever the
          // texture size.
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

// Colours of the full-colour surfaces are worked out in linear light and encoded to sRGB bytes at the end.
struct Rgb {
  float r = 0, g = 0, b = 0;
};
Rgb operator*(Rgb a, float k) { return {a.r * k, a.g * k, a.b * k}; }
Rgb operator*(Rgb a, Rgb b) { return {a.r * b.r, a.g * b.g, a.b * b.b}; }
Rgb operator+(Rgb a, Rgb b) { return {a.r + b.r, a.g + b.g, a.b + b.b}; }
// Linear blend: t = 0 gives a and t = 1 gives b. t is not clamped.
Rgb mix(Rgb a, Rgb b, float t) { return a * (1 - t) + b * t; }

float smoothstep(float e0, float e1, float x) {
  // When e0 > e1 the ramp falls instead of rising: smoothstep(0.12, 0.02, 0.07) gives t = 0.5 and
  // returns 0.5, and below 0.02 it returns 1.
  const float t = std::clamp((x - e0) / (e1 - e0), 0.0f, 1.0f);
  return t * t * (3 - 2 * t);
}

// A fixed integer hash: per-pixel grain and per-cell choices that do not depend on the order of drawing.
float hash01(uint32_t x, uint32_t y, uint32_t salt) {
  uint32_t h = x * 0x8DA6B343u ^ y * 0xD8163841u ^ salt * 0xCB1AB31Fu;
  h ^= h >> 15, h *= 0x2C1B3C6Du, h ^= h >> 12, h *= 0x297A2D39u, h ^= h >> 15;
  // The top 24 bits scaled into [0, 1). The same (x, y, salt) always gives the same value.
  return float(h >> 8) / float(1u << 24);
}

// A picture in linear light; stamps wrap around its edges so that tileable surfaces stay tileable.
struct Paint {
  int w, h;
  std::vector<Rgb> px;
  Paint(int width, int height) : w(width), h(height), px(size_t(width) * height) {}
  // Coordinates wrap both ways: x = -1 maps to w - 1, and x = w maps to 0.
  Rgb& at(int x, int y) { return px[size_t(((y % h) + h) % h) * w + ((x % w) + w) % w]; }
  // An ellipse of radii rx, ry (pixels) turned by `angle`, blended over with `opacity` and a soft rim.
  void stamp(float cx, float cy, float rx, float ry, float angle, Rgb c, float opacity = 1.0f, bool wrap = true) {
    // Covers the larger radius plus one pixel for the soft rim.
    const float reach = std::max(rx, ry) + 1;
    const float ca = std::cos(angle), sa = std::sin(angle);
    for (int y = int(std::floor(cy - reach)); y <= int(std::ceil(cy + reach)); ++y)
      for (int x = int(std::floor(cx - reach)); x <= int(std::ceil(cx + reach)); ++x) {
        if (!wrap && (x < 0 || y < 0 || x >= w || y >= h)) continue;
        const float dx = x + 0.5f - cx, dy = y + 0.5f - cy;
        // Rotates the pixel's offset into the ellipse's own axes and divides by the radii, so d =
        // 1 lies on the outline.
        const float a = (dx * ca + dy * sa) / rx, b = (-dx * sa + dy * ca) / ry;
        const float d = std::sqrt(a * a + b * b);
        // Full cover well inside the outline, ramping to 0 at the outline over about one pixel of
        // the shorter radius. With rx = ry = 4, d = 0.9 gives (0.1 × 4) = 0.4 cover before
        // opacity.
        const float cover = std::clamp((1.0f - d) * std::min(rx, ry), 0.0f, 1.0f) * opacity;
        // Each stamp blends over what is already there, so later stamps lie on top of earlier
        // ones.
        if (cover > 0) at(x, y) = mix(at(x, y), c, cover);
      }
  }
};

Image encode_linear(const Paint& p) {
  static const std::array<uint8_t, 4096> srgb = [] {
    std::array<uint8_t, 4096> t{};
    // A 4096-entry table of a plain 1/2.2 power curve, built once and shared by every call.
    for (int i = 0; i < 4096; ++i) t[i] = to_byte(std::pow(i / 4095.0f, 1.0f / 2.2f));
    return t;
  }();
  // Clamps and picks the nearest entry: 0.5 maps to index 2048, which gives about 0.73 and the
  // byte 186.
  auto enc = [&](float v) { return srgb[size_t(std::clamp(v, 0.0f, 1.0f) * 4095.0f + 0.5f)]; };
  Image img{p.w, p.h, std::vector<uint8_t>(size_t(p.w) * p.h * 4)};
  for (size_t i = 0; i < p.px.size(); ++i) {
    uint8_t* q = &img.rgba[i * 4];
    // Alpha is always 255, so every surface is opaque.
    q[0] = enc(p.px[i].r), q[1] = enc(p.px[i].g), q[2] = enc(p.px[i].b), q[3] = 255;
  }
  return img;
}

// Worley cells on a jittered n x n grid that wraps: distances in cell widths to the nearest and second-nearest
// point, and the nearest point's cell.
struct Cells {
  int n;
  std::vector<float> jx, jy;
  Cells(int count, float jitter, Rng& rng) : n(count), jx(size_t(count) * count), jy(size_t(count) * count) {
    for (size_t i = 0; i < jx.size(); ++i) {
      // Jitter 0 puts each point at its cell's centre, and larger jitter spreads the points
      // further from it.
      jx[i] = 0.5f + jitter * (rng.uniform() - 0.5f);
      jy[i] = 0.5f + jitter * (rng.uniform() - 0.5f);
    }
  }
  struct Hit {
    float d1, d2;
    uint32_t id;
  };
  Hit at(float u, float v) const {
    const float x = u * n, y = v * n;
    const int cx = int(std::floor(x)), cy = int(std::floor(y));
    Hit hit{9, 9, 0};
    for (int j = cy - 1; j <= cy + 1; ++j)
      for (int i = cx - 1; i <= cx + 1; ++i) {
        // The index wraps modulo n, so cells past an edge reuse the opposite side's points and the
        // pattern tiles. dx and dy use the unwrapped i and j, which keeps distances continuous
        // across the wrap.
        const uint32_t id = uint32_t(((j % n) + n) % n) * n + ((i % n) + n) % n;
        const float dx = i + jx[id] - x, dy = j + jy[id] - y;
        const float d = std::sqrt(dx * dx + dy * dy);
        // id follows the nearest point, so every pixel of one cell shares an id for per-cell
        // colour choices.
        if (d < hit.d1)
          hit.d2 = hit.d1, hit.d1 = d, hit.id = id;
        else if (d < hit.d2)
          hit.d2 = d;
      }
    return hit;
  }
};

// Flagstones in mortar: stone tones around `tone`, `moss` creeping out of the joints where `moss_amount` > 0.
void flagstones(Paint& p, Rng& rng, const Fbm& fbm, int count, Rgb tone, Rgb mortar, Rgb moss, float moss_amount) {
  const Cells cells(count, 0.85f, rng);
  // The cells' points are drawn first and the salt second. This order fixes the pattern a given
  // seed produces.
  const uint32_t salt = uint32_t(rng.next());
  for (int y = 0; y < p.h; ++y)
    for (int x = 0; x < p.w; ++x) {
      const float u = (x + 0.5f) / p.w, v = (y + 0.5f) / p.h;
      const Cells::Hit c = cells.at(u, v);
      const float edge = c.d2 - c.d1, n = fbm.sample(u, v), grain = hash01(x, y, salt);
      const float k = hash01(c.id, 7, salt);
      // A per-stone brightness from the cell id, between 0.72 and 1.17 times tone.
      Rgb stone = tone * (0.72f + 0.45f * k);
      // A second hash of the same id shifts some stones towards warm yellow.
      stone = mix(stone, Rgb{stone.r * 1.1f, stone.g * 0.95f, stone.b * 0.75f}, hash01(c.id, 9, salt));
      // Stones darken towards their joints: the factor is 0.62 where edge ≤ 0.06 and 1 where edge
      // ≥ 0.3.
      stone = stone * ((0.62f + 0.38f * smoothstep(0.06f, 0.3f, edge)) * (0.85f + 0.25f * n) * (0.93f + 0.1f * grain));
      Rgb out = edge < 0.07f ? mortar * (0.8f + 0.4f * grain) : stone;
      // Moss grows where the noise is high and near the joints, and the mortar itself gets a
      // further 0.6 × moss_amount.
      const float creep = moss_amount * smoothstep(0.45f, 0.75f, n) * (1.0f - smoothstep(0.05f, 0.35f, edge));
      out =
          mix(out, moss * (0.7f + 0.5f * grain), std::clamp(creep + (edge < 0.07f ? moss_amount * 0.6f : 0), 0.f, 1.f));
      p.at(x, y) = out;
    }
}

}  // namespace

Image make_surface(Surface kind, int width, int height, uint64_t seed, const std::array<double, 4>& t) {
  Rng rng(seed);
  Paint p(width, height);
  const Rgb tone{float(t[0]), float(t[1]), float(t[2])};
  // The draws come in a fixed order: five lattices of period 4 to 64, then three of 16 to 64 for
  // detail, then the salt, then whatever the chosen kind draws. Inserting a draw earlier changes
  // every later pixel for a seed.
  const Fbm fbm(rng, 4, 5);
  const Fbm detail(rng, 16, 3);
  const uint32_t salt = uint32_t(rng.next());
  // Runs `f(u, v, x, y)` for every pixel, storing its colour.
  auto each = [&](auto f) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) p.at(x, y) = f((x + 0.5f) / width, (y + 0.5f) / height, x, y);
  };
  auto grain = [&](int x, int y) { return hash01(x, y, salt); };
  // For example, a 256-pixel surface gives px = 0.5, halving every stamp.
  const float px = width / 512.0f;  // stamp sizes are given for a 512-pixel repeat
  constexpr float kTau = 6.2831853f;

  switch (kind) {
    case Surface::Grass: {
      const Rgb dry{tone.r * 1.9f + 0.08f, tone.g * 1.15f, tone.b * 0.5f};
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        Rgb c = tone * (0.7f + 0.6f * n);
        c = mix(c, dry, smoothstep(0.58f, 0.78f, d) * 0.6f);
        return c * (0.78f + 0.4f * grain(x, y));
      });
      // Stamps wrap, so a clover on an edge continues on the opposite side.
      for (int i = 0; i < 260; ++i) {  // clover and daisies
        const float x = rng.uniform() * width, y = rng.uniform() * height;
        const bool daisy = rng.uniform() < 0.4f;
        p.stamp(x, y, 2.2f * px, 2.2f * px, 0, daisy ? Rgb{0.9f, 0.88f, 0.75f} : tone * Rgb{0.7f, 1.25f, 0.7f});
        if (daisy) p.stamp(x, y, 0.9f * px, 0.9f * px, 0, {0.95f, 0.7f, 0.1f});
      }
      break;
    }
    case Surface::Flagstones:
      flagstones(p, rng, fbm, 8, tone, tone * Rgb{0.42f, 0.38f, 0.33f}, {0.18f, 0.3f, 0.08f}, 0.15f);
      break;
    case Surface::DuskStone: flagstones(p, rng, fbm, 6, tone, tone * 0.3f, {0.06f, 0.2f, 0.16f}, 0.55f); break;
    case Surface::ForestFloor: {
      const Rgb earth{0.2f, 0.12f, 0.06f};
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        const Rgb moss = tone * (0.55f + 0.6f * d);
        const float cover = smoothstep(0.35f, 0.65f, n * 0.55f + d * 0.45f);
        return mix(earth * (0.8f + 0.4f * d), moss, cover) * (0.8f + 0.35f * grain(x, y));
      });
      const Rgb litter[] = {{0.45f, 0.22f, 0.06f}, {0.6f, 0.35f, 0.08f}, {0.3f, 0.2f, 0.08f}, {0.4f, 0.42f, 0.1f}};
      for (int i = 0; i < 1400; ++i) {
        const float x = rng.uniform() * width, y = rng.uniform() * height;
        // On thick moss (fbm > 0.62), seven in ten leaves are skipped.
        if (fbm.sample(x / width, y / height) > 0.62f && rng.uniform() < 0.7f) continue;  // fewer on thick moss
        p.stamp(x, y, rng.range(3.0f, 5.5f) * px, rng.range(1.4f, 2.4f) * px, rng.range(0, kTau),
                litter[i % 4] * rng.range(0.7f, 1.2f), 0.9f);
      }
      break;
    }
    case Surface::MossyPath: {
      const Rgb moss{0.12f, 0.3f, 0.06f};
      const Cells pebbles(18, 0.8f, rng);
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        Rgb c = tone * (0.7f + 0.5f * n) * (0.85f + 0.3f * grain(x, y));
        const Cells::Hit h = pebbles.at(u, v);
        // A hash picks about 35% of the cells as pebbles, each drawn within 0.3 cell widths of its
        // point.
        if (hash01(h.id, 3, salt) < 0.35f && h.d1 < 0.3f)
          c = Rgb{0.5f, 0.48f, 0.44f} * (0.6f + 0.5f * hash01(h.id, 4, salt)) * (1.1f - h.d1);
        return mix(c, moss * (0.7f + 0.6f * d), smoothstep(0.6f, 0.72f, n * 0.6f + d * 0.5f));
      });
      break;
    }
    case Surface::DuskMoss: {
      const Rgb teal{0.04f, 0.14f, 0.14f};
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        return mix(tone * (0.6f + 0.7f * d), teal * (0.7f + 0.6f * d), smoothstep(0.4f, 0.65f, n)) *
               (0.8f + 0.35f * grain(x, y));
      });
      for (int i = 0; i < 160; ++i) {  // spores that catch the moonlight
        const float x = rng.uniform() * width, y = rng.uniform() * height;
        p.stamp(x, y, 2.5f * px, 2.5f * px, 0, {0.3f, 0.7f, 0.8f}, 0.35f);
        p.stamp(x, y, 1.1f * px, 1.1f * px, 0, {0.65f, 0.95f, 1.0f});
      }
      break;
    }
    case Surface::Icing: {
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v);
        const float swirl = 0.5f + 0.5f * std::sin((u * 3 + v * 2 + n * 2.5f) * kTau);
        return tone * (0.82f + 0.2f * swirl + 0.04f * grain(x, y));
      });
      const Rgb sprinkles[] = {
          {1.0f, 0.85f, 0.1f}, {0.2f, 0.55f, 1.0f}, {1.0f, 1.0f, 1.0f}, {0.3f, 0.85f, 0.3f}, {0.95f, 0.15f, 0.2f}};
      for (int i = 0; i < 700; ++i)
        p.stamp(rng.uniform() * width, rng.uniform() * height, 4.0f * px, 1.3f * px, rng.range(0, kTau),
                sprinkles[i % 5]);
      break;
    }
    case Surface::CandyTiles: {
      const Rgb pastels[] = {tone, {1.0f, 0.55f, 0.72f}, {1.0f, 0.9f, 0.45f}, {0.75f, 0.6f, 1.0f}, {0.55f, 0.8f, 1.0f}};
      const int tiles = 4;
      each([&](float u, float v, int x, int y) {
        const int tx = int(u * tiles), ty = int(v * tiles);
        const float fu = u * tiles - tx, fv = v * tiles - ty;
        // Rounded squares: distance to the tile's inner rectangle.
        const float ex = std::max(std::fabs(fu - 0.5f) - 0.32f, 0.0f),
                    ey = std::max(std::fabs(fv - 0.5f) - 0.32f, 0.0f);
        const float r = std::sqrt(ex * ex + ey * ey);
        const Rgb icing = Rgb{1.0f, 0.97f, 0.95f} * (0.9f + 0.1f * grain(x, y));
        if (r > 0.13f) return icing;
        // For example, tx = 1 and ty = 2 give 3 + 4 + 2 = 9, and 9 % 5 = 4, so that tile is the
        // last pastel.
        const Rgb base = pastels[uint32_t(tx * 3 + ty * 2 + (tx * ty) % 3) % 5];
        // A gloss band peaks along fu + fv = 0.7 and fades to nothing 0.35 away from it.
        const float gloss = smoothstep(0.35f, 0.0f, std::fabs(fu + fv - 0.7f)) * 0.25f;
        const float rim = smoothstep(0.06f, 0.13f, r);
        return mix(base * (0.85f + 0.15f * (1 - fv)) + Rgb{gloss, gloss, gloss}, base * 0.7f, rim) *
               (0.96f + 0.06f * grain(x, y));
      });
      break;
    }
    case Surface::Snow: {
      const Rgb shadow = tone * Rgb{0.62f, 0.72f, 0.95f};
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        const float drift = 0.5f + 0.5f * std::sin((u * 2 + n * 1.5f) * kTau);
        Rgb c =
            mix(mix(shadow, tone, 0.45f), tone, smoothstep(0.25f, 0.7f, n * 0.6f + drift * 0.4f)) * (0.93f + 0.1f * d);
        // About 0.6% of pixels (grain > 0.994) become white glints.
        return grain(x, y) > 0.994f ? Rgb{1, 1, 1} : c;
      });
      break;
    }
    case Surface::IceSlabs: {
      const Rgb frost{0.85f, 0.92f, 1.0f}, deep{0.25f, 0.5f, 0.7f};
      const int rows = 4;
      std::vector<float> offset(rows);
      for (float& o : offset) o = rng.uniform();
      each([&](float u, float v, int x, int y) {
        const int row = int(v * rows);
        // Two slabs per row, shifted along u by the row's random offset. Over one repeat su
        // advances by exactly 2, so the row still tiles.
        const float su = u * 2 + offset[row], fu = su - std::floor(su), fv = v * rows - row;
        const float edge = std::min({fu * 2, (1 - fu) * 2, fv, 1 - fv});  // in quarter-slab units
        const uint32_t slab = uint32_t(row * 8 + int(su));
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        Rgb c = mix(deep, tone * Rgb{0.9f, 1.0f, 1.15f}, 0.25f + 0.45f * n + 0.2f * hash01(slab, 1, salt));
        // A thin crack where the detail noise crosses 0.5, drawn only where fbm is high.
        const float crack = smoothstep(0.012f, 0.0f, std::fabs(d - 0.5f)) * smoothstep(0.45f, 0.6f, n);
        c = mix(c, frost, std::max(crack, smoothstep(0.12f, 0.02f, edge)));
        return c * (0.95f + 0.08f * grain(x, y));
      });
      break;
    }
    case Surface::SandRipples: {
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v);
        const float phase = v * 14 + u * 2 + n * 3.0f;
        // Cubing sharpens the crests and widens the troughs.
        const float ripple = std::pow(0.5f + 0.5f * std::sin(phase * kTau), 3.0f);
        return tone * (0.82f + 0.22f * ripple - 0.1f * n) * (0.9f + 0.2f * grain(x, y));
      });
      break;
    }
    case Surface::PackedEarth: {
      const Cells cracks(7, 0.9f, rng);
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        Rgb c = tone * (0.78f + 0.35f * n) * (0.88f + 0.25f * grain(x, y));
        const Cells::Hit h = cracks.at(u, v);
        // A crack darkens a cell border only where the detail noise exceeds 0.45, so the lines
        // break up.
        if (h.d2 - h.d1 < 0.035f && d > 0.45f) c = c * 0.55f;
        return c;
      });
      for (int i = 0; i < 220; ++i) {
        const float x = rng.uniform() * width, y = rng.uniform() * height, r = rng.range(1.5f, 3.5f) * px;
        p.stamp(x, y, r, r * 0.8f, rng.range(0, kTau), tone * rng.range(0.55f, 1.15f));
      }
      break;
    }
    case Surface::Basalt: {
      const Cells columns(10, 0.55f, rng);
      const Rgb glow{0.5f, 0.07f, 0.01f};
      each([&](float u, float v, int x, int y) {
        const Cells::Hit h = columns.at(u, v);
        const float edge = h.d2 - h.d1, n = fbm.sample(u, v);
        const Rgb top = tone * (0.22f + 0.3f * hash01(h.id, 2, salt)) * (0.8f + 0.35f * n);
        Rgb c = top * (0.7f + 0.3f * smoothstep(0.04f, 0.2f, edge)) * (0.85f + 0.3f * grain(x, y));
        // Some joints still hold the heat of the rock below.
        if (edge < 0.05f) c = mix(tone * 0.06f, glow, smoothstep(0.45f, 0.65f, n));
        return c;
      });
      break;
    }
    case Surface::Ash: {
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        Rgb c = tone * Rgb{0.5f, 0.4f, 0.34f} * (0.7f + 0.5f * n) * (0.8f + 0.35f * grain(x, y));
        if (d < 0.32f) c = c * 0.5f;  // cinders
        return c;
      });
      for (int i = 0; i < 320; ++i) {  // embers
        const float x = rng.uniform() * width, y = rng.uniform() * height, r = rng.range(1.2f, 3.0f) * px;
        // A faint wide halo first, then a bright core over it.
        p.stamp(x, y, r * 2.6f, r * 2.6f, 0, {0.5f, 0.08f, 0.01f}, 0.5f);
        p.stamp(x, y, r, r, 0, {1.0f, rng.range(0.35f, 0.7f), 0.06f});
      }
      break;
    }
    case Surface::Lava: {
      const Cells plates(5, 0.8f, rng);
      const Cells cracks(13, 0.9f, rng);
      const Rgb deep{0.85f, 0.12f, 0.01f}, molten{1.0f, 0.4f, 0.02f}, bright{1.0f, 0.86f, 0.35f},
          crust{0.14f, 0.035f, 0.02f};
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        const float flow = 0.5f + 0.5f * std::sin((u * 3 + n * 4.0f) * kTau);
        Rgb melt = mix(deep, molten, smoothstep(0.2f, 0.8f, flow * 0.6f + d * 0.5f));
        melt = mix(melt, bright, smoothstep(0.9f, 1.0f, flow) * 0.8f);  // hot veins in the flow
        const Cells::Hit h = plates.at(u, v);
        // A hash gives about half the plates open melt. The rest are crust.
        if (hash01(h.id, 5, salt) > 0.5f) return melt;
        // A crust plate: dark where it has cooled, glowing along its rim and its cracks.
        const float rim = smoothstep(0.12f, 0.02f, h.d2 - h.d1);
        const Cells::Hit k = cracks.at(u, v);
        const float crack = smoothstep(0.06f, 0.0f, k.d2 - k.d1);
        const Rgb cooled = crust * (0.7f + 0.7f * d) * (0.85f + 0.3f * grain(x, y));
        return mix(mix(cooled, molten, crack * 0.9f), mix(molten, bright, rim), rim);
      });
      break;
    }
    case Surface::WetSand: {
      const Rgb sheen = tone * Rgb{0.85f, 0.95f, 1.15f};
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        const float ripple = 0.5f + 0.5f * std::sin((v * 9 + n * 2.0f) * kTau);
        const Rgb damp = tone * Rgb{0.8f, 0.72f, 0.6f} * (0.5f + 0.25f * n + 0.08f * ripple);
        return mix(damp, sheen * 0.7f, smoothstep(0.6f, 0.85f, d) * 0.3f) * (0.9f + 0.2f * grain(x, y));
      });
      const Rgb shells[] = {{0.95f, 0.9f, 0.85f}, {0.95f, 0.7f, 0.65f}, {0.8f, 0.75f, 0.7f}};
      for (int i = 0; i < 50; ++i) {
        const float x = rng.uniform() * width, y = rng.uniform() * height, r = rng.range(1.6f, 3.2f) * px;
        p.stamp(x, y, r, r * 0.7f, rng.range(0, kTau), shells[i % 3]);
      }
      break;
    }
    case Surface::Planks:
    case Surface::SignBoard: {
      // Planks across the way (along u); the sign board has three, a frame and no nails.
      const bool sign = kind == Surface::SignBoard;
      const int planks = sign ? 3 : 16;
      std::vector<float> tone_of(planks), split(planks);
      for (int i = 0; i < planks; ++i) tone_of[i] = rng.range(0.72f, 1.08f), split[i] = rng.uniform();
      each([&](float u, float v, int x, int y) {
        // The plank under the pixel, kept within 0..planks-1.
        const int k = std::min(int(v * planks), planks - 1);
        const float fv = v * planks - k;
        const float n = fbm.sample(u, v);
        const float grain_line = 0.5f + 0.5f * std::sin((v * planks * 6 + n * 5 + k * 1.3f) * kTau);
        Rgb c = tone * tone_of[k] * (0.8f + 0.18f * grain_line) * (0.92f + 0.12f * grain(x, y));
        c = mix(c, Rgb{0.5f, 0.5f, 0.5f} * tone.g, sign ? 0.0f : 0.2f * n);  // weathered grey
        if (!sign) c = c * Rgb{0.95f, 0.78f, 0.58f};
        const float gap = sign ? 0.025f : 0.06f;
        if (fv < gap || fv > 1 - gap) c = c * 0.3f;
        if (!sign) {
          // Each floor plank is split into two boards at a random u.
          const float joint = std::fabs(u - split[k]);
          if (joint < 0.004f) c = c * 0.35f;
          for (float nail : {0.12f, 0.62f})
            for (float nv : {0.28f, 0.72f}) {
              // Offsets to each nail in pixels: du across the width, and dv converting the plank
              // fraction to pixels (height / planks). A hit lies within a radius of 2 × px.
              const float du = (u - nail) * width, dv = (fv - nv) / planks * height;
              if (du * du + dv * dv < 4.0f * px * px) c = Rgb{0.2f, 0.19f, 0.18f};
            }
        } else {
          // The frame is 10 pixels wide whatever the board's size.
          const float border = std::min({u * width, (1 - u) * width, v * height, (1 - v) * height});
          if (border < 10) c = c * 0.45f;
        }
        return c;
      });
      break;
    }
    case Surface::Water: {
      each([&](float u, float v, int x, int y) {
        const float n = fbm.sample(u, v), d = detail.sample(u, v);
        // Two crossing trains of ripples (whole numbers of waves a repeat, so that it tiles), bent by the noise;
        // the sky shows where their crests meet.
        const float w1 = std::sin((u * 5 + v * 2 + n * 1.6f) * kTau), w2 = std::sin((v * 6 - u * 2 + d * 1.3f) * kTau);
        // The sky colour shows where the two ripple trains add above 1, fully at 1.8.
        const float crest = smoothstep(1.0f, 1.8f, w1 + w2);
        const Rgb c = tone * (0.5f + 0.35f * n + 0.06f * (w1 + w2));
        return mix(c, Rgb{0.75f, 0.88f, 1.0f} * (tone.b + 0.1f), crest * 0.55f) * (0.97f + 0.05f * grain(x, y));
      });
      break;
    }
  }
  return encode_linear(p);
}

namespace {
void append_bytes(void* context, void* data, int size) {
  auto* out = static_cast<std::vector<uint8_t>*>(context);
  // Appends each chunk that stb writes to the vector passed as context.
  out->insert(out->end(), static_cast<uint8_t*>(data), static_cast<uint8_t*>(data) + size);
}
}  // namespace

std::vector<uint8_t> encode_png(const Image& image) {
  std::vector<uint8_t> out;
  // Four channels, with a row stride of width × 4 bytes.
  stbi_write_png_to_func(append_bytes, &out, image.width, image.height, 4, image.rgba.data(), image.width * 4);
  return out;
}

std::vector<uint8_t> encode_jpeg(const Image& image, int quality) {
  std::vector<uint8_t> out;
  // JPEG stores no alpha, so only the colour channels survive.
  stbi_write_jpg_to_func(append_bytes, &out, image.width, image.height, 4, image.rgba.data(), quality);
  return out;
}

}  // namespace levelgen
