// Triangle soup building blocks of the generated levels.
#include "tools/levelgen/geometry.h"

#include <numbers>

namespace levelgen {

constexpr float kPi = std::numbers::pi_v<float>;

// positions, normals and uvs are parallel arrays: vertex i has positions[i], normals[i] and
// uvs[2i], uvs[2i+1]. Every call appends a new vertex, so nothing is shared unless the caller
// reuses the returned index.
uint32_t Geometry::vertex(V3 p, V3 n, float u, float v) {
  positions.push_back(p);
  normals.push_back(normalized(n));
  uvs.push_back(u);
  uvs.push_back(v);
  return static_cast<uint32_t>(positions.size() - 1);
}

namespace {

// Texture coordinates from world position, projected on the plane the face is closest to.
void planar_uv(V3 p, V3 n, float scale, float& u, float& v) {
  // The dominant axis of the normal picks the projection, and ties prefer y, then x. A floor with
  // normal (0,1,0) maps to u = x·scale, v = z·scale. On walls v = -y·scale, so v shrinks going up.
  const float ax = std::fabs(n.x), ay = std::fabs(n.y), az = std::fabs(n.z);
  if (ay >= ax && ay >= az) {
    u = p.x * scale, v = p.z * scale;
  } else if (ax >= az) {
    u = p.z * scale, v = -p.y * scale;
  } else {
    u = p.x * scale, v = -p.y * scale;
  }
}

}  // namespace

// The four corners must run in order around the quad. It is split along the a–c diagonal, and both
// halves keep the same winding.
void Geometry::quad(V3 a, V3 b, V3 c, V3 d, float uv_scale) {
  triangle(a, b, c, uv_scale);
  triangle(a, c, d, uv_scale);
}

// The face normal comes from the winding: it points towards the side from which a, b, c run
// counter-clockwise. All three vertices get this normal, which gives flat shading, and each
// triangle adds three new vertices. The cutoff drops triangles whose doubled area is under 1e-5.
void Geometry::triangle(V3 a, V3 b, V3 c, float uv_scale) {
  const V3 n = cross(b - a, c - a);
  if (dot(n, n) < 1e-10f) return;  // never write degenerate triangles
  for (V3 p : {a, b, c}) {
    float u, v;
    planar_uv(p, n, uv_scale, u, v);
    indices.push_back(vertex(p, n, u, v));
  }
}

// Part's indices are shifted by g's vertex count before appending. If g holds 10 vertices, part's
// index 2 becomes 12.
void append(Geometry& g, const Geometry& part) {
  const auto first = static_cast<uint32_t>(g.positions.size());
  g.positions.insert(g.positions.end(), part.positions.begin(), part.positions.end());
  g.normals.insert(g.normals.end(), part.normals.begin(), part.normals.end());
  g.uvs.insert(g.uvs.end(), part.uvs.begin(), part.uvs.end());
  for (uint32_t i : part.indices) g.indices.push_back(first + i);
}

// The box is built in frame f: x from -hx to hx, z from -hz to hz, y from y0 to y1. Every face is
// wound to face outward, and the bottom is added only on request.
void box(Geometry& g, const Frame& f, float hx, float hz, float y0, float y1, float uv, bool bottom) {
  auto p = [&](float x, float y, float z) { return f.apply({x, y, z}); };
  g.quad(p(-hx, y1, hz), p(hx, y1, hz), p(hx, y1, -hz), p(-hx, y1, -hz), uv);    // top
  g.quad(p(-hx, y0, hz), p(hx, y0, hz), p(hx, y1, hz), p(-hx, y1, hz), uv);      // +z
  g.quad(p(hx, y0, -hz), p(-hx, y0, -hz), p(-hx, y1, -hz), p(hx, y1, -hz), uv);  // -z
  g.quad(p(hx, y0, hz), p(hx, y0, -hz), p(hx, y1, -hz), p(hx, y1, hz), uv);      // +x
  g.quad(p(-hx, y0, -hz), p(-hx, y0, hz), p(-hx, y1, hz), p(-hx, y1, -hz), uv);  // -x
  if (bottom) g.quad(p(-hx, y0, -hz), p(hx, y0, -hz), p(hx, y0, hz), p(-hx, y0, hz), uv);
}

void cylinder(Geometry& g, V3 base, float r0, float r1, float height, int sides, float uv, bool top) {
  // A cone with r0 1, r1 0 and height 2 gives a slope of 0.5, so each side normal is normalized(d
  // + (0, 0.5, 0)) and tilts upward.
  const float slope = (r0 - r1) / height;  // outward lean of the side normals
  for (int i = 0; i < sides; ++i) {
    const float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides;
    const V3 d0{std::cos(a0), 0, std::sin(a0)}, d1{std::cos(a1), 0, std::sin(a1)};
    const V3 b0 = base + d0 * r0, b1 = base + d1 * r0;
    const V3 t0 = base + d0 * r1 + V3{0, height, 0}, t1 = base + d1 * r1 + V3{0, height, 0};
    // u is the arc length around the base circle times uv, and v runs from 0 down to -height·uv.
    // Each side gets its own four vertices, so the seam at angle 0 is duplicated.
    const float u0 = float(i) / sides * 2 * kPi * r0 * uv, u1 = float(i + 1) / sides * 2 * kPi * r0 * uv;
    const V3 n0 = normalized(d0 + V3{0, slope, 0}), n1 = normalized(d1 + V3{0, slope, 0});
    const uint32_t i0 = g.vertex(b0, n0, u0, 0), i1 = g.vertex(b1, n1, u1, 0);
    const uint32_t i2 = g.vertex(t1, n1, u1, -height * uv), i3 = g.vertex(t0, n0, u0, -height * uv);
    // Seen from outside, (b0, t0, t1) runs counter-clockwise with the angle growing towards +z from +x. A cone's
    // apex (or a point at the base) collapses one of the two triangles, which is left out.
    if (r1 > 0.001f) g.indices.insert(g.indices.end(), {i0, i3, i2});
    if (r0 > 0.001f) g.indices.insert(g.indices.end(), {i0, i2, i1});
    // The top cap is a fan of flat triangles to the centre of the top. There is never a bottom
    // cap.
    if (top && r1 > 0.001f) g.triangle(base + V3{0, height, 0}, t1, t0, uv);
  }
}

// A latitude–longitude ellipsoid: phi goes from -π/2 at ring 0 to π/2 at the last ring. The normal
// of the surface point c + r·n is normalized(n / r), componentwise. For a sphere this reduces to n
// itself.
void blob(Geometry& g, V3 c, V3 r, int sides, int rings, float uv) {
  auto point = [&](int i, int j, V3& n) {
    const float phi = kPi * j / rings - kPi / 2, theta = 2 * kPi * i / sides;
    n = {std::cos(phi) * std::cos(theta), std::sin(phi), std::cos(phi) * std::sin(theta)};
    return V3{c.x + r.x * n.x, c.y + r.y * n.y, c.z + r.z * n.z};
  };
  for (int j = 0; j < rings; ++j) {
    for (int i = 0; i < sides; ++i) {
      V3 n00, n10, n11, n01;
      const V3 p00 = point(i, j, n00), p10 = point(i + 1, j, n10), p11 = point(i + 1, j + 1, n11),
               p01 = point(i, j + 1, n01);
      auto vtx = [&](V3 p, V3 n, int a, int b) {
        const V3 nn = normalized({n.x / r.x, n.y / r.y, n.z / r.z});
        return g.vertex(p, nn, float(a) / sides * 4 * uv * r.x, float(b) / rings * 2 * uv * r.y);
      };
      const uint32_t a = vtx(p00, n00, i, j), b = vtx(p10, n10, i + 1, j), d = vtx(p11, n11, i + 1, j + 1),
                     e = vtx(p01, n01, i, j + 1);
      // Skip the collapsed triangles at the poles.
      if (j > 0) g.indices.insert(g.indices.end(), {a, e, b});
      if (j < rings - 1) g.indices.insert(g.indices.end(), {b, e, d});
    }
  }
}

// The slope climbs along the frame's local +z, from height y0 at z 0 to y1 at z length, and is
// 2·hw wide. There are two side triangles and a back wall, but no underside.
void ramp(Geometry& g, const Frame& f, float hw, float length, float y0, float y1) {
  auto p = [&](float x, float y, float z) { return f.apply({x, y, z}); };
  g.quad(p(-hw, y0, 0), p(-hw, y1, length), p(hw, y1, length), p(hw, y0, 0), 0.25f);     // the slope
  g.triangle(p(hw, y0, 0), p(hw, y1, length), p(hw, y0, length));                        // +x side
  g.triangle(p(-hw, y0, 0), p(-hw, y0, length), p(-hw, y1, length));                     // -x side
  g.quad(p(-hw, y0, length), p(hw, y0, length), p(hw, y1, length), p(-hw, y1, length));  // back
}

void heightfield(Geometry& g, float x0, float z0, float x1, float z1, float cell,
                 const std::function<float(float, float)>& h, float uv) {
  // The cell counts are rounded, with a minimum of 1, and dx and dz are recomputed so the grid
  // ends exactly at x1 and z1. A 10-wide span with cell 3 becomes 3 cells of 3.33. Unlike quad,
  // neighbouring cells share vertices.
  const int nx = std::max(1, int(std::lround((x1 - x0) / cell)));
  const int nz = std::max(1, int(std::lround((z1 - z0) / cell)));
  const float dx = (x1 - x0) / nx, dz = (z1 - z0) / nz;
  const auto base = static_cast<uint32_t>(g.positions.size());
  for (int j = 0; j <= nz; ++j) {
    for (int i = 0; i <= nx; ++i) {
      const float x = x0 + i * dx, z = z0 + j * dz;
      // Central differences for a smooth normal.
      const float gx = (h(x + 0.5f * dx, z) - h(x - 0.5f * dx, z)) / dx;
      const float gz = (h(x, z + 0.5f * dz) - h(x, z - 0.5f * dz)) / dz;
      g.vertex({x, h(x, z), z}, {-gx, 1, -gz}, x * uv, z * uv);
    }
  }
  const auto at = [&](int i, int j) { return base + uint32_t(j * (nx + 1) + i); };
  for (int j = 0; j < nz; ++j) {
    for (int i = 0; i < nx; ++i) {
      // Facing up: (i, j), (i, j+1), (i+1, j+1) runs counter-clockwise seen from above.
      g.indices.insert(g.indices.end(),
                       {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j), at(i + 1, j + 1), at(i + 1, j)});
    }
  }
}

