// The CPU half of a character model: outfit categories, skinned vertices, skeleton and clips from a model file.
#include "src/mesh/character_model.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "pendrik/pendrik.h"
#include "src/mesh/animation.h"

namespace ulvena {

namespace {

// Markers tested after the five always-drawn ones, in order.
struct Marker {
  std::string_view text;
  OutfitCategory category;
};
constexpr std::string_view kAlwaysDrawnMarkers[] = {"headband", "kamidome", "valletta", "ahoge", "familiar"};
constexpr Marker kMarkers[] = {
    {"cf_m_top", OutfitCategory::OuterClothes},     {"cf_m_bot", OutfitCategory::OuterClothes},
    {"cf_m_ycami", OutfitCategory::OuterClothes},   {"cf_m_epron", OutfitCategory::OuterClothes},
    {"cf_m_shoes", OutfitCategory::Shoes},          {"cf_m_bra", OutfitCategory::Underwear},
    {"Panties", OutfitCategory::Underwear},         {"cf_m_swim", OutfitCategory::Underwear},
    {"cf_m_panst", OutfitCategory::LegwearGloves},  {"cf_m_socks", OutfitCategory::LegwearGloves},
    {"cf_m_gloves", OutfitCategory::LegwearGloves}, {"cf_m_bodytights", OutfitCategory::Underwear},
    {"acs_m_", OutfitCategory::Accessories},
};

Mat4 identity_or(std::span<const float> values, size_t j) {
  Mat4 m = mat4_identity();
  if ((j + 1) * 16 <= values.size()) std::copy(&values[j * 16], &values[j * 16] + 16, m.m.begin());
  return m;
}

template <typename Values>
bool all_finite(const Values& values) {
  return std::all_of(std::begin(values), std::end(values), [](float v) { return std::isfinite(v); });
}

Transform to_transform(const pendrik::NodeTransform& t) { return {t.rotation, t.translation, t.scale}; }

// Element i of an attribute with `width` values per element, or the default when the list is shorter.
template <typename T, size_t N>
std::array<T, N> element(const std::vector<T>& values, size_t i, const std::array<T, N>& fallback) {
  if ((i + 1) * N > values.size()) return fallback;
  std::array<T, N> out{};
  std::copy(&values[i * N], &values[i * N] + N, out.begin());
  return out;
}

MeshData build_primitive(const pendrik::ModelPrimitive& prim, const pendrik::ModelFile& file, size_t joint_count) {
  MeshData out;
  const pendrik::ModelMaterial* material =
      prim.material && *prim.material < file.materials.size() ? &file.materials[*prim.material] : nullptr;
  const bool textured = material && material->image;
  const float g = textured ? 1.0f : 0.8f;
  const size_t v = prim.positions.size() / 3;
  // Joint rows the shaders may read: the texture has max(n, 1) of them.
  const uint32_t rows = static_cast<uint32_t>(std::max<size_t>(joint_count, 1));
  out.vertices.resize(v);
  for (size_t i = 0; i < v; ++i) {
    Vertex& vertex = out.vertices[i];
    vertex.position = element<float, 3>(prim.positions, i, {0, 0, 0});
    vertex.normal = element<float, 3>(prim.normals, i, {0, 1, 0});
    vertex.color = element<float, 3>(prim.colors, i, {g, g, g});
    vertex.uv = element<float, 2>(prim.uvs, i, {0, 0});
    vertex.joints = element<uint32_t, 4>(prim.joints, i, {0, 0, 0, 0});
    vertex.weights = element<float, 4>(prim.weights, i, {1, 0, 0, 0});
    // An influence on a joint the skin does not have is dropped: it would read past the joint texture.
    for (int k = 0; k < 4; ++k)
      if (vertex.joints[k] >= rows) vertex.joints[k] = 0, vertex.weights[k] = 0.0f;
  }
  if (prim.indices) out.indices = *prim.indices;
  if (textured) out.image = *material->image;
  out.outfit_category = outfit_category_for(material ? std::string_view(material->name) : std::string_view{});
  return out;
}

std::string directory_of(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string_view::npos ? std::string(".") : std::string(path.substr(0, slash));
}

}  // namespace

OutfitCategory outfit_category_for(std::string_view name) {
  for (std::string_view marker : kAlwaysDrawnMarkers)
    if (name.find(marker) != std::string_view::npos) return OutfitCategory::AlwaysDrawn;
  for (const Marker& marker : kMarkers)
    if (name.find(marker.text) != std::string_view::npos) return marker.category;
  return OutfitCategory::AlwaysDrawn;
}

bool child_lists_have_cycle(std::span<const std::vector<int>> children) {
  // Depth-first over the child lists without recursion: 1 on the current path, 2 finished.
  const size_t nodes = children.size();
  std::vector<uint8_t> state(nodes, 0);
  std::vector<std::pair<size_t, size_t>> stack;  // node, next child to look at
  for (size_t start = 0; start < nodes; ++start) {
    if (state[start]) continue;
    state[start] = 1;
    stack.push_back({start, 0});
    while (!stack.empty()) {
      auto& [node, next] = stack.back();
      if (next == children[node].size()) {
        state[node] = 2;
        stack.pop_back();
        continue;
      }
      const int child = children[node][next++];
      if (child < 0 || static_cast<size_t>(child) >= nodes) continue;
      const auto c = static_cast<size_t>(child);
      if (state[c] == 1) return true;
      if (state[c] == 0) {
        state[c] = 1;
        stack.push_back({c, 0});
      }
    }
  }
  return false;
}

std::vector<std::optional<uint32_t>> joint_parents(std::span<const int> joint_nodes,
                                                   std::span<const std::vector<int>> children,
                                                   std::span<const int> node_to_joint) {
  const size_t nodes = children.size();
  std::vector<int> parent_of(nodes, -1);
  for (size_t i = 0; i < nodes; ++i)
    for (int child : children[i])
      if (child >= 0 && static_cast<size_t>(child) < nodes) parent_of[static_cast<size_t>(child)] = static_cast<int>(i);
  // The nearest joint strictly above each node, found once per node: every walk stops at a node already known,
  // so all walks together take linear time. A walk that comes back to a node on its own path (a cycle) ends there.
  enum : uint8_t { kUnknown, kOnPath, kKnown };
  std::vector<uint8_t> state(nodes, kUnknown);
  std::vector<int> joint_above(nodes, -1);
  std::vector<size_t> path;
  auto resolve = [&](size_t start) {
    path.clear();
    int found = -1;
    for (size_t at = start;;) {
      if (state[at] == kKnown) {
        found = joint_above[at];
        break;
      }
      if (state[at] == kOnPath) break;
      state[at] = kOnPath;
      path.push_back(at);
      const int up = parent_of[at];
      if (up < 0) break;
      if (node_to_joint[static_cast<size_t>(up)] >= 0) {
        found = node_to_joint[static_cast<size_t>(up)];
        break;
      }
      at = static_cast<size_t>(up);
    }
    // Every node on the path has only non-joint nodes between it and `found`.
    for (size_t node : path) {
      joint_above[node] = found;
      state[node] = kKnown;
    }
    return found;
  };
  std::vector<std::optional<uint32_t>> parents(joint_nodes.size());
  for (size_t j = 0; j < joint_nodes.size(); ++j) {
    const int node = joint_nodes[j];
    if (node < 0 || static_cast<size_t>(node) >= nodes) continue;
    if (const int joint = resolve(static_cast<size_t>(node)); joint >= 0) parents[j] = static_cast<uint32_t>(joint);
  }
  return parents;
}

void node_order_visit(uint32_t j, std::span<const std::optional<uint32_t>> parents, std::vector<uint8_t>& visited,
                      std::vector<uint32_t>& order) {
  if (j >= parents.size() || visited[j]) return;
  // The chain of unvisited ancestors, nearest first, then appended farthest first.
  std::vector<uint32_t> chain{j};
  for (std::optional<uint32_t> p = parents[j]; p && *p < parents.size() && !visited[*p]; p = parents[*p]) {
    if (chain.size() > parents.size()) break;  // a cyclic list: never loop
    if (std::find(chain.begin(), chain.end(), *p) != chain.end()) break;
    chain.push_back(*p);
  }
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    if (visited[*it]) continue;
    visited[*it] = 1;
    order.push_back(*it);
  }
}

