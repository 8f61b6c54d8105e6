// load_scene: JSON chunk to typed document, world matrices, node extras and world-space meshes.
#include "pendrik/src/scene/scene.h"

#include <cmath>
#include <nlohmann/json.hpp>

#include "pendrik/src/scene/accessor.h"
#include "pendrik/src/scene/document.h"
#include "pendrik/src/scene/images.h"
#include "pendrik/src/scene/reader.h"

namespace pendrik {

// Key order means nothing to a glTF document, and the plain map keeps lookups logarithmic where an ordered map
// would make a file with very many keys quadratic to read.
using json = nlohmann::json;

// A missing key, a non-string value or a non-object all give nothing.
std::optional<std::string> json_string_field(const json& object, const char* key) {
  if (!object.is_object()) return std::nullopt;
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

// Column-major, with element (row, col) at col * 4 + row. The result is a × b, so `b` applies to a
// point first.
Mat4 multiply(const Mat4& a, const Mat4& b) {
  Mat4 m{};
  for (int col = 0; col < 4; ++col)
    for (int row = 0; row < 4; ++row) {
      float s = 0.0f;
      for (int k = 0; k < 4; ++k) s += a[k * 4 + row] * b[col * 4 + k];
      m[col * 4 + row] = s;
    }
  return m;
}

// Uses a 16-number matrix as is. Otherwise each of T, R and S falls back to its default when
// absent or of the wrong length; the quaternion is used without normalizing.
Mat4 local_matrix(const gltf::Node& node) {
  if (node.matrix.size() == 16) {
    Mat4 m;
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(node.matrix[i]);
    return m;
  }
  float t[3] = {0, 0, 0}, q[4] = {0, 0, 0, 1}, s[3] = {1, 1, 1};
  if (node.translation.size() == 3)
    for (int i = 0; i < 3; ++i) t[i] = static_cast<float>(node.translation[i]);
  if (node.rotation.size() == 4)
    for (int i = 0; i < 4; ++i) q[i] = static_cast<float>(node.rotation[i]);
  if (node.scale.size() == 3)
    for (int i = 0; i < 3; ++i) s[i] = static_cast<float>(node.scale[i]);
  const float x = q[0], y = q[1], z = q[2], w = q[3];
  // T * R * S: rotation columns scaled by the scale, translation in the last column.
  return {(1 - 2 * (y * y + z * z)) * s[0],
          (2 * (x * y + z * w)) * s[0],
          (2 * (x * z - y * w)) * s[0],
          0,
          (2 * (x * y - z * w)) * s[1],
          (1 - 2 * (x * x + z * z)) * s[1],
          (2 * (y * z + x * w)) * s[1],
          0,
          (2 * (x * z + y * w)) * s[2],
          (2 * (y * z - x * w)) * s[2],
          (1 - 2 * (x * x + y * y)) * s[2],
          0,
          t[0],
          t[1],
          t[2],
          1};
}

namespace {

// Walks one subtree: skips out-of-range children and nodes already on the path (cycles), stops at kMaxNodeDepth
// and when the visit budget is spent (a node listed as the child of many parents must not multiply the work).
struct MatrixWalk {
  // Nodes of the document, indexed by `visit`'s node number.
  const gltf::Model& model;
  // Filled as nodes are reached; each visit overwrites the previous value.
  std::vector<Mat4>& world;
  // 1 while a node is on the current root-to-node path.
  std::vector<uint8_t> on_path;
  // Visits left before the walk stops.
  uint64_t budget;

  // Sets `world[node]` to parent × local, then recurses into the children with this node marked on
  // the path.
  void visit(int node, const Mat4& parent, int depth) {
    if (node < 0 || static_cast<size_t>(node) >= model.nodes.size()) return;
    const auto n = static_cast<size_t>(node);
    if (on_path[n] || depth >= kMaxNodeDepth || budget == 0) return;
    --budget;
    world[n] = multiply(parent, local_matrix(model.nodes[n]));
    on_path[n] = 1;
    const Mat4 here = world[n];
    for (int child : model.nodes[n].children) visit(child, here, depth + 1);
    // Cleared on the way back, so a node shared by several parents is visited again from each and
    // charged each time.
    on_path[n] = 0;
  }
};

}  // namespace

void compute_world_matrices(const gltf::Model& model, std::vector<Mat4>& world) {
  // Nodes no scene reaches keep the identity.
  world.assign(model.nodes.size(), kIdentity);
  // A budget of 16 visits per node plus 16. E.g. 10 nodes allow 176 visits.
  MatrixWalk walk{model, world, std::vector<uint8_t>(model.nodes.size(), 0), 16 * (model.nodes.size() + 1)};
  for (const gltf::Scene& scene : model.scenes)
    for (int root : scene.nodes) walk.visit(root, kIdentity, 0);
}

namespace {

// Placement strings and `decorative` come only from an object `extras`; decorative is set only by
// a boolean true.
SceneNode read_node(const json* extras, const Mat4& matrix) {
  SceneNode node;
  node.matrix = matrix;
  if (extras && extras->is_object()) {
    node.door = json_string_field(*extras, "door");
    node.enemy = json_string_field(*extras, "enemy");
    node.npc = json_string_field(*extras, "npc");
    node.sign = json_string_field(*extras, "sign");
    auto it = extras->find("decorative");
    node.decorative = it != extras->end() && it->is_boolean() && it->get<bool>();
  }
  return node;
}

// White, opaque, cutoff 0.5; used when a primitive's material index is negative or out of range.
const gltf::Material kDefaultMaterial = [] {
  gltf::Material m;
  m.pbrMetallicRoughness.baseColorFactor = {1.0, 1.0, 1.0, 1.0};
  m.alphaMode = "OPAQUE";
  m.alphaCutoff = 0.5;
  return m;
}();

// What the meshes of one level may take, checked before anything is read or copied; a file that needs more is
// refused with `error`.
struct Budget {
  // Per-level limits shared by every primitive of every node.
  uint64_t meshes = kMaxSceneMeshes;
  uint64_t vertices = kMaxSceneVertices;
  uint64_t indices = kMaxSceneIndices;
  uint64_t text_bytes = kMaxSceneTextBytes;
  std::string error;

  // Message, e.g. "failed to parse glTF root: meshes hold more than N vertices"; only the first
  // failure is kept.
  bool take(uint64_t& left, uint64_t count, const char* what, uint64_t limit) {
    if (count <= left) {
      left -= count;
      return true;
    }
    if (error.empty()) error = "failed to parse glTF root: meshes hold more than " + std::to_string(limit) + " " + what;
    return false;
  }
  bool take_text(std::string_view text) {
    return take(text_bytes, text.size(), "bytes of names and placements", kMaxSceneTextBytes);
  }
  // Absent text costs nothing.
  bool take_text(const std::optional<std::string>& text) { return !text || take_text(std::string_view(*text)); }
};

// One triangle primitive as a world-space mesh (without the node's placement strings).
SceneMesh read_primitive(const gltf::Model& model, const json& images, const gltf::Primitive& prim,
                         const Mat4& m, std::span<const uint8_t> bin, Budget& budget) {
  SceneMesh mesh;
  mesh.matrix = m;

  const bool has_material = prim.material >= 0 && static_cast<size_t>(prim.material) < model.materials.size();
  const gltf::Material& mat = has_material ? model.materials[static_cast<size_t>(prim.material)] : kDefaultMaterial;
  SceneMaterial material;
  material.name = mat.name;
  const auto& factor = mat.pbrMetallicRoughness.baseColorFactor;
  if (factor.size() == 4)
    for (int i = 0; i < 4; ++i) material.base_color[i] = static_cast<float>(factor[i]);
  // Any other alphaMode leaves the material's default alpha mode.
  if (mat.alphaMode == "MASK")
    material.alpha_mode = kMask;
  else if (mat.alphaMode == "BLEND")
    material.alpha_mode = kBlend;
  material.alpha_cutoff = static_cast<float>(mat.alphaCutoff);
  const int texture = mat.pbrMetallicRoughness.baseColorTexture.index;
  if (texture >= 0 && static_cast<size_t>(texture) < model.textures.size()) {
    const int source = model.textures[static_cast<size_t>(texture)].source;
    // Unlike models, the source must index the images array, or the mesh gets no texture.
    if (source >= 0 && images.is_array() && static_cast<size_t>(source) < images.size()) {
      mesh.texture = static_cast<uint32_t>(source);
      material.texture_label = image_label(images, static_cast<size_t>(source));
    }
  }
  // A material is attached only when it is not plain white, has a name or has a texture label.
  const bool white = material.base_color == std::array<float, 4>{1, 1, 1, 1};
  if (!white || !material.name.empty() || material.texture_label) {
    mesh.alpha_mode = material.alpha_mode;
    mesh.alpha_cutoff = material.alpha_cutoff;
    mesh.material = std::move(material);
  }

  auto attribute = [&](const char* name) {
    auto it = prim.attributes.find(name);
    return it == prim.attributes.end() ? -1 : it->second;
  };
  // Name and label bytes are charged only for attached materials.
  if (mesh.material && !budget.take_text(std::string_view(mesh.material->name))) return mesh;
  if (mesh.material && !budget.take_text(mesh.material->texture_label)) return mesh;
  // Counts are checked against the budget before any data is read.
  auto claimed = [&](int accessor) -> uint64_t {
    return accessor >= 0 && static_cast<size_t>(accessor) < model.accessors.size()
               ? model.accessors[static_cast<size_t>(accessor)].count
               : 0;
  };
  const BufferList buffers(&bin, 1);
  const int position_accessor = attribute("POSITION");
  // Unreadable positions count as 0, so the primitive yields an empty mesh without cost.
  const std::optional<uint64_t> readable = readable_count(model, position_accessor, 3, buffers);
  if (!budget.take(budget.vertices, readable.value_or(0), "vertices", kMaxSceneVertices)) return mesh;
  auto positions = readable ? read_float_accessor(model, position_accessor, 3, bin) : std::nullopt;
  if (!positions) return mesh;
  // Vertices are counted from the positions actually read.
  const size_t count = positions->size() / 3;

  // Attribute lists whose length differs from the positions' count as absent.
  auto same_length = [&](const char* name, int components) -> std::optional<std::vector<float>> {
    const int accessor = attribute(name);
    // The claimed count must equal the position count exactly, and the values read must match it
    // too.
    if (accessor < 0 || claimed(accessor) != count) return std::nullopt;
    auto values = read_float_accessor(model, accessor, components, bin);
    if (values && values->size() != count * components) return std::nullopt;
    return values;
  };
  auto normals = same_length("NORMAL", 3);
  auto uvs = same_length("TEXCOORD_0", 2);

  mesh.vertices.resize(count);
  for (size_t i = 0; i < count; ++i) {
    SceneVertex& v = mesh.vertices[i];
    const float* p = &(*positions)[i * 3];
    // Applies the full matrix, translation included: row r combines m[r], m[4 + r], m[8 + r] and
    // m[12 + r].
    for (int r = 0; r < 3; ++r) v.position[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
    // Without normals each vertex starts as (0, 1, 0).
    const float n[3] = {normals ? (*normals)[i * 3] : 0.0f, normals ? (*normals)[i * 3 + 1] : 1.0f,
                        normals ? (*normals)[i * 3 + 2] : 0.0f};
    float wn[3];
    // Normals use only the upper 3x3, then are normalized.
    for (int r = 0; r < 3; ++r) wn[r] = m[r] * n[0] + m[4 + r] * n[1] + m[8 + r] * n[2];
    const float len = std::sqrt(wn[0] * wn[0] + wn[1] * wn[1] + wn[2] * wn[2]);
    // A zero or non-finite result falls back to up (0, 1, 0).
    if (len > 0.0f && std::isfinite(len)) {
      for (int r = 0; r < 3; ++r) v.normal[r] = wn[r] / len;
    } else {
      v.normal[0] = 0.0f, v.normal[1] = 1.0f, v.normal[2] = 0.0f;
    }
    v.uv[0] = uvs ? (*uvs)[i * 2] : 0.0f;
    v.uv[1] = uvs ? (*uvs)[i * 2 + 1] : 0.0f;
  }

  if (prim.indices >= 0) {
    const uint64_t index_count = readable_count(model, prim.indices, 1, buffers).value_or(0);
    if (!budget.take(budget.indices, index_count, "indices", kMaxSceneIndices)) return mesh;
    // Unreadable indices leave the list empty after the budget was charged.
    if (auto indices = read_index_accessor(model, prim.indices, bin)) mesh.indices = std::move(*indices);
  } else if (budget.take(budget.indices, count, "indices", kMaxSceneIndices)) {
    mesh.indices.resize(count);
    for (size_t i = 0; i < count; ++i) mesh.indices[i] = static_cast<uint32_t>(i);
  }
  return mesh;
}

}  // namespace

// Parses the document, decodes images, computes world matrices, then walks nodes in order, turning
// each triangle primitive into a world-space mesh with its node's placement strings.
std::variant<LevelScene, std::string> load_scene(std::span<const uint8_t> json_chunk,
                                                 std::optional<std::span<const uint8_t>> bin_chunk) {
  return guarded_read<LevelScene>([&]() -> std::variant<LevelScene, std::string> {
    // 1. The document; buffers and images are read here, from the binary chunk and checked files only.
    auto parsed = parse_document(json_chunk);
    if (auto* error = std::get_if<std::string>(&parsed)) return *error;
    const Document& doc = std::get<Document>(parsed);
    const gltf::Model& model = doc.model;
    const json& images = doc.images;
    const json& root = doc.root;

    // Without a binary chunk the span is empty, so buffer-view reads fail.
    const std::span<const uint8_t> bin = bin_chunk.value_or(std::span<const uint8_t>{});
    LevelScene scene;
    auto decoded = load_images(images, model, bin);
    if (auto* error = std::get_if<std::string>(&decoded)) return "failed to parse glTF root: " + *error;
    scene.images = std::get<std::vector<SceneImage>>(std::move(decoded));

    std::vector<Mat4> world;
    // World matrices must exist before node placements and mesh vertices use them.
    compute_world_matrices(model, world);

    const json* nodes_json = nullptr;
    // Extras are read from the raw JSON, indexed in parallel with the typed nodes.
    if (root.is_object())
      if (auto it = root.find("nodes"); it != root.end() && it->is_array()) nodes_json = &*it;

    Budget budget;
    scene.nodes.reserve(model.nodes.size());
    for (size_t i = 0; i < model.nodes.size(); ++i) {
      const json* extras = nullptr;
      // A missing, short or non-object raw entry means no extras for that node.
      if (nodes_json && i < nodes_json->size() && (*nodes_json)[i].is_object()) {
        auto it = (*nodes_json)[i].find("extras");
        if (it != (*nodes_json)[i].end()) extras = &*it;
      }
      scene.nodes.push_back(read_node(extras, world[i]));
      const SceneNode& node = scene.nodes.back();
      if (extras && extras->is_object()) {
        auto spawn = extras->find("spawn");
        // A later spawn node overwrites an earlier one.
        if (spawn != extras->end() && spawn->is_boolean() && spawn->get<bool>()) {
          scene.has_spawn = true;
          scene.spawn = translation_of(world[i]);
        }
      }
      const int mesh_index = model.nodes[i].mesh;
      if (mesh_index < 0 || static_cast<size_t>(mesh_index) >= model.meshes.size()) continue;
      for (const gltf::Primitive& prim : model.meshes[static_cast<size_t>(mesh_index)].primitives) {
        // Non-triangle primitives are skipped and cost nothing.
        if (prim.mode != gltf::kModeTriangles) continue;
        // A mesh named by many nodes is read once per node: the budgets bound the whole.
        if (!budget.take(budget.meshes, 1, "primitives", kMaxSceneMeshes)) return budget.error;
        // Placement strings are charged per primitive because each mesh gets its own copy.
        for (const auto* text : {&node.door, &node.enemy, &node.npc, &node.sign})
          if (!budget.take_text(*text)) return budget.error;
        SceneMesh mesh = read_primitive(model, images, prim, world[i], bin, budget);
        // `read_primitive` reports refusals only through `budget.error`.
        if (!budget.error.empty()) return budget.error;
        mesh.door = node.door;
        mesh.enemy = node.enemy;
        mesh.npc = node.npc;
        mesh.sign = node.sign;
        mesh.decorative = node.decorative;
        scene.meshes.push_back(std::move(mesh));
      }
    }
    return scene;
  });
}

}  // namespace pendrik
