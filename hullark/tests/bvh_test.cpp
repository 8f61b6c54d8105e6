// Hierarchy build and traversal: empty and single trees, NaN and empty boxes, traversal order, pruning.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "hullark/src/bvh/bvh.h"

namespace hullark {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

Aabb box(float x0, float y0, float z0, float x1, float y1, float z1) { return {{x0, y0, z0}, {x1, y1, z1}}; }

std::vector<uint32_t> leaves_of(const Bvh& bvh) {
  std::vector<uint32_t> items;
  for (const BvhNode& n : bvh.nodes)
    if (n.is_leaf()) items.push_back(n.right);
  std::sort(items.begin(), items.end());
  return items;
}

TEST(Bvh, EmptyTreeAnswersNothing) {
  Bvh bvh = Bvh::build({});
  EXPECT_TRUE(bvh.empty());
  std::vector<uint32_t> out;
  query_aabb(bvh, box(-1e9f, -1e9f, -1e9f, 1e9f, 1e9f, 1e9f), out);
  query_ray(bvh, {0, 0, 0}, {1, kInfinity, kInfinity}, 100.0f, out);
  EXPECT_TRUE(out.empty());
}

TEST(Bvh, SingleBoxIsReturnedForAnyQuery) {
  std::vector<Aabb> boxes{box(0, 0, 0, 1, 1, 1)};
  Bvh bvh = Bvh::build(boxes);
  std::vector<uint32_t> out;
  query_aabb(bvh, box(50, 50, 50, 51, 51, 51), out);  // far away
  query_aabb(bvh, Aabb{}, out);                       // empty query
  query_aabb(bvh, box(kNaN, kNaN, kNaN, kNaN, kNaN, kNaN), out);
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 0, 0}));
}

TEST(Bvh, NanAndEmptyBoxesBuildAValidTree) {
  // Centres of empty boxes are NaN (inf - inf), NaN corners give NaN centres of either sign.
  std::vector<Aabb> boxes;
  for (int i = 0; i < 40; ++i) {
    if (i % 5 == 0)
      boxes.push_back(Aabb{});
    else if (i % 7 == 0)
      boxes.push_back(box(kNaN, 0, 0, -kNaN, 1, 1));
    else
      boxes.push_back(box(float(i), 0, 0, float(i) + 1, 1, 1));
  }
  Bvh bvh = Bvh::build(boxes);
  ASSERT_EQ(bvh.nodes.size(), 2 * boxes.size() - 1);
  std::vector<uint32_t> expected(boxes.size());
  for (uint32_t i = 0; i < expected.size(); ++i) expected[i] = i;
  EXPECT_EQ(leaves_of(bvh), expected);  // every item exactly once

  // The finite boxes are still found by ordinary queries.
  std::vector<uint32_t> out;
  query_aabb(bvh, box(11.5f, 0.5f, 0.5f, 11.6f, 0.6f, 0.6f), out);
  EXPECT_NE(std::find(out.begin(), out.end(), 11u), out.end());
}

TEST(Bvh, TraversalIsDepthFirstLeftBeforeRight) {
  // Boxes along x: the median split puts lower centres left, so a query over all of them yields x order.
  std::vector<Aabb> boxes;
  std::vector<uint32_t> order{5, 2, 7, 0, 3, 6, 1, 4};
  for (uint32_t k : order) boxes.push_back(box(float(k), 0, 0, float(k) + 0.5f, 1, 1));
  Bvh bvh = Bvh::build(boxes);
  std::vector<uint32_t> out;
  query_aabb(bvh, box(-1, -1, -1, 100, 2, 2), out);
  std::vector<uint32_t> by_x;
  for (uint32_t item : out) by_x.push_back(order[item]);
  EXPECT_EQ(by_x, (std::vector<uint32_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

TEST(Bvh, TouchingBoxesOverlapAndFarSubtreesArePruned) {
  // Leaves are not tested, so pruning shows at inner nodes: two pairs of boxes far apart.
  std::vector<Aabb> boxes{box(0, 0, 0, 1, 1, 1), box(0.5f, 0, 0, 1, 0.5f, 0.5f), box(5, 0, 0, 6, 1, 1),
                          box(7, 0, 0, 8, 1, 1)};
  Bvh bvh = Bvh::build(boxes);
  std::vector<uint32_t> out;
  query_aabb(bvh, box(1, 1, 1, 2, 2, 2), out);  // touches the first pair's box at a corner
  std::sort(out.begin(), out.end());
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 1}));
  out.clear();
  query_aabb(bvh, box(1.01f, 1, 1, 2, 2, 2), out);
  EXPECT_TRUE(out.empty());
}

