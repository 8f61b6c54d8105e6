// Shadow casters that can matter: the frustum cut by the receivers' box, seen from the light.
#include "src/renderer/shadow_culling.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <vector>

namespace ulvena {

namespace {

struct Box {
  Vector lo{std::numeric_limits<float>::max(), std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  Vector hi{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
  bool empty() const { return lo.x > hi.x; }
  void add(Vector p) {
    lo = {std::min(lo.x, p.x), std::min(lo.y, p.y), std::min(lo.z, p.z)};
    hi = {std::max(hi.x, p.x), std::max(hi.y, p.y), std::max(hi.z, p.z)};
  }
};

std::array<Vector, 8> corners(Vector lo, Vector hi) {
  std::array<Vector, 8> c;
  for (int i = 0; i < 8; ++i) c[i] = {(i & 1) ? hi.x : lo.x, (i & 2) ? hi.y : lo.y, (i & 4) ? hi.z : lo.z};
  return c;
}

std::array<Vector, 8> mesh_corners(const GpuMesh& mesh) {
  return corners({mesh.bounds_min[0], mesh.bounds_min[1], mesh.bounds_min[2]},
                 {mesh.bounds_max[0], mesh.bounds_max[1], mesh.bounds_max[2]});
}

// A plane a x + b y + c z + d >= 0 (the inside).
struct Plane {
  float a, b, c, d;
  float at(Vector p) const { return a * p.x + b * p.y + c * p.z + d; }
};

using Polygon = std::vector<Vector>;

// Sutherland-Hodgman: the part of a convex polygon on the inside of every plane (a small slack keeps points
// that rounding puts just outside).
Polygon clip(Polygon poly, const std::vector<Plane>& planes, float slack) {
  for (const Plane& plane : planes) {
    if (poly.empty()) break;
    Polygon out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const Vector a = poly[i], b = poly[(i + 1) % poly.size()];
      const float da = plane.at(a) + slack, db = plane.at(b) + slack;
      if (da >= 0) out.push_back(a);
      if ((da >= 0) != (db >= 0)) out.push_back(a + (b - a) * (da / (da - db)));
    }
    poly = std::move(out);
  }
  return poly;
}

// The six quads of a hexahedron given by its corners indexed x + 2y + 4z.
std::array<Polygon, 6> faces(const std::array<Vector, 8>& c) {
  return {Polygon{c[0], c[1], c[3], c[2]}, Polygon{c[4], c[5], c[7], c[6]}, Polygon{c[0], c[1], c[5], c[4]},
          Polygon{c[2], c[3], c[7], c[6]}, Polygon{c[0], c[2], c[6], c[4]}, Polygon{c[1], c[3], c[7], c[5]}};
}

// The inside planes of the clip volume -w <= x, y <= w, 0 <= z <= w, in world space.
std::vector<Plane> frustum_planes(const Mat4& m) {
  auto row = [&](int r) { return std::array<float, 4>{m.at(r, 0), m.at(r, 1), m.at(r, 2), m.at(r, 3)}; };
  const auto r0 = row(0), r1 = row(1), r2 = row(2), r3 = row(3);
  auto plane = [](std::array<float, 4> p, std::array<float, 4> q, float s) {
    return Plane{p[0] + s * q[0], p[1] + s * q[1], p[2] + s * q[2], p[3] + s * q[3]};
  };
  // Each plane scaled to unit normal length, so that the slack is a distance.
  std::vector<Plane> planes{plane(r3, r0, 1),  plane(r3, r0, -1), plane(r3, r1, 1),
                            plane(r3, r1, -1), plane(r2, r2, 0),  plane(r3, r2, -1)};
  for (Plane& p : planes) {
    const float n = std::sqrt(p.a * p.a + p.b * p.b + p.c * p.c);
    if (n > 0) p = {p.a / n, p.b / n, p.c / n, p.d / n};
  }
  return planes;
}

std::vector<Plane> box_planes(const Box& box) {
  return {{1, 0, 0, -box.lo.x}, {-1, 0, 0, box.hi.x}, {0, 1, 0, -box.lo.y},
          {0, -1, 0, box.hi.y}, {0, 0, 1, -box.lo.z}, {0, 0, -1, box.hi.z}};
}

// Light clip-space x, y of a world point (the light's projection is orthographic, w = 1).
std::array<float, 2> light_xy(const Mat4& light, Vector p) {
  const auto c = transform(light, {p.x, p.y, p.z, 1.0f});
  return {c[0] / c[3], c[1] / c[3]};
}

// The 16 shadow taps reach 2.5 texels from the fragment and each tap filters the next texel: 8 texels of
// margin, in clip units (2 per 4096 texels).
constexpr float kFilterMargin = 8.0f * 2.0f / 4096.0f;

}  // namespace

std::optional<LightRect> receiver_light_rect(const DrawLists& lists, const Mat4& view_projection,
                                             const Mat4& light_view_projection,
                                             std::span<const Mat4> character_joints) {
  Box receivers;
  for (const DrawItem& item : lists.scene) {
    if (!item.in_camera_view) continue;
    if (!item.mesh->has_bounds) return std::nullopt;
    for (Vector c : mesh_corners(*item.mesh)) receivers.add(transform_point(item.model, c));
  }
  if (!lists.character.empty()) {
    // Skinned by convex blends of joint matrices, a vertex stays within the boxes those matrices make of the
    // mesh box; joints the texture lacks read identity or zero, so those two count as well.
    Box model_space;
    for (const DrawItem& item : lists.character) {
      if (!item.mesh->has_bounds || !item.mesh->convex_weights) return std::nullopt;
      for (Vector c : mesh_corners(*item.mesh)) model_space.add(c);
    }
    Box skinned;
    skinned.add({0, 0, 0});
    for (Vector c : corners(model_space.lo, model_space.hi)) {
      skinned.add(c);
      for (const Mat4& joint : character_joints) skinned.add(transform_point(joint, c));
    }
    for (const DrawItem& item : lists.character)
      for (Vector c : corners(skinned.lo, skinned.hi)) receivers.add(transform_point(item.model, c));
  }
  LightRect rect;
  if (receivers.empty()) return rect;
  // A little wider than the receivers, so that rounding in the clipping never loses an edge.
  const Vector pad = (receivers.hi - receivers.lo) * 1e-3f + Vector{1e-3f, 1e-3f, 1e-3f};
  receivers.lo = receivers.lo - pad;
  receivers.hi = receivers.hi + pad;

  std::array<Vector, 8> frustum;
  const Mat4 world_from_clip = inverse(view_projection);
  for (int i = 0; i < 8; ++i) {
    const float x = (i & 1) ? 1.0f : -1.0f, y = (i & 2) ? 1.0f : -1.0f, z = (i & 4) ? 1.0f : 0.0f;
    const auto c = transform(world_from_clip, {x, y, z, 1.0f});
    frustum[i] = {c[0] / c[3], c[1] / c[3], c[2] / c[3]};
  }
  const float slack = 1e-4f * std::max({receivers.hi.x - receivers.lo.x, receivers.hi.y - receivers.lo.y,
                                        receivers.hi.z - receivers.lo.z, 1.0f});
  auto include = [&](const Polygon& poly) {
    for (Vector p : poly) {
      const auto xy = light_xy(light_view_projection, p);
      if (rect.empty) {
        rect = {xy[0], xy[1], xy[0], xy[1], false};
      } else {
        rect.min_x = std::min(rect.min_x, xy[0]);
        rect.min_y = std::min(rect.min_y, xy[1]);
        rect.max_x = std::max(rect.max_x, xy[0]);
        rect.max_y = std::max(rect.max_y, xy[1]);
      }
    }
  };
  // The vertices of frustum and box together: each one's faces clipped by the other's planes.
  const auto cut_by_box = box_planes(receivers);
  for (const Polygon& face : faces(frustum)) include(clip(face, cut_by_box, slack));
  const auto cut_by_frustum = frustum_planes(view_projection);
  for (const Polygon& face : faces(corners(receivers.lo, receivers.hi))) include(clip(face, cut_by_frustum, slack));
  if (rect.empty) return rect;
  // Fragments beyond the map's edge read its edge texels (clamp to edge): clamped to the map, the rectangle
  // still reaches over the edge texels by the margin.
  rect.min_x = std::clamp(rect.min_x - kFilterMargin, -1.0f, 1.0f) - kFilterMargin;
  rect.min_y = std::clamp(rect.min_y - kFilterMargin, -1.0f, 1.0f) - kFilterMargin;
  rect.max_x = std::clamp(rect.max_x + kFilterMargin, -1.0f, 1.0f) + kFilterMargin;
  rect.max_y = std::clamp(rect.max_y + kFilterMargin, -1.0f, 1.0f) + kFilterMargin;
  return rect;
}

bool caster_overlaps(const LightRect& rect, const Mat4& light_view_projection, const Mat4& model, const GpuMesh& mesh) {
  if (!mesh.has_bounds) return true;
  if (rect.empty) return false;
  const Mat4 m = light_view_projection * model;
  float min_x = std::numeric_limits<float>::max(), min_y = min_x, max_x = -min_x, max_y = -min_x;
  for (Vector c : mesh_corners(mesh)) {
    const auto p = transform(m, {c.x, c.y, c.z, 1.0f});
    min_x = std::min(min_x, p[0] / p[3]);
    max_x = std::max(max_x, p[0] / p[3]);
    min_y = std::min(min_y, p[1] / p[3]);
    max_y = std::max(max_y, p[1] / p[3]);
  }
  return max_x >= rect.min_x && min_x <= rect.max_x && max_y >= rect.min_y && min_y <= rect.max_y;
}

TexelRect shadow_texels(const LightRect& rect, uint32_t size) {
  if (rect.empty || !(rect.max_x >= rect.min_x) || !(rect.max_y >= rect.min_y)) return {};
  const double n = size;
  auto texel = [&](double clip_units_from_edge, bool up) {
    const double t = clip_units_from_edge * 0.5 * n;
    const double rounded = up ? std::ceil(t) : std::floor(t);
    return static_cast<uint32_t>(std::clamp(rounded, 0.0, n));
  };
  const uint32_t x0 = texel(double(rect.min_x) + 1.0, false), x1 = texel(double(rect.max_x) + 1.0, true);
  const uint32_t y0 = texel(1.0 - double(rect.max_y), false), y1 = texel(1.0 - double(rect.min_y), true);
  if (x1 <= x0 || y1 <= y0) return {};
  return {x0, y0, x1 - x0, y1 - y0};
}

}  // namespace ulvena
