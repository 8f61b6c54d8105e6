// Painted images of the characters: faces, hair strands and cloth.
#include "tools/chargen/art.h"

#include <algorithm>
#include <cmath>

namespace chargen {
namespace {

// Canvas draws into an RGBA image by alpha blending; every shape below reaches the pixels only
// through set.
struct Canvas {
  Image img;
  Canvas(int w, int h, Rgb fill) {
    img.width = w, img.height = h;
    img.rgba.resize(size_t(w) * h * 4);
    // The resized buffer is zero, and blending the fill at coverage 1 replaces it exactly, so the
    // canvas starts opaque.
    for (int i = 0; i < w * h; ++i) set(i % w, i / w, fill, 1);
  }
  void set(int x, int y, Rgb c, float a) {
    // Pixels off the image and non-positive coverage are skipped, so shapes may hang over the
    // edges.
    if (x < 0 || y < 0 || x >= img.width || y >= img.height || a <= 0) return;
    uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
    // Coverage above 1 is capped, giving dst·(1−k) + src·k; e.g. k = 0.25, dst 200, src 1.0:
    // 0.784·0.75 + 0.25 = 0.838, stored as 214. Alpha is always written as 255.
    const float k = std::min(a, 1.0f);
    const float src[3] = {c.r, c.g, c.b};
    for (int i = 0; i < 3; ++i)
      p[i] = uint8_t(std::lround(std::clamp(float(p[i]) / 255.0f * (1 - k) + src[i] * k, 0.0f, 1.0f) * 255.0f));
    p[3] = 255;
  }
  // Filled ellipse with a soft one-pixel edge, rotated by `angle`.
  void ellipse(float cx, float cy, float rx, float ry, Rgb c, float angle = 0) {
    const float ca = std::cos(angle), sa = std::sin(angle);
    // The scanned square uses the larger radius plus two pixels, enough to hold the ellipse at any
    // rotation and its soft rim.
    const int r = int(std::max(rx, ry)) + 2;
    for (int y = int(cy) - r; y <= int(cy) + r; ++y)
      for (int x = int(cx) - r; x <= int(cx) + r; ++x) {
        const float dx = float(x) + 0.5f - cx, dy = float(y) + 0.5f - cy;
        // Each pixel centre is rotated into the ellipse's frame and divided by the radii, so d = 1
        // exactly on the outline.
        const float u = (dx * ca + dy * sa) / rx, v = (-dx * sa + dy * ca) / ry;
        // Coverage (1 − d)·min(rx, ry) + 0.5 ramps over about one pixel: with rx = ry = 4, d = 1
        // gives 0.5 and d = 1.125 gives 0, which set skips.
        const float d = std::sqrt(u * u + v * v);
        set(x, y, c, (1.0f - d) * std::min(rx, ry) + 0.5f);
      }
  }
  // A thick line from (x0, y0) to (x1, y1).
  void line(float x0, float y0, float x1, float y1, float width, Rgb c) {
    // About two discs per pixel of length, so the stroke has no gaps; e.g. length 10 gives 21
    // steps and 22 discs. A zero-length line stamps two discs on one spot.
    const int steps = int(std::hypot(x1 - x0, y1 - y0)) * 2 + 1;
    for (int i = 0; i <= steps; ++i) {
      const float t = float(i) / float(steps);
      ellipse(x0 + (x1 - x0) * t, y0 + (y1 - y0) * t, width / 2, width / 2, c);
    }
  }
};

// Tileable value noise in [0, 1].
struct Noise {
  int period;
  std::vector<float> lattice;
  Noise(int p, uint64_t seed) : period(p), lattice(size_t(p) * p) {
    levelgen::Rng rng(seed);
    for (float& v : lattice) v = rng.uniform();
  }
  float at(int x, int y) const {
    // The double modulo also wraps negative cells, e.g. x = −1 with period 8 gives 7, which makes
    // the noise tile.
    return lattice[size_t(((y % period) + period) % period) * period + ((x % period) + period) % period];
  }
  float sample(float u, float v) const {
    const float x = u * float(period), y = v * float(period);
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    // Smoothstep weights 3f² − 2f³ flatten the blend at lattice points and hide grid creases; f =
    // 0.25 gives 0.156.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
  }
};

}  // namespace

// The 512×256 face is painted over the skin colour; cx = 128 and eye_y ≈ 139.5 px.
Image paint_face(const FaceStyle& f) {
  const int w = 512, h = 256;
  Canvas c(w, h, f.skin);
  // The face's centre line is u = 0.25; eye level just below the equator of the head.
  const float cx = 0.25f * w, eye_y = 0.545f * h;
  const Rgb white{0.97f, 0.96f, 0.94f}, dark{0.12f, 0.08f, 0.07f};
  for (int side = -1; side <= 1; side += 2) {
    // side −1 and +1 mirror the eyes about the centre line, about 24 px to either side.
    const float ex = cx + side * 0.047f * w;
    const float rx = 8.5f * f.eye_size, ry = 10.5f * f.eye_size;
    // The tilt is negated per side so the two eyes rotate as mirror images.
    const float tilt = -side * f.eye_tilt;
    // Rim, white, iris, pupil and highlight are drawn in that order, each covering the one before
    // it.
    c.ellipse(ex, eye_y, rx + 1.5f, ry + 1.2f, mix(f.skin, dark, 0.55f), tilt);
    c.ellipse(ex, eye_y, rx, ry, white, tilt);
    c.ellipse(ex + side * 0.6f, eye_y + 1.0f, rx * 0.72f, ry * 0.8f, f.iris);
    c.ellipse(ex + side * 0.6f, eye_y + 1.8f, rx * 0.36f, ry * 0.42f, dark);
    c.ellipse(ex - side * 2.0f, eye_y - 3.0f, 2.2f, 2.6f, white);
    // Upper lid line, heavier at the outer corner.
    c.line(ex - rx, eye_y - ry * 0.55f - side * tilt * 6, ex + rx, eye_y - ry * 0.55f + side * tilt * 6,
           f.lashes ? 3.6f : 2.4f, dark);
    if (f.lashes) c.line(ex + side * rx, eye_y - ry * 0.5f, ex + side * (rx + 4), eye_y - ry * 0.9f, 2.0f, dark);
    // Brow.
    const float by = eye_y - ry - 8.0f;
    const float inner = ex - side * rx * 0.9f, outer = ex + side * rx * 1.1f;
    // brow_angle lowers the inner end by 5 px per unit and raises the outer end by 2 px.
    c.line(inner, by + f.brow_angle * 5, outer, by - f.brow_angle * 2 - 1, 2.6f * f.brow_weight, f.brow);
    if (f.blush) c.ellipse(ex + side * 3.0f, eye_y + ry + 9.0f, 9.0f, 4.5f, mix(f.skin, {0.95f, 0.45f, 0.45f}, 0.45f));
  }
  // Small nose shadow and the mouth.
  c.line(cx - 1.0f, eye_y + 17.0f, cx + 1.5f, eye_y + 20.0f, 2.0f, mix(f.skin, dark, 0.3f));
  const float my = eye_y + 32.0f, mw = 11.0f * f.mouth_width;
  // i runs from −8 to 7 because of the break, giving 16 segments of a parabola from −mw to +mw.
  // The centre dips smile·4 px lower; e.g. smile 0.6 gives 2.4 px.
  for (int i = -8; i <= 8; ++i) {
    const float t0 = float(i) / 8.0f, t1 = float(i + 1) / 8.0f;
    if (i == 8) break;
    c.line(cx + t0 * mw, my + f.smile * 4.0f * (1 - t0 * t0), cx + t1 * mw, my + f.smile * 4.0f * (1 - t1 * t1), 2.4f,
           f.lips);
  }
  if (f.freckles) {
    // The fixed seed places the freckles the same way on every freckled face, alternating between
    // the cheeks.
    levelgen::Rng rng(7);
    for (int i = 0; i < 26; ++i) {
      const int side = i % 2 ? 1 : -1;
      c.ellipse(cx + side * rng.range(10.0f, 34.0f), eye_y + rng.range(12.0f, 22.0f), 1.1f, 1.1f,
                mix(f.skin, {0.55f, 0.3f, 0.18f}, 0.6f));
    }
  }
  return c.img;
}

Image paint_cloth(Cloth kind, int size, uint64_t seed, Rgb accent) {
  Canvas c(size, size, {1, 1, 1});
  // The fine noise has size/2 cells, and both noises wrap, so the cloth tiles.
  const Noise coarse(8, seed), fine(size / 2, seed + 1);
  for (int y = 0; y < size; ++y)
    for (int x = 0; x < size; ++x) {
      const float u = (float(x) + 0.5f) / float(size), v = (float(y) + 0.5f) / float(size);
      const float n = coarse.sample(u, v) * 0.6f + fine.sample(u, v) * 0.4f;
      float g = 1.0f;
      Rgb col{1, 1, 1};
      switch (kind) {
        case Cloth::Plain: g = 0.96f + 0.04f * n; break;
        // A checker of 2×2 pixel blocks alternates between 0.92 and 0.82.
        case Cloth::Weave: g = (((x / 2) + (y / 2)) % 2 ? 0.92f : 0.82f) + 0.1f * n; break;
        case Cloth::Knit: g = 0.78f + 0.18f * std::fabs(std::sin(float(x) * 0.8f)) + 0.06f * n; break;
        case Cloth::Leather: g = 0.72f + 0.22f * n + (fine.sample(u * 3, v * 3) > 0.8f ? -0.08f : 0.0f); break;
        // The stripes are size/8 rows tall; the max keeps the divisor at least 1 for tiny sizes.
        // Size 32 gives 4-row bands.
        case Cloth::Stripes: g = (y / std::max(1, size / 8)) % 2 ? 1.0f : 0.35f; break;
        case Cloth::Check: {
          // Where both band parities are odd the cell takes the full accent, where one is odd it
          // takes half the accent, otherwise it stays white.
          const bool a = (x / std::max(1, size / 8)) % 2, b = (y / std::max(1, size / 8)) % 2;
          g = 0.85f + 0.1f * n;
          if (a && b)
            col = accent;
          else if (a || b)
            col = mix({1, 1, 1}, accent, 0.5f);
          break;
        }
        case Cloth::Hair: {
          // The coarse noise is sampled at a fixed v and the fine one is stretched along v, so the
          // streaks run vertically.
          const float strand = coarse.sample(u * 4, 0.02f) * 0.5f + fine.sample(u * 2, v * 0.1f) * 0.5f;
          g = 0.62f + 0.45f * strand;
          break;
        }
        case Cloth::Metal: g = 0.8f + 0.2f * std::sin(v * 12.0f + n * 2) * 0.5f + 0.1f; break;
        case Cloth::Embroidery: {
          g = 0.88f + 0.1f * n;
          // Each band of max(4, size/4) rows has two solid accent rows, then three rows dashed
          // where (x + y) % 6 < 3.
          const int band = y % std::max(4, size / 4);
          if (band < 2 || (band < 5 && (x + y) % 6 < 3)) col = accent;
          break;
        }
      }
      // The clamp matters because Hair can reach 0.62 + 0.45 = 1.07.
      g = std::clamp(g, 0.0f, 1.0f);
      c.set(x, y, {col.r * g, col.g * g, col.b * g}, 1);
    }
  return c.img;
}

// JPEG is written at quality 90, and the MIME type always matches the chosen encoder.
EncodedImage encode(const std::string& name, const Image& img, bool jpeg) {
  return EncodedImage{name, jpeg ? "image/jpeg" : "image/png",
                      jpeg ? levelgen::encode_jpeg(img, 90) : levelgen::encode_png(img)};
}

}  // namespace chargen
