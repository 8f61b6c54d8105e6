// Swept tubes, ellipsoids and boxes with smooth normals and skin weights.
#include "tools/chargen/figure.h"

#include <cstring>
#include <map>
#include <numbers>
#include <tuple>
#include <utility>

namespace chargen {

constexpr float kPi = std::numbers::pi_v<float>;

int Figure::image(EncodedImage img) {
  images.push_back(std::move(img));
  return int(images.size()) - 1;
}

// Searches surfaces by material name in order. The image index only applies on the first call for
// a name; later calls return the existing surface and ignore `img`. The returned reference points
// into a vector, so it is invalidated when a later call adds a new material.
Surface& Figure::surface(const std::string& name, int img) {
  for (Surface& s : surfaces)
    if (s.material == name) return s;
  surfaces.push_back(Surface{name, img, {}, {}});
  return surfaces.back();
}

namespace {

// Appends a piece to a surface with normals averaged over every vertex of the piece at the same position, so
// texture seams and poles stay smooth. Vertices no triangle uses (rings collapsed to a point) are dropped.
void append_smooth(Surface& out, const std::vector<Vertex>& all, std::vector<uint32_t> idx) {
  // Compacts the piece to the vertices its triangles use, in order of first use. For example, idx
  // {5,2,5} becomes verts [all[5], all[2]] and idx {0,1,0}.
  std::vector<int> remap(all.size(), -1);
  std::vector<Vertex> verts;
  for (uint32_t& i : idx) {
    if (remap[i] < 0) {
      remap[i] = int(verts.size());
      verts.push_back(all[i]);
    }
    i = uint32_t(remap[i]);
  }
  // The cross product's length is twice the triangle's area, so larger triangles pull a shared
  // normal harder.
  std::vector<V3> face_sum(verts.size());
  for (size_t t = 0; t + 2 < idx.size(); t += 3) {
    const V3 a = verts[idx[t]].p, b = verts[idx[t + 1]].p, c = verts[idx[t + 2]].p;
    const V3 n = cross(b - a, c - a);  // area-weighted
    for (int k = 0; k < 3; ++k) face_sum[idx[t + k]] = face_sum[idx[t + k]] + n;
  }
  // Keys are the raw float bits, so only bit-identical positions merge; 0.0 and -0.0 stay apart.
  std::map<std::tuple<uint32_t, uint32_t, uint32_t>, V3> by_position;
  auto key = [](V3 p) {
    uint32_t x, y, z;
    std::memcpy(&x, &p.x, 4), std::memcpy(&y, &p.y, 4), std::memcpy(&z, &p.z, 4);
    return std::tuple{x, y, z};
  };
  // Sums the face normals of every vertex at one position, such as the duplicated seam column of a
  // tube or the collapsed pole ring of an ellipsoid.
  for (size_t i = 0; i < verts.size(); ++i) by_position[key(verts[i].p)] = by_position[key(verts[i].p)] + face_sum[i];
  const uint32_t base = uint32_t(out.vertices.size());
  for (Vertex& v : verts) {
    const V3 n = by_position[key(v.p)];
    // A position whose triangles all cancel or vanish gets +y rather than a NaN from normalizing
    // zero.
    v.n = length(n) > 1e-12f ? normalized(n) : V3{0, 1, 0};
    out.vertices.push_back(v);
  }
  // Indices are offset because the surface may already hold vertices from earlier pieces.
  for (uint32_t i : idx) out.indices.push_back(base + i);
}

}  // namespace

void Figure::piece(Surface& out, const std::vector<Vertex>& verts, std::vector<uint32_t> idx) {
  append_smooth(out, verts, std::move(idx));
}

void Figure::tube(Surface& out, const std::vector<Ring>& rings, int sides, Rgb color, bool cap_start, bool cap_end,
                  float u_turns) {
  std::vector<Vertex> verts;
  std::vector<uint32_t> idx;
  // Each ring has sides+1 vertices. The last one repeats the first position via k % sides but
  // carries u = u_turns, so the texture does not wrap backwards across the seam.
  const int stride = sides + 1;
  for (const Ring& r : rings) {
    for (int k = 0; k <= sides; ++k) {
      const float a = 2 * kPi * float(k % sides) / float(sides);
      const V3 p = r.centre + r.side * (std::cos(a) * r.r_side) + r.fwd * (std::sin(a) * r.r_fwd);
      verts.push_back(Vertex{p, {}, u_turns * float(k) / float(sides), r.v, color, r.skin(p)});
    }
  }
  // Drops near-zero-area triangles, for example quads next to a ring of zero radius. Vertices they
  // leave unused are then removed by append_smooth.
  auto skip_degenerate = [&](uint32_t a, uint32_t b, uint32_t c) {
    const V3 n = cross(verts[b].p - verts[a].p, verts[c].p - verts[a].p);
    if (dot(n, n) > 1e-16f) idx.insert(idx.end(), {a, b, c});
  };
  for (size_t i = 0; i + 1 < rings.size(); ++i)
    for (int k = 0; k < sides; ++k) {
      // a and b lie on ring i, d and c on ring i+1; the quad is split along a–c.
      const uint32_t a = uint32_t(i * stride + k), b = a + 1, c = a + stride + 1, d = a + stride;
      skip_degenerate(a, b, c);
      skip_degenerate(a, c, d);
    }
  auto cap = [&](const Ring& r, uint32_t first, bool at_end) {
    // The fan's centre vertex sits at the ring centre, with u at the middle of the wrap.
    const uint32_t pole = uint32_t(verts.size());
    verts.push_back(Vertex{r.centre, {}, 0.5f * u_turns, r.v, color, r.skin(r.centre)});
    for (int k = 0; k < sides; ++k) {
      const uint32_t a = first + k, b = first + k + 1;
      // The winding is reversed between the two ends so each cap faces away from the tube.
      if (at_end)
        skip_degenerate(pole, a, b);
      else
        skip_degenerate(pole, b, a);
    }
  };
  if (cap_start) cap(rings.front(), 0, false);
  if (cap_end) cap(rings.back(), uint32_t((rings.size() - 1) * stride), true);
  append_smooth(out, verts, idx);
}

std::vector<Ring> limb_rings(const Limb& limb, float s0, float s1, int rings, const std::function<float(float)>& grow) {
  // Removes the axis component from fwd, so fwd and side are perpendicular to the axis and to each
  // other.
  const V3 fwd = normalized(limb.fwd - limb.axis * dot(limb.axis, limb.fwd));
  const V3 side = cross(fwd, limb.axis);
  std::vector<Ring> out;
  for (int i = 0; i <= rings; ++i) {
    // Produces rings+1 evenly spaced rings. For example, s0=0, s1=1, rings=4 gives s = 0, 0.25,
    // 0.5, 0.75, 1.
    const float s = s0 + (s1 - s0) * float(i) / float(rings);
    const Section sec = limb.profile(s);
    const float g = grow ? grow(s) : 0.0f;
    out.push_back(
        Ring{limb.point(s) + fwd * sec.off_fwd, side, fwd, sec.r_side + g, sec.r_fwd + g, s * 4.0f, limb.skin});
  }
  return out;
}

void Figure::layer(Surface& out, const Limb& limb, float s0, float s1, int rings, int sides, Rgb color,
                   const std::function<float(float)>& grow, bool cap_start, bool cap_end) {
  std::vector<Ring> rs = limb_rings(limb, s0, s1, rings, grow);
  // A lip from the layer's rim in to just under the limb's surface hides the gap between cloth and body.
  auto lip = [&](const Ring& r) {
    Ring in = r;
    // Recovers how much this ring was grown, by comparing it with the bare limb profile at s =
    // v/4. The lip ring then sits 0.002 inside the limb. For example, r_side 0.06 over a limb of
    // 0.05 gives g = 0.01 and a lip radius of 0.048.
    const float g = grow ? std::max(0.0f, r.r_side - limb.profile((r.v) / 4.0f).r_side) : 0.0f;
    in.r_side = std::max(0.0f, r.r_side - g - 0.002f);
    in.r_fwd = std::max(0.0f, r.r_fwd - g - 0.002f);
    return in;
  };
  // Lips are added only on open ends of a grown layer; an ungrown layer has no gap to hide.
  if (!cap_start && grow) rs.insert(rs.begin(), lip(rs.front()));
  if (!cap_end && grow) rs.push_back(lip(rs.back()));
  tube(out, rs, sides, color, cap_start, cap_end);
}

void Figure::ellipsoid(Surface& out, V3 centre, V3 radii, int rings, int sides, Rgb color, const Skin& skin,
                       const std::function<float(float, float)>& radius_scale) {
  // Rings from the bottom pole to the top; side axis -x so that u = 0.25 faces +z.
  std::vector<Vertex> verts;
  std::vector<uint32_t> idx;
  const int stride = sides + 1;
  for (int i = 0; i <= rings; ++i) {
    // Latitude runs from -π/2 (the bottom pole) to +π/2 (the top).
    const float lat = -kPi / 2 + kPi * float(i) / float(rings);
    for (int k = 0; k <= sides; ++k) {
      const float lon = 2 * kPi * float(k % sides) / float(sides);
      const float sc = radius_scale ? radius_scale(lat, lon) : 1.0f;
      // The x term is negated so that lon = π/2, i.e. u = 0.25, points along +z.
      const V3 d{-std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
      // Pole rings are forced onto the y axis so all their vertices coincide and merge when
      // smoothed.
      const V3 p = (i == 0 || i == rings) ? centre + V3{0, d.y * radii.y * sc, 0}
                                          : centre + V3{d.x * radii.x * sc, d.y * radii.y * sc, d.z * radii.z * sc};
      verts.push_back(Vertex{p, {}, float(k) / float(sides), 1.0f - float(i) / float(rings), color, skin});
    }
  }
  for (int i = 0; i < rings; ++i)
    for (int k = 0; k < sides; ++k) {
      const uint32_t a = uint32_t(i * stride + k), b = a + 1, c = a + stride + 1, d = a + stride;
      // The first and last bands each drop the triangle whose two pole vertices coincide.
      if (i > 0) idx.insert(idx.end(), {a, b, c});
      if (i < rings - 1) idx.insert(idx.end(), {a, c, d});
    }
  append_smooth(out, verts, idx);
}

void Figure::box(Surface& out, V3 lo, V3 hi, Rgb color, const Skin& skin) {
  // Flat faces: each face has its own four vertices, so normals stay per face.
  const V3 c[8] = {{lo.x, lo.y, lo.z}, {hi.x, lo.y, lo.z}, {hi.x, hi.y, lo.z}, {lo.x, hi.y, lo.z},
                   {lo.x, lo.y, hi.z}, {hi.x, lo.y, hi.z}, {hi.x, hi.y, hi.z}, {lo.x, hi.y, hi.z}};
  // Each face's corners are ordered so the cross product points outward. For example, the first
  // face at hi.z gets +z, provided lo < hi on every axis.
  const int faces[6][4] = {{4, 5, 6, 7}, {1, 0, 3, 2}, {5, 1, 2, 6}, {0, 4, 7, 3}, {7, 6, 2, 3}, {0, 1, 5, 4}};
  for (const auto& f : faces) {
    const uint32_t base = uint32_t(out.vertices.size());
    const V3 n = normalized(cross(c[f[1]] - c[f[0]], c[f[2]] - c[f[0]]));
    const float uv[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
    for (int k = 0; k < 4; ++k) out.vertices.push_back(Vertex{c[f[k]], n, uv[k][0], uv[k][1], color, skin});
    // Box vertices bypass append_smooth, which keeps the hard edges.
    out.indices.insert(out.indices.end(), {base, base + 1, base + 2, base, base + 2, base + 3});
  }
}

}  // namespace chargen