void path_strip(Geometry& g, const std::vector<V3>& pts, float width, float lift,
                const std::function<float(float, float)>& h, float step) {
  std::vector<V3> samples;
  // Each segment is cut into pieces no longer than step on the ground. A length of 5 with step 2
  // gives 3 pieces, starting at fractions 0, 1/3 and 2/3. The final point is appended after the
  // loop.
  for (size_t k = 0; k + 1 < pts.size(); ++k) {
    const V3 a = pts[k], b = pts[k + 1];
    const float len = ground_distance(a, b);
    const int n = std::max(1, int(std::ceil(len / step)));
    for (int i = 0; i < n; ++i) samples.push_back(a + (b - a) * (float(i) / n));
  }
  samples.push_back(pts.back());
  float along = 0;
  uint32_t prev_l = 0, prev_r = 0;
  for (size_t k = 0; k < samples.size(); ++k) {
    // The direction at each sample comes from its two neighbours. The end samples use their one
    // neighbour instead.
    const V3 a = samples[k == 0 ? 0 : k - 1], b = samples[k + 1 < samples.size() ? k + 1 : k];
    const V3 dir = normalized({b.x - a.x, 0, b.z - a.z});
    const V3 side{-dir.z * width * 0.5f, 0, dir.x * width * 0.5f};
    // along is the accumulated ground distance, so v keeps running across segment joins.
    if (k > 0) along += ground_distance(samples[k - 1], samples[k]);
    const V3 l = samples[k] + side, r = samples[k] - side;
    // Edge vertices are draped onto h plus lift with straight-up normals. Each cross-section is
    // shared with the next quad.
    const uint32_t il = g.vertex({l.x, h(l.x, l.z) + lift, l.z}, {0, 1, 0}, 0.0f, along * 0.25f);
    const uint32_t ir = g.vertex({r.x, h(r.x, r.z) + lift, r.z}, {0, 1, 0}, width * 0.25f, along * 0.25f);
    if (k > 0) {
      // Travelling along dir with `side` to the left: (prev_r, r, l) is counter-clockwise seen from above.
      g.indices.insert(g.indices.end(), {prev_r, prev_l, il, prev_r, il, ir});
    }
    prev_l = il, prev_r = ir;
  }
}

