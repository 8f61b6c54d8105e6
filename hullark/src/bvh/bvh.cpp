// Median-split hierarchy build and its two traversals.
#include "hullark/src/bvh/bvh.h"

#include <algorithm>

namespace hullark {
namespace {

struct Builder {
  std::span<const Aabb> boxes;
  std::vector<BvhNode>& nodes;
  std::vector<std::pair<int32_t, uint32_t>> keyed;  // scratch: (centre key, item)

  static float centre(const Aabb& b, int axis) {
    const float lo = axis == 0 ? b.min.x : axis == 1 ? b.min.y : b.min.z;
    const float hi = axis == 0 ? b.max.x : axis == 1 ? b.max.y : b.max.z;
    return static_cast<float>((static_cast<double>(lo) + static_cast<double>(hi)) * 0.5);
  }

  void build_node(uint32_t node, std::span<uint32_t> items) {
    if (items.size() == 1) {
      nodes[node].left = BvhNode::kLeaf;
      nodes[node].right = items[0];
      return;
    }
    Aabb bounds;
    for (uint32_t item : items) bounds.grow(boxes[item]);
    const float ex = bounds.max.x - bounds.min.x;
    const float ey = bounds.max.y - bounds.min.y;
    const float ez = bounds.max.z - bounds.min.z;
    const int axis = (ey <= ex && ez <= ex) ? 0 : (ey >= ez ? 1 : 2);

    // Centres can be NaN (empty boxes, NaN corners): order them by the total order, never by float `<`.
    // Only the split matters, so a selection of the lower half stands in for a full sort.
    keyed.clear();
    for (uint32_t item : items) keyed.emplace_back(total_order_key(centre(boxes[item], axis)), item);
    const size_t half = items.size() / 2;
    std::nth_element(keyed.begin(), keyed.begin() + static_cast<std::ptrdiff_t>(half), keyed.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    for (size_t i = 0; i < items.size(); ++i) items[i] = keyed[i].second;

    const auto left = static_cast<uint32_t>(nodes.size());
    nodes.emplace_back();
    nodes.emplace_back();
    nodes[node].bounds = bounds;
    nodes[node].left = left;
    nodes[node].right = left + 1;
    build_node(left, items.first(half));
    build_node(left + 1, items.subspan(half));
  }
};

}  // namespace

Bvh Bvh::build(std::span<const Aabb> boxes) {
  Bvh bvh;
  if (boxes.empty()) return bvh;
  std::vector<uint32_t> items(boxes.size());
  for (size_t i = 0; i < items.size(); ++i) items[i] = static_cast<uint32_t>(i);
  bvh.nodes.reserve(2 * boxes.size() - 1);
  bvh.nodes.emplace_back();
  Builder builder{boxes, bvh.nodes, {}};
  builder.keyed.reserve(boxes.size());
  builder.build_node(0, items);
  return bvh;
}

namespace {

// Depth-first traversal: an inner node that passes descends left first and keeps the right child for later.
template <typename Test>
void traverse(const Bvh& bvh, Test&& passes, std::vector<uint32_t>& out) {
  if (bvh.nodes.empty()) return;
  // Median splits keep the depth near log2(n), far below this stack.
  uint32_t stack[128];
  size_t top = 0;
  uint32_t current = 0;
  for (;;) {
    const BvhNode& node = bvh.nodes[current];
    if (node.is_leaf()) {
      out.push_back(node.right);
    } else if (passes(node.bounds)) {
      stack[top++] = node.right;
      current = node.left;
      continue;
    }
    if (top == 0) return;
    current = stack[--top];
  }
}

}  // namespace

void query_aabb(const Bvh& bvh, const Aabb& query, std::vector<uint32_t>& out) {
  traverse(
      bvh, [&](const Aabb& b) { return overlaps(query, b); }, out);
}

void query_ray(const Bvh& bvh, Vector origin, Vector inv_dir, float max_distance, std::vector<uint32_t>& out) {
  traverse(
      bvh,
      [&](const Aabb& b) {
        const float tx1 = (b.min.x - origin.x) * inv_dir.x, tx2 = (b.max.x - origin.x) * inv_dir.x;
        const float ty1 = (b.min.y - origin.y) * inv_dir.y, ty2 = (b.max.y - origin.y) * inv_dir.y;
        const float tz1 = (b.min.z - origin.z) * inv_dir.z, tz2 = (b.max.z - origin.z) * inv_dir.z;
        float near = 0.0f;
        near = max_ignoring_nan(near, min_ignoring_nan(tx1, tx2));
        near = max_ignoring_nan(near, min_ignoring_nan(ty1, ty2));
        near = max_ignoring_nan(near, min_ignoring_nan(tz1, tz2));
        float far = max_distance;
        far = min_ignoring_nan(far, max_ignoring_nan(tx1, tx2));
        far = min_ignoring_nan(far, max_ignoring_nan(ty1, ty2));
        far = min_ignoring_nan(far, max_ignoring_nan(tz1, tz2));
        return near <= far;
      },
      out);
}

}  // namespace hullark
