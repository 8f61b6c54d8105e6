// Triangle colliders, the level's collider set, and the capsule and ray queries against it.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "hullark/src/bvh/bvh.h"

namespace hullark {

// Colliders with more triangles than this get a hierarchy of their own; smaller ones are tested whole.
inline constexpr size_t kMaxTrianglesWithoutTree = 16;

struct Triangle {
  Vector a, b, c;
};

struct MeshCollider {
  std::optional<Bvh> bvh;           // present from 17 triangles on
  std::vector<Triangle> triangles;  // corners in index order
  std::vector<Vector> normals;      // unit normal of each triangle
  Aabb bounds;                      // box of all kept corners; empty without triangles
};

// Degenerate triangles and triples with an index outside `positions` are dropped; a trailing partial triple
// is ignored.
MeshCollider build_mesh_collider(std::span<const Vector> positions, std::span<const uint32_t> indices);

struct ColliderSet {
  Bvh bvh;  // over the colliders' bounds, item = collider index
  std::vector<MeshCollider> colliders;

  ColliderSet() = default;  // the empty world
  explicit ColliderSet(std::vector<MeshCollider> colliders);
};

// A vertical capsule: only lower.x, lower.y, lower.z, upper.y and radius are read.
struct Capsule {
  Vector lower;  // centre of the lower sphere
  Vector upper;  // centre of the upper sphere
  float radius = 0.0f;
};

struct CapsuleResult {
  float ground_y = -kInfinity;  // highest accepted floor height, -inf without ground
  Vector ground_normal{0.0f, 1.0f, 0.0f};
  Vector push;  // sum of the wall push-outs
  bool grounded = false;
};

Vector closest_point_on_triangle(const Triangle& t, Vector p);

// Ground under the capsule and wall push-out; `vertical_velocity` > 0 ignores floors more than 0.05 above the feet.
CapsuleResult collide_capsule(const ColliderSet& world, const Capsule& capsule, float vertical_velocity);

// Distance to the nearest triangle hit along the unit `direction` within (1e-4, max_distance].
std::optional<float> raycast(const ColliderSet& world, Vector origin, Vector direction, float max_distance);

}  // namespace hullark