// Each consecutive pair of points gets a vertical quad from y0 to y1: n - 1 quads for an open
// strip, and n for a closed one, which wraps back to the first point. The side a wall faces
// follows the order of the points.
void wall_strip(Geometry& g, const std::vector<V3>& pts, float y0, float y1, bool closed, float uv) {
  const size_t n = pts.size();
  for (size_t k = 0; k + (closed ? 0 : 1) < n; ++k) {
    const V3 a = pts[k], b = pts[(k + 1) % n];
    g.quad({a.x, y0, a.z}, {b.x, y0, b.z}, {b.x, y1, b.z}, {a.x, y1, a.z}, uv);
  }
}

// Two vertical cards, at yaw and yaw + 90 degrees, cross at base. Each is w wide and h tall.
void cross_card(Geometry& g, V3 base, float w, float h, float yaw) {
  for (int k = 0; k < 2; ++k) {
    const float a = yaw + k * kPi / 2;
    const V3 d{std::cos(a) * w * 0.5f, 0, std::sin(a) * w * 0.5f};
    const V3 n{-d.z, 0, d.x};
    const V3 p0 = base - d, p1 = base + d;
    // Both sides, so the card shows from every direction under back-face culling.
    for (int side = 0; side < 2; ++side) {
      // The back face flips the normal, reverses the winding and mirrors u, so the texture is not
      // mirrored when seen from behind.
      const V3 nn = side ? n * -1.0f : n;
      const uint32_t i0 = g.vertex(p0, nn, side ? 1.0f : 0.0f, 1), i1 = g.vertex(p1, nn, side ? 0.0f : 1.0f, 1);
      const uint32_t i2 = g.vertex(p1 + V3{0, h, 0}, nn, side ? 0.0f : 1.0f, 0),
                     i3 = g.vertex(p0 + V3{0, h, 0}, nn, side ? 1.0f : 0.0f, 0);
      if (side == 0)
        g.indices.insert(g.indices.end(), {i0, i1, i2, i0, i2, i3});
      else
        g.indices.insert(g.indices.end(), {i0, i2, i1, i0, i3, i2});
    }
  }
}

}  // namespace levelgen
