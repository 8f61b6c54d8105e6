// Bounding-volume hierarchy over boxes: median-split build and the box and ray traversals.
#pragma once
#include <cstdint>
#include <span>
#include <vector>

#include "hullark/src/bvh/geometry.h"

namespace hullark {

// One node of the tree. The nodes live in one array (root first) instead of owning each other: the same tree,
// without a heap allocation per node and with the pointer chase of a traversal kept inside one block.
struct BvhNode {
  static constexpr uint32_t kLeaf = UINT32_MAX;
  Aabb bounds;            // union of everything below; set for inner nodes only, never read for leaves
  uint32_t left = kLeaf;  // index of the left child, kLeaf for a leaf
  uint32_t right = 0;     // index of the right child, or for a leaf the item index into the built list
  bool is_leaf() const { return left == kLeaf; }
};

struct Bvh {
  std::vector<BvhNode> nodes;  // empty when built over no boxes; otherwise nodes[0] is the root

  static Bvh build(std::span<const Aabb> boxes);
  bool empty() const { return nodes.empty(); }
};

// Appends the candidate items whose enclosing inner nodes all overlap `query`, depth first, left before right.
// Leaves are not tested: callers re-test what they need.
void query_aabb(const Bvh& bvh, const Aabb& query, std::vector<uint32_t>& out);

// Appends the candidate items whose enclosing inner nodes all pass the slab test of the ray from `origin` with
// per-axis reciprocal direction `inv_dir`, between 0 and `max_distance`.
void query_ray(const Bvh& bvh, Vector origin, Vector inv_dir, float max_distance, std::vector<uint32_t>& out);

}  // namespace hullark