std::vector<uint32_t> joint_order_of(std::span<const std::optional<uint32_t>> parents) {
  std::vector<uint8_t> visited(parents.size(), 0);
  std::vector<uint32_t> order;
  order.reserve(parents.size());
  for (uint32_t j = 0; j < parents.size(); ++j) node_order_visit(j, parents, visited, order);
  return order;
}

PosableModel posable_model(CharacterData&& data) {
  PosableModel model;
  model.joint_count = static_cast<uint32_t>(data.parents.size());
  model.parents = std::move(data.parents);
  model.joint_order = std::move(data.joint_order);
  model.inverse_bind_matrices = std::move(data.inverse_bind_matrices);
  model.rest_pose = std::move(data.rest_pose);
  model.clips = std::move(data.clips);
  model.skin_matrices.assign(model.joint_count, mat4_identity());
  return model;
}

std::variant<CharacterData, std::string> read_character_data(std::string_view path, std::span<const uint8_t> bytes) {
  const std::string name(path);
  auto read = pendrik::read_model(bytes, directory_of(path));
  if (auto* error = std::get_if<std::string>(&read)) return "Failed to load glTF " + name + ": " + *error;
  pendrik::ModelFile& file = std::get<pendrik::ModelFile>(read);
  if (!file.skin) return "No skin found in glTF " + name;
  const pendrik::ModelSkin& skin = *file.skin;
  const size_t n = skin.joints.size();
  if (n > kMaxJoints)
    return "Failed to load glTF " + name + ": skin has more than " + std::to_string(kMaxJoints) + " joints";

  CharacterData data;
  // Node to joint (a node listed twice: the later joint wins), and each node's child list.
  std::vector<int> node_to_joint(file.nodes.size(), -1);
  for (size_t j = 0; j < n; ++j) {
    const int node = skin.joints[j];
    if (node >= 0 && static_cast<size_t>(node) < file.nodes.size())
      node_to_joint[static_cast<size_t>(node)] = static_cast<int>(j);
  }
  std::vector<std::vector<int>> children;
  children.reserve(file.nodes.size());
  for (const pendrik::ModelNode& node : file.nodes) children.push_back(node.children);
  if (child_lists_have_cycle(children)) return "Failed to load glTF " + name + ": node hierarchy has a cycle";
  data.parents = joint_parents(skin.joints, children, node_to_joint);
  data.joint_order = joint_order_of(data.parents);

  // Missing inverse bind matrices (none, unreadable, or fewer than the joints) are identity.
  const std::span<const float> binds =
      skin.inverse_binds ? std::span<const float>(*skin.inverse_binds) : std::span<const float>{};
  data.inverse_bind_matrices.reserve(n);
  data.rest_pose.reserve(n);
  for (size_t j = 0; j < n; ++j) {
    data.inverse_bind_matrices.push_back(identity_or(binds, j));
    const int node = skin.joints[j];
    data.rest_pose.push_back(node >= 0 && static_cast<size_t>(node) < file.nodes.size()
                                 ? to_transform(file.nodes[static_cast<size_t>(node)].transform)
                                 : Transform{});
  }

  // Values that are not finite would make every skinning matrix NaN and the character invisible.
  for (size_t j = 0; j < n; ++j) {
    if (!all_finite(data.inverse_bind_matrices[j].m))
      return "Failed to load glTF " + name + ": inverse bind matrix " + std::to_string(j) + " is not finite";
    const Transform& t = data.rest_pose[j];
    if (!all_finite(t.rotation) || !all_finite(t.translation) || !all_finite(t.scale))
      return "Failed to load glTF " + name + ": joint " + std::to_string(j) + " has a transform that is not finite";
  }
  for (size_t a = 0; a < file.animations.size(); ++a)
    for (const pendrik::ModelChannel& channel : file.animations[a].channels)
      if (!all_finite(channel.times) || !all_finite(channel.values))
        return "Failed to load glTF " + name + ": animation " + std::to_string(a) + " holds a value that is not finite";

  uint64_t pose_budget = kMaxPoseTransforms;
  for (const pendrik::ModelAnimation& animation : file.animations) {
    size_t keys = 0;
    for (const pendrik::ModelChannel& channel : animation.channels) keys = std::max(keys, channel.times.size());
    const uint64_t entries = uint64_t(keys) * std::max<uint64_t>(n, 1);
    if (entries > pose_budget)
      return "Failed to load glTF " + name + ": animations hold more than " + std::to_string(kMaxPoseTransforms) +
             " joint poses";
    pose_budget -= entries;
    data.clips.push_back(load_animation_clip(animation, node_to_joint, data.rest_pose));
  }

  for (const auto& primitives : file.meshes)
    for (const pendrik::ModelPrimitive& prim : primitives) {
      MeshData built = build_primitive(prim, file, n);
      // Without vertices or indices there is nothing to draw; an index past the vertices would read
      // outside the vertex buffer.
      if (built.vertices.empty() || built.indices.empty()) continue;
      const size_t v = built.vertices.size();
      if (std::any_of(built.indices.begin(), built.indices.end(), [v](uint32_t i) { return i >= v; })) continue;
      data.primitives.push_back(std::move(built));
    }

  data.images.resize(file.images.size());
  for (size_t i = 0; i < file.images.size(); ++i)
    if (file.images[i])
      data.images[i] = {std::move(file.images[i]->pixels), file.images[i]->width, file.images[i]->height};
  return data;
}

}  // namespace ulvena