TEST(Bvh, QueriesReturnASupersetOfTheTrueHits) {
  std::mt19937 rng(7);
  std::uniform_real_distribution<float> pos(-50.0f, 50.0f), size(0.1f, 4.0f);
  std::vector<Aabb> boxes(500);
  for (Aabb& b : boxes) {
    Vector p{pos(rng), pos(rng) * 0.2f, pos(rng)};
    b = {p, p + Vector{size(rng), size(rng), size(rng)}};
  }
  Bvh bvh = Bvh::build(boxes);
  std::vector<uint32_t> out;
  size_t total = 0;
  for (int q = 0; q < 200; ++q) {
    Vector p{pos(rng), pos(rng) * 0.2f, pos(rng)};
    Aabb query{p, p + Vector{3, 3, 3}};
    out.clear();
    query_aabb(bvh, query, out);
    total += out.size();
    for (uint32_t i = 0; i < boxes.size(); ++i) {
      if (overlaps(query, boxes[i])) {
        EXPECT_NE(std::find(out.begin(), out.end(), i), out.end()) << i;
      }
    }
  }
  EXPECT_LT(total, 200u * 60u);  // the tree prunes: far fewer candidates than 500 per query
}

TEST(Bvh, RaySlabTestHandlesAxisParallelRays) {
  // Four boxes along x near the ray, four more 10 units above: the root splits on y, each half on x.
  std::vector<Aabb> boxes;
  for (float y : {0.0f, 10.0f})
    for (float x : {0.0f, 1.5f, 3.0f, 5.0f}) boxes.push_back(box(x, y, 0, x + 1, y + 1, 1));
  Bvh bvh = Bvh::build(boxes);
  std::vector<uint32_t> out;
  // Along +x at y = z = 0.5: direction (1, 0, 0) has infinite reciprocals on y and z.
  query_ray(bvh, {-1, 0.5f, 0.5f}, {1, kInfinity, kInfinity}, 100.0f, out);
  std::sort(out.begin(), out.end());
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 1, 2, 3}));
  // Stopped after 3 units the ray never reaches the pair beyond x = 3.
  out.clear();
  query_ray(bvh, {-1, 0.5f, 0.5f}, {1, kInfinity, kInfinity}, 3.0f, out);
  std::sort(out.begin(), out.end());
  EXPECT_EQ(out, (std::vector<uint32_t>{0, 1}));
  // A ray from inside a box going away still passes its node (near is clamped to 0).
  out.clear();
  query_ray(bvh, {0.5f, 10.5f, 0.5f}, {-1, kInfinity, kInfinity}, 0.1f, out);
  EXPECT_EQ(out, (std::vector<uint32_t>{4, 5}));
}

TEST(TotalOrderKey, OrdersAllFloats) {
  const float values[] = {-kNaN, -kInfinity, -1.0f, -0.0f, 0.0f, 1e-30f, 2.0f, kInfinity, kNaN};
  for (size_t i = 0; i + 1 < std::size(values); ++i)
    EXPECT_LT(total_order_key(values[i]), total_order_key(values[i + 1])) << i;
}

}  // namespace
}  // namespace hullark
