// Capsule and ray queries against small hand-built worlds: steps, floors, walls, edges, trees and broken input.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <utility>

#include "hullark/src/bvh/collider.h"

namespace hullark {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// A square floor of side 2·half at height y, two triangles facing up.
MeshCollider floor_at(float y, float half = 10.0f) {
  std::vector<Vector> p{{-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half}};
  std::vector<uint32_t> i{0, 1, 2, 0, 2, 3};
  return build_mesh_collider(p, i);
}

// One large wall triangle in the plane x = wall_x, its edges far from the test capsules. (Each triangle pushes
// on its own: a quad would push twice near its diagonal.)
MeshCollider wall_at(float wall_x) {
  std::vector<Vector> p{{wall_x, -10, -10}, {wall_x, -10, 10}, {wall_x, 20, 0}};
  return build_mesh_collider(p, std::vector<uint32_t>{0, 1, 2});
}

ColliderSet world_of(std::vector<MeshCollider> colliders) { return ColliderSet(std::move(colliders)); }

// A capsule of full height 1.0 (radius 0.25, centres 0.5 apart) with its feet at `feet`.
Capsule capsule_with_feet(float x, float feet, float z) { return {{x, feet + 0.25f, z}, {x, feet + 0.75f, z}, 0.25f}; }

TEST(CollideCapsule, StepUpLimitIsSixTenthsOfTheHeight) {
  ColliderSet world = world_of({floor_at(1.0f)});
  struct Case {
    float feet, vy;
    bool grounded;
  } cases[] = {
      {0.7f, 0.0f, true},    // floor 0.3 above the feet: a step up
      {0.3f, 0.0f, false},   // 0.7 above: more than 0.6 x 1.0
      {1.25f, 0.0f, false},  // feet 0.25 above the floor: d = -0.25 < -0.2
      {0.9f, 2.0f, false},   // moving up, floor 0.1 above the feet is ignored
      {0.9f, -2.0f, true},   // the same floor is taken while falling
      {0.97f, 2.0f, true},   // moving up, floor 0.03 above the feet: within 0.05
      // Each bound just inside and just outside.
      {0.41f, 0.0f, true},   // 0.59 above: within 0.6 x 1.0
      {0.39f, 0.0f, false},  // 0.61 above
      {0.96f, 2.0f, true},   // moving up, 0.04 above: within 0.05
      {0.94f, 2.0f, false},  // moving up, 0.06 above
  };
  for (const Case& c : cases) {
    CapsuleResult r = collide_capsule(world, capsule_with_feet(0.3f, c.feet, -0.2f), c.vy);
    EXPECT_EQ(r.grounded, c.grounded) << "feet " << c.feet << " vy " << c.vy;
    if (c.grounded) {
      EXPECT_FLOAT_EQ(r.ground_y, 1.0f);
      EXPECT_FLOAT_EQ(r.ground_normal.y, 1.0f);
    } else {
      EXPECT_EQ(r.ground_y, -kInfinity);
      EXPECT_EQ(r.ground_normal, (Vector{0, 1, 0}));
    }
  }
}

TEST(CollideCapsule, FloorSlightlyBelowTheFeetCountsWithinACollider) {
  // The query box starts at the feet, so a flat floor below them is only reached through a collider whose box
  // reaches the capsule: here the floor shares its collider with a post far away.
  std::vector<Vector> p{{-10, 1, -10}, {-10, 1, 10}, {10, 1, 10}, {10, 1, -10}, {9, 1, 9}, {9.5f, 1, 9}, {9, 6, 9}};
  ColliderSet world = world_of({build_mesh_collider(p, std::vector<uint32_t>{0, 1, 2, 0, 2, 3, 4, 5, 6})});
  EXPECT_TRUE(collide_capsule(world, capsule_with_feet(0, 1.15f, 0), -3.0f).grounded);   // d = -0.15
  EXPECT_FALSE(collide_capsule(world, capsule_with_feet(0, 1.25f, 0), -3.0f).grounded);  // d = -0.25
  EXPECT_TRUE(collide_capsule(world, capsule_with_feet(0, 1.19f, 0), -3.0f).grounded);   // d = -0.19
  EXPECT_FALSE(collide_capsule(world, capsule_with_feet(0, 1.21f, 0), -3.0f).grounded);  // d = -0.21
  EXPECT_FALSE(collide_capsule(world_of({floor_at(1.0f)}), capsule_with_feet(0, 1.15f, 0), -3.0f).grounded);
}

TEST(CollideCapsule, HighestAcceptedFloorWins) {
  ColliderSet world = world_of({floor_at(0.0f), floor_at(0.4f), floor_at(-0.1f)});
  CapsuleResult r = collide_capsule(world, capsule_with_feet(0, 0.0f, 0), 0.0f);
  EXPECT_TRUE(r.grounded);
  EXPECT_FLOAT_EQ(r.ground_y, 0.4f);
}

TEST(CollideCapsule, FloorEdgeUnderThePointIsAccepted) {
  // One triangle whose edge from (0,0,0) to (2,0,0) runs exactly under the capsule at (1, z = 0).
  std::vector<Vector> p{{0, 0, 0}, {0, 0, 2}, {2, 0, 0}};
  std::vector<uint32_t> i{0, 1, 2};
  ColliderSet world = world_of({build_mesh_collider(p, i)});
  EXPECT_TRUE(collide_capsule(world, capsule_with_feet(1.0f, 0.0f, 0.0f), 0.0f).grounded);
  EXPECT_TRUE(collide_capsule(world, capsule_with_feet(1.0f, 0.0f, -0.00005f), 0.0f).grounded);
  EXPECT_FALSE(collide_capsule(world, capsule_with_feet(1.0f, 0.0f, -0.01f), 0.0f).grounded);

  // Across the far edge, from (0,0,2) to (2,0,0), where u + v = (x + z) / 2 reaches 1: a point within 1e-4 of it
  // counts, one beyond does not.
  struct Row {
    float x, z;
    bool grounded;
  } rows[] = {
      {1.0f, 1.0f, true},      // on the edge
      {1.0f, 1.00016f, true},  // u + v = 1.00008
      {1.0f, 1.00024f, false}, // u + v = 1.00012
  };
  for (const Row& r : rows)
    EXPECT_EQ(collide_capsule(world, capsule_with_feet(r.x, 0.0f, r.z), 0.0f).grounded, r.grounded) << r.z;

  // Two floor triangles sharing their far edge, from (-1.3, 0, 0.7) to (2.9, 0, -0.45): at these points of it the
  // rounded u + v is 1.00000012 in both, so only the tolerance keeps a capsule standing there on the floor.
  std::vector<Vector> q{{-0.9f, 0, -2.1f}, {-1.3f, 0, 0.7f}, {2.9f, 0, -0.45f}, {1.7f, 0, 2.6f}};
  ColliderSet quad = world_of({build_mesh_collider(q, std::vector<uint32_t>{0, 1, 2, 3, 2, 1})});
  for (const auto& [x, z] : {std::pair{-1.0647999f, 0.635599971f}, std::pair{2.52619982f, -0.347649992f}}) {
    CapsuleResult r = collide_capsule(quad, capsule_with_feet(x, 0.0f, z), 0.0f);
    EXPECT_TRUE(r.grounded) << x << " " << z;
  }
}

TEST(CollideCapsule, WallPushesAreSummed) {
  // Capsule axis at x = 0, radius 0.25; the wall at x = 0.1 is 0.1 from the axis: push 0.15 towards -x.
  Capsule c = capsule_with_feet(0, 0, 0);
  CapsuleResult one = collide_capsule(world_of({wall_at(0.1f)}), c, 0.0f);
  EXPECT_NEAR(one.push.x, -0.15f, 1e-6f);
  EXPECT_NEAR(one.push.y, 0.0f, 1e-6f);
  EXPECT_NEAR(one.push.z, 0.0f, 1e-6f);
  EXPECT_FALSE(one.grounded);

  CapsuleResult twice = collide_capsule(world_of({wall_at(0.1f), wall_at(0.1f)}), c, 0.0f);
  EXPECT_NEAR(twice.push.x, -0.3f, 1e-6f);

  CapsuleResult opposite = collide_capsule(world_of({wall_at(0.1f), wall_at(-0.1f)}), c, 0.0f);
  EXPECT_NEAR(opposite.push.x, 0.0f, 1e-6f);

  // A wall beyond the radius, and one exactly through the axis, push nothing.
  EXPECT_EQ(collide_capsule(world_of({wall_at(0.3f)}), c, 0.0f).push, (Vector{}));
  EXPECT_EQ(collide_capsule(world_of({wall_at(0.0f)}), c, 0.0f).push, (Vector{}));
}

TEST(CollideCapsule, WallAboveTheUpperSphereIsMeasuredFromTheAxisEnd) {
  // A horizontal-ish ceiling edge: a downward-facing triangle 0.1 above the upper centre pushes down.
  std::vector<Vector> p{{-10, 1.85f, -10}, {20, 1.85f, 0}, {-10, 1.85f, 10}};
  std::vector<uint32_t> i{0, 1, 2};  // normal -y: a wall by the rules (normal y <= 0.5)
  ColliderSet world = world_of({build_mesh_collider(p, i)});
  CapsuleResult r = collide_capsule(world, capsule_with_feet(0, 1.0f, 0), 0.0f);  // upper centre at 1.75
  EXPECT_NEAR(r.push.y, -0.15f, 1e-5f);
}

// A floor of n triangles: a strip of quads across x, with one extra triangle when n is odd.
MeshCollider strip(int triangles) {
  std::vector<Vector> p;
  std::vector<uint32_t> idx;
  for (int q = 0; q <= (triangles + 1) / 2; ++q) {
    p.push_back({float(q), 0.1f * q, 0});
    p.push_back({float(q), 0.1f * q, 1});
  }
  for (int t = 0; t < triangles; ++t) {
    const uint32_t q = t / 2;
    if (t % 2 == 0)
      idx.insert(idx.end(), {2 * q, 2 * q + 1, 2 * q + 3});
    else
      idx.insert(idx.end(), {2 * q, 2 * q + 3, 2 * q + 2});
  }
  return build_mesh_collider(p, idx);
}

TEST(CollideCapsule, SmallAndTreeCollidersAgree) {
  MeshCollider small = strip(16), big = strip(17);
  ASSERT_EQ(small.triangles.size(), 16u);
  ASSERT_EQ(big.triangles.size(), 17u);
  EXPECT_FALSE(small.bvh.has_value());
  ASSERT_TRUE(big.bvh.has_value());
  ColliderSet ws = world_of({small}), wb = world_of({big});
  // Over the first 16 triangles both worlds must answer alike, for ground and for rays.
  for (float x = 0.05f; x < 7.95f; x += 0.25f) {
    for (float z = 0.1f; z < 1.0f; z += 0.3f) {
      Capsule c = capsule_with_feet(x, 0.1f * x - 0.1f, z);
      CapsuleResult a = collide_capsule(ws, c, 0.0f), b = collide_capsule(wb, c, 0.0f);
      EXPECT_EQ(a.grounded, b.grounded) << x;
      EXPECT_EQ(a.ground_y, b.ground_y) << x;
      auto ra = raycast(ws, {x, 5, z}, {0, -1, 0}, 10.0f), rb = raycast(wb, {x, 5, z}, {0, -1, 0}, 10.0f);
      ASSERT_EQ(ra.has_value(), rb.has_value()) << x;
      if (ra) {
        EXPECT_EQ(*ra, *rb);
      }
    }
  }
}

TEST(Raycast, EdgeGrazeHitsAndTooCloseMisses) {
  std::vector<Vector> p{{0, 0, 0}, {1, 0, 0}, {0, 0, 1}};
  std::vector<uint32_t> i{0, 1, 2};
  ColliderSet world = world_of({build_mesh_collider(p, i)});
  // Straight down onto corner b (u = 1, v = 0).
  auto hit = raycast(world, {1, 2, 0}, {0, -1, 0}, 5.0f);
  ASSERT_TRUE(hit.has_value());
  EXPECT_FLOAT_EQ(*hit, 2.0f);
  // Origin 1e-4 above the surface: t = 1e-4 does not count; a bit higher does.
  EXPECT_FALSE(raycast(world, {0.2f, 1e-4f, 0.2f}, {0, -1, 0}, 5.0f).has_value());
  EXPECT_TRUE(raycast(world, {0.2f, 1e-3f, 0.2f}, {0, -1, 0}, 5.0f).has_value());
  // Beyond the maximum distance, and pointing away.
  EXPECT_FALSE(raycast(world, {0.2f, 3, 0.2f}, {0, -1, 0}, 2.9f).has_value());
  EXPECT_FALSE(raycast(world, {0.2f, 3, 0.2f}, {0, 1, 0}, 10.0f).has_value());
}

TEST(Raycast, NearestHitAcrossCollidersMatchesBruteForce) {
  std::mt19937 rng(3);
  std::uniform_real_distribution<float> u(-20.0f, 20.0f);
  std::vector<MeshCollider> colliders;
  std::vector<Triangle> all;
  for (int c = 0; c < 12; ++c) {
    std::vector<Vector> p;
    std::vector<uint32_t> idx;
    const int n = c % 2 ? 8 : 40;
    Vector centre{u(rng), u(rng) * 0.3f, u(rng)};
    for (int t = 0; t < n; ++t) {
      for (int k = 0; k < 3; ++k) {
        p.push_back(centre + Vector{u(rng) * 0.2f, u(rng) * 0.2f, u(rng) * 0.2f});
        idx.push_back(static_cast<uint32_t>(p.size() - 1));
      }
    }
    colliders.push_back(build_mesh_collider(p, idx));
    all.insert(all.end(), colliders.back().triangles.begin(), colliders.back().triangles.end());
  }
  ColliderSet world = world_of(std::move(colliders));
  MeshCollider flat;
  flat.triangles = all;
  flat.normals.assign(all.size(), Vector{0, 1, 0});
  for (const Triangle& t : all) {
    flat.bounds.grow(t.a);
    flat.bounds.grow(t.b);
    flat.bounds.grow(t.c);
  }
  ColliderSet brute;
  brute.colliders.push_back(flat);
  brute.bvh = Bvh::build(std::vector<Aabb>{flat.bounds});  // one collider without a triangle tree

  int hits = 0;
  for (int r = 0; r < 400; ++r) {
    Vector o{u(rng), u(rng), u(rng)};
    Vector target{u(rng), u(rng) * 0.3f, u(rng)};
    Vector d = target - o;
    d = d * (1.0f / std::sqrt(dot(d, d)));
    auto a = raycast(world, o, d, 60.0f), b = raycast(brute, o, d, 60.0f);
    ASSERT_EQ(a.has_value(), b.has_value()) << r;
    if (a) {
      EXPECT_EQ(*a, *b);
      ++hits;
    }
  }
  EXPECT_GT(hits, 20);
}

TEST(MeshCollider, DropsDegenerateAndOutOfRangeTriangles) {
  std::vector<Vector> p{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {0, 0, 1}};
  // collinear (0,1,2); out of range (0,1,9); good (0,3,1); trailing partial triple (3,2)
  std::vector<uint32_t> i{0, 1, 2, 0, 1, 9, 0, 3, 1, 3, 2};
  MeshCollider c = build_mesh_collider(p, i);
  ASSERT_EQ(c.triangles.size(), 1u);
  EXPECT_EQ(c.triangles[0].b, (Vector{0, 0, 1}));
  EXPECT_FLOAT_EQ(c.normals[0].y, 1.0f);
  EXPECT_EQ(c.bounds.max, (Vector{1, 0, 1}));
}

TEST(MeshCollider, WithoutUsableTrianglesNeverCollides) {
  std::vector<Vector> p{{0, 0, 0}, {1, 0, 0}, {2, 0, 0}};
  MeshCollider c = build_mesh_collider(p, std::vector<uint32_t>{0, 1, 2});
  EXPECT_TRUE(c.triangles.empty());
  EXPECT_EQ(c.bounds.min.x, kInfinity);
  EXPECT_EQ(c.bounds.max.x, -kInfinity);
  ColliderSet world = world_of({c});
  CapsuleResult r = collide_capsule(world, capsule_with_feet(1, 0, 0), 0.0f);
  EXPECT_FALSE(r.grounded);
  EXPECT_EQ(r.push, (Vector{}));
  EXPECT_FALSE(raycast(world, {1, 1, 0}, {0, -1, 0}, 5.0f).has_value());
}

TEST(CollideCapsule, EmptyWorldAndNanInput) {
  ColliderSet empty;
  CapsuleResult r = collide_capsule(empty, capsule_with_feet(0, 0, 0), 0.0f);
  EXPECT_FALSE(r.grounded);
  EXPECT_EQ(r.ground_y, -kInfinity);
  EXPECT_EQ(r.push, (Vector{}));
  EXPECT_FALSE(raycast(empty, {0, 0, 0}, {0, -1, 0}, 10.0f).has_value());

  // A NaN corner never becomes ground; NaN capsules and rays find nothing and do not crash.
  std::vector<Vector> p{{-5, 0, -5}, {-5, 0, 5}, {5, kNaN, 5}, {5, 0, -5}};
  ColliderSet world = world_of({build_mesh_collider(p, std::vector<uint32_t>{0, 1, 2, 0, 2, 3}), floor_at(-3.0f)});
  for (float x : {-2.0f, 2.0f}) {
    CapsuleResult g = collide_capsule(world, capsule_with_feet(x, 0, x > 0 ? -2.0f : 2.0f), 0.0f);
    EXPECT_TRUE(std::isfinite(g.ground_y) || !g.grounded);
  }
  CapsuleResult n = collide_capsule(world, capsule_with_feet(kNaN, 0, 0), 0.0f);
  EXPECT_FALSE(n.grounded);
  EXPECT_FALSE(raycast(world, {kNaN, 1, 0}, {0, -1, 0}, 10.0f).has_value());
  EXPECT_FALSE(raycast(world, {0, 1, 0}, {kNaN, kNaN, kNaN}, 10.0f).has_value());
}

TEST(ClosestPoint, EachVoronoiRegion) {
  const Triangle t{{0, 0, 0}, {2, 0, 0}, {0, 0, 2}};
  struct Case {
    Vector p, expected;
  } cases[] = {
      {{-1, 1, -1}, {0, 0, 0}},            // vertex a
      {{3, 0, -1}, {2, 0, 0}},             // vertex b
      {{1, 5, -1}, {1, 0, 0}},             // edge ab
      {{-1, 0, 3}, {0, 0, 2}},             // vertex c
      {{-1, 0, 1}, {0, 0, 1}},             // edge ac
      {{2, 0, 2}, {1, 0, 1}},              // edge bc
      {{0.5f, 3, 0.5f}, {0.5f, 0, 0.5f}},  // face
  };
  for (const Case& c : cases) {
    Vector q = closest_point_on_triangle(t, c.p);
    EXPECT_NEAR(q.x, c.expected.x, 1e-6f);
    EXPECT_NEAR(q.y, c.expected.y, 1e-6f);
    EXPECT_NEAR(q.z, c.expected.z, 1e-6f);
  }
}

}  // namespace
}  // namespace hullark
