// Building triangle colliders and answering the capsule and ray queries of players, enemies and the camera.
#include "hullark/src/bvh/collider.h"

#include <algorithm>
#include <cmath>

namespace hullark {

// Walks `indices` in triples. The cross product's squared length is four times the squared area,
// so near-zero triangles are dropped before normalising. The kept triple (0, 3, 1) of (0,0,0),
// (0,0,1), (1,0,0) gives the edges (0,0,1) and (1,0,0), whose cross product is (0, 1, 0): an
// up-facing unit normal.
MeshCollider build_mesh_collider(std::span<const Vector> positions, std::span<const uint32_t> indices) {
  MeshCollider collider;
  const size_t count = positions.size();
  // Written as i + 3 <= size so that it cannot wrap. With 11 indices the triples start at 0, 3 and
  // 6; at i = 9, 12 > 11 ends the loop and drops the partial pair.
  for (size_t i = 0; i + 3 <= indices.size(); i += 3) {
    const uint32_t ia = indices[i], ib = indices[i + 1], ic = indices[i + 2];
    if (ia >= count || ib >= count || ic >= count) continue;
    const Vector a = positions[ia], b = positions[ib], c = positions[ic];
    const Vector n = cross(b - a, c - a);
    const float len2 = dot(n, n);
    // A NaN corner makes len2 NaN, which is kept as the rules only drop |n|^2 <= 1e-12.
    if (len2 <= 1e-12f) continue;
    collider.triangles.push_back({a, b, c});
    collider.normals.push_back(n * (1.0f / std::sqrt(len2)));
    collider.bounds.grow(a);
    collider.bounds.grow(b);
    collider.bounds.grow(c);
  }
  // Box i holds triangle i, so the tree's items index `triangles` and `normals` directly.
  if (collider.triangles.size() > kMaxTrianglesWithoutTree) {
    std::vector<Aabb> boxes(collider.triangles.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
      const Triangle& t = collider.triangles[i];
      boxes[i].grow(t.a);
      boxes[i].grow(t.b);
      boxes[i].grow(t.c);
    }
    collider.bvh = Bvh::build(boxes);
  }
  return collider;
}

// The tree's item i is collider i, because box i is that collider's bounds. A collider without
// triangles keeps an empty box, which overlaps no query.
ColliderSet::ColliderSet(std::vector<MeshCollider> list) : colliders(std::move(list)) {
  std::vector<Aabb> boxes(colliders.size());
  for (size_t i = 0; i < boxes.size(); ++i) boxes[i] = colliders[i].bounds;
  bvh = Bvh::build(boxes);
}

// Tests the regions in order (vertex a, vertex b, edge ab, vertex c, edge ac, edge bc, face) and
// returns at the first match. For a = (0,0,0), b = (2,0,0), c = (0,0,2) and p = (1,5,-1): d1 = 2,
// d3 = -2 and vc = -8, so the edge ab case returns a + ab·0.5 = (1,0,0).
Vector closest_point_on_triangle(const Triangle& t, Vector p) {
  const Vector ab = t.b - t.a, ac = t.c - t.a, ap = p - t.a;
  const float d1 = dot(ab, ap), d2 = dot(ac, ap);
  if (d1 <= 0.0f && d2 <= 0.0f) return t.a;

  const Vector bp = p - t.b;
  const float d3 = dot(ab, bp), d4 = dot(ac, bp);
  if (d3 >= 0.0f && d4 <= d3) return t.b;

  const float vc = d1 * d4 - d3 * d2;
  if (vc <= 0.0f && d1 >= 0.0f && d3 <= 0.0f) return t.a + ab * (d1 / (d1 - d3));

  const Vector cp = p - t.c;
  const float d5 = dot(ab, cp), d6 = dot(ac, cp);
  if (d6 >= 0.0f && d5 <= d6) return t.c;

  const float vb = d5 * d2 - d1 * d6;
  if (vb <= 0.0f && d2 >= 0.0f && d6 <= 0.0f) return t.a + ac * (d2 / (d2 - d6));

  const float va = d3 * d6 - d5 * d4;
  if (va <= 0.0f && (d4 - d3) >= 0.0f && (d5 - d6) >= 0.0f)
    return t.b + (t.c - t.b) * ((d4 - d3) / ((d4 - d3) + (d5 - d6)));

  // Only the face case is left here. va, vb and vc are the unnormalised barycentric weights of a,
  // b and c.
  const float denom = 1.0f / (va + vb + vc);
  return t.a + ab * (vb * denom) + ac * (vc * denom);
}

namespace {

// Candidate lists reused between queries on the same thread: the queries run for every actor every frame.
struct Scratch {
  std::vector<uint32_t> colliders;
  std::vector<uint32_t> triangles;
};
Scratch& scratch() {
  // Each thread gets its own lists. A query must not start another query on the same thread while
  // it still reads these lists.
  thread_local Scratch s;
  return s;
}

// The triangles of `collider` worth testing: all of them without a tree, else the tree's candidates.
template <typename Query>
std::span<const uint32_t> candidate_triangles(const MeshCollider& collider, std::vector<uint32_t>& out, Query&& query) {
  // The returned span views `out`, so it is valid only until the next call clears it.
  out.clear();
  if (!collider.bvh) {
    for (uint32_t i = 0; i < collider.triangles.size(); ++i) out.push_back(i);
  } else {
    query(*collider.bvh, out);
  }
  return out;
}

}  // namespace

// The capsule of the tests has radius 0.25 and its centres 0.5 apart, so height = 1.0 and max_step
// = 0.6. The query box spans x ± r and z ± r, and in y runs from the feet to the top.
CapsuleResult collide_capsule(const ColliderSet& world, const Capsule& capsule, float vy) {
  CapsuleResult result;
  const float x = capsule.lower.x, y0 = capsule.lower.y, z = capsule.lower.z;
  const float y1 = capsule.upper.y, r = capsule.radius;
  const Aabb query{{x - r, y0 - r, z - r}, {x + r, y1 + r, z + r}};
  const float feet = y0 - r;
  const float height = y1 - y0 + 2.0f * r;
  const float max_step = 0.6f * height;
  const Vector a{x, y0, z};
  const Vector d{0.0f, y1 - y0, 0.0f};  // segment from the lower to the upper centre
  const float d2 = dot(d, d);

  Scratch& s = scratch();
  s.colliders.clear();
  query_aabb(world.bvh, query, s.colliders);
  for (uint32_t ci : s.colliders) {
    if (ci >= world.colliders.size()) continue;
    const MeshCollider& collider = world.colliders[ci];
    // The collider tree never tests its leaves, so each collider box is checked again here.
    if (!overlaps(collider.bounds, query)) continue;
    auto tris = candidate_triangles(collider, s.triangles,
                                    [&](const Bvh& bvh, std::vector<uint32_t>& out) { query_aabb(bvh, query, out); });
    for (uint32_t ti : tris) {
      if (ti >= collider.triangles.size() || ti >= collider.normals.size()) continue;
      const Triangle& t = collider.triangles[ti];
      const Vector n = collider.normals[ti];
      // A NaN normal fails this comparison and takes the wall branch.
      if (n.y > 0.5f) {
        // Floor: the height of the triangle's plane straight under (x, z).
        const float e1x = t.b.x - t.a.x, e1z = t.b.z - t.a.z;
        const float e2x = t.c.x - t.a.x, e2z = t.c.z - t.a.z;
        // Solves for the barycentric u and v of (x, z) in the triangle's xz projection by Cramer's
        // rule. A near-vertical triangle has det near 0 and is skipped.
        const float det = e1x * e2z - e2x * e1z;
        if (std::fabs(det) < 1e-10f) continue;
        const float px = x - t.a.x, pz = z - t.a.z;
        const float u = (px * e2z - e2x * pz) / det;
        const float v = (e1x * pz - px * e1z) / det;
        if (!(u >= -1e-4f && v >= -1e-4f && u + v <= 1.0001f)) continue;
        const float h = t.a.y + u * (t.b.y - t.a.y) + v * (t.c.y - t.a.y);
        const float above_feet = h - feet;
        // Written as the accepted range so that a NaN height is never taken for ground.
        if (!(above_feet >= -0.2f && above_feet <= max_step)) continue;
        // When moving up, a floor more than 0.05 above the feet is not taken as ground.
        if (vy > 0.0f && above_feet > 0.05f) continue;
        if (!result.grounded || h > result.ground_y) {
          result.ground_y = h;
          result.ground_normal = n;
          result.grounded = true;
        }
      } else {
        // Wall (and NaN normals): push the capsule's axis out of the triangle.
        const Vector q1 = closest_point_on_triangle(t, a);
        Vector k = a;
        if (!(d2 < 1e-10f)) k = a + d * std::clamp(dot(q1 - a, d) / d2, 0.0f, 1.0f);
        const Vector q2 = closest_point_on_triangle(t, k);
        const Vector delta = k - q2;
        const float dist2 = dot(delta, delta);
        // A push needs a direction, so an axis lying in the surface (dist2 < 1e-10) adds nothing.
        // A wall 0.1 from the axis with r = 0.25 adds 0.15 along delta.
        if (dist2 >= 1e-10f && dist2 < r * r) {
          const float dist = std::sqrt(dist2);
          result.push = result.push + delta * ((r - dist) / dist);
        }
      }
    }
  }
  return result;
}

std::optional<float> raycast(const ColliderSet& world, Vector o, Vector dir, float max_distance) {
  // A zero component gives an infinite reciprocal, which the slab test handles.
  const Vector inv{1.0f / dir.x, 1.0f / dir.y, 1.0f / dir.z};
  std::optional<float> nearest;
  Scratch& s = scratch();
  s.colliders.clear();
  query_ray(world.bvh, o, inv, max_distance, s.colliders);
  for (uint32_t ci : s.colliders) {
    if (ci >= world.colliders.size()) continue;
    const MeshCollider& collider = world.colliders[ci];
    auto tris = candidate_triangles(collider, s.triangles, [&](const Bvh& bvh, std::vector<uint32_t>& out) {
      query_ray(bvh, o, inv, max_distance, out);
    });
    for (uint32_t ti : tris) {
      if (ti >= collider.triangles.size() || ti >= collider.normals.size()) continue;
      const Triangle& t = collider.triangles[ti];
      // Uses the Möller–Trumbore test: u, v and the distance `hit` are ratios to det.
      const Vector e1 = t.b - t.a, e2 = t.c - t.a;
      const Vector w = cross(dir, e2);
      const float det = dot(e1, w);
      if (std::fabs(det) < 1e-8f) continue;
      const Vector sv = o - t.a;
      const float u = dot(sv, w) / det;
      if (!(u >= 0.0f && u <= 1.0f)) continue;
      const Vector q = cross(sv, e1);
      const float v = dot(dir, q) / det;
      if (!(v >= 0.0f && u + v <= 1.0f)) continue;
      const float hit = dot(e2, q) / det;
      // The 1e-4 floor keeps a surface at the origin itself from counting as a hit.
      if (hit > 1e-4f && hit <= max_distance && (!nearest || hit < *nearest)) nearest = hit;
    }
  }
  return nearest;
}

}  // namespace hullark
