// A skinned figure under construction: materials with their images, and per-material triangle lists built from
// swept tubes (limbs, torso, clothing layers) whose vertices carry skin weights.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "tools/chargen/rig.h"

namespace chargen {

struct Rgb {
  float r = 1, g = 1, b = 1;
};
inline Rgb mix(Rgb a, Rgb b, float t) { return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t}; }
inline Rgb hex(uint32_t c) {
  return {float((c >> 16) & 255) / 255.0f, float((c >> 8) & 255) / 255.0f, float(c & 255) / 255.0f};
}

struct Vertex {
  V3 p, n;
  float u = 0, v = 0;
  Rgb color;
  Skin skin;
};

// The triangles of one material.
struct Surface {
  std::string material;
  int image = -1;  // index into Figure::images, -1 for none
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
};

struct EncodedImage {
  std::string name, mime;
  std::vector<uint8_t> bytes;
};

// One ring of a swept tube: centre, the two axes of its ellipse and their radii, and its weights.
struct Ring {
  V3 centre, side, fwd;
  float r_side = 0, r_fwd = 0;
  float v = 0;  // texture coordinate along the tube
  std::function<Skin(V3)> skin;
};

// Cross-section of a limb at a distance s along its axis.
struct Section {
  float r_side = 0, r_fwd = 0;
  float off_fwd = 0;  // centre moved along the forward axis
};

// A straight limb: an axis from `origin`, a forward reference and a radius profile; weights by position.
struct Limb {
  V3 origin, axis, fwd;
  float length = 0;
  std::function<Section(float)> profile;
  std::function<Skin(V3)> skin;
  V3 point(float s) const { return origin + axis * s; }
};

class Figure {
 public:
  explicit Figure(Skeleton s) : skel(std::move(s)) {}

  Skeleton skel;
  std::vector<EncodedImage> images;
  std::vector<Surface> surfaces;
  GownShape gown;  // the skirt's outline, when the figure wears one

  int image(EncodedImage img);
  // The surface of material `name` (made on first use with the given image).
  Surface& surface(const std::string& name, int image);

  // A tube through the rings; open ends are closed by a fan when `cap_start` / `cap_end`.
  void tube(Surface& out, const std::vector<Ring>& rings, int sides, Rgb color, bool cap_start, bool cap_end,
            float u_turns = 1.0f);
  // A piece of a limb from s0 to s1 with `rings` rings, its radii grown by `grow(s)`; open ends get a lip down
  // to the limb's own surface, unless capped.
  void layer(Surface& out, const Limb& limb, float s0, float s1, int rings, int sides, Rgb color,
             const std::function<float(float)>& grow, bool cap_start = false, bool cap_end = false);
  // An ellipsoid, texture u running around the y axis (u = 0.25 facing +z) and v from top (0) to bottom (1).
  void ellipsoid(Surface& out, V3 centre, V3 radii, int rings, int sides, Rgb color, const Skin& skin,
                 const std::function<float(float, float)>& radius_scale = nullptr);
  // Any triangle list: normals are averaged over vertices at the same position, unused vertices dropped.
  void piece(Surface& out, const std::vector<Vertex>& verts, std::vector<uint32_t> idx);
  // A box between two corners, weighted to `skin`.
  void box(Surface& out, V3 lo, V3 hi, Rgb color, const Skin& skin);
};

// Rings of a limb between s0 and s1, radii grown by `grow(s)`, for callers that shape their own tubes.
std::vector<Ring> limb_rings(const Limb& limb, float s0, float s1, int rings, const std::function<float(float)>& grow);

}  // namespace chargen
