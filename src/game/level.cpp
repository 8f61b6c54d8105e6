// Level loading, CPU half: container, scene, vertices, indices, images, colliders and placements.
#include "src/game/level.h"

#include <cmath>
#include <map>

#include "pendrik/pendrik.h"
#include "src/base/assets.h"
#include "src/base/log.h"

namespace ulvena {

float encode_vertex_color(float linear) {
  // The f32 nearest to 1/2.2; the shader decodes with 2.2 and gets the factor back.
  return std::pow(std::max(linear, 0.0f), 0.45454544f);
}

namespace {

Vector translation(const pendrik::Mat4& m) { return {m[12], m[13], m[14]}; }

LevelMesh build_mesh(const pendrik::SceneMesh& scene_mesh, const std::map<uint32_t, uint32_t>& image_positions) {
  LevelMesh mesh;
  std::array<float, 3> color{1.0f, 1.0f, 1.0f};
  if (scene_mesh.material)
    for (int i = 0; i < 3; ++i) color[i] = encode_vertex_color(scene_mesh.material->base_color[i]);
  mesh.vertices.reserve(scene_mesh.vertices.size());
  for (const pendrik::SceneVertex& v : scene_mesh.vertices) {
    Vertex out;
    out.position = {v.position[0], v.position[1], v.position[2]};
    out.normal = {v.normal[0], v.normal[1], v.normal[2]};
    out.color = color;
    out.uv = {v.uv[0], v.uv[1]};
    mesh.vertices.push_back(out);
  }
  // Triangles with an index past the vertices would reach the GPU as out-of-range draws: they are dropped here,
  // exactly as the collider drops them, along with a trailing partial triangle.
  const size_t count = scene_mesh.vertices.size();
  const auto& idx = scene_mesh.indices;
  mesh.indices.reserve(idx.size() - idx.size() % 3);
  for (size_t i = 0; i + 3 <= idx.size(); i += 3) {
    if (idx[i] >= count || idx[i + 1] >= count || idx[i + 2] >= count) continue;
    mesh.indices.insert(mesh.indices.end(), {idx[i], idx[i + 1], idx[i + 2]});
  }
  // The mesh names an image by its document index; the decoded list leaves failed images out, so look the
  // position up rather than trusting the index.
  if (scene_mesh.texture) {
    if (auto it = image_positions.find(*scene_mesh.texture); it != image_positions.end()) mesh.image = it->second;
  }
  mesh.alpha_mode = scene_mesh.alpha_mode;
  if (scene_mesh.alpha_mode == pendrik::kBlend && scene_mesh.material)
    mesh.opacity = scene_mesh.material->base_color[3];
  mesh.decorative = scene_mesh.decorative;
  return mesh;
}

}  // namespace

std::variant<Level, std::string> build_level(std::span<const uint8_t> bytes) {
  auto chunks = pendrik::parse_glb(bytes);
  if (auto* err = std::get_if<std::string>(&chunks)) return "failed to parse glb: " + *err;
  const auto& glb = std::get<pendrik::GlbChunks>(chunks);
  auto loaded = pendrik::load_scene(glb.json, glb.bin);
  if (auto* err = std::get_if<std::string>(&loaded)) return std::move(*err);
  pendrik::LevelScene& scene = std::get<pendrik::LevelScene>(loaded);

  Level level;
  std::map<uint32_t, uint32_t> image_positions;
  for (pendrik::SceneImage& image : scene.images) {
    // Entries that name the same bytes share the one decoded image.
    image_positions[image.index] = static_cast<uint32_t>(level.images.size());
    for (uint32_t other : image.also) image_positions[other] = static_cast<uint32_t>(level.images.size());
    level.images.push_back({std::move(image.pixels), image.width, image.height});
  }

  std::vector<hullark::MeshCollider> colliders;
  std::vector<hullark::Vector> positions;
  for (const pendrik::SceneMesh& scene_mesh : scene.meshes) {
    if (scene_mesh.vertices.empty() || scene_mesh.indices.empty()) continue;
    LevelMesh mesh = build_mesh(scene_mesh, image_positions);
    if (mesh.indices.empty()) continue;
    if (!mesh.decorative) {
      positions.clear();
      for (const Vertex& v : mesh.vertices) positions.push_back({v.position[0], v.position[1], v.position[2]});
      colliders.push_back(hullark::build_mesh_collider(positions, mesh.indices));
    }
    level.meshes.push_back(std::move(mesh));
  }

  for (const pendrik::SceneNode& node : scene.nodes) {
    const Vector at = translation(node.matrix);
    if (node.door) level.doors.push_back({*node.door, at});
    if (node.enemy) level.enemies.push_back({*node.enemy, at});
    if (node.npc) level.npcs.push_back({*node.npc, at, std::atan2(node.matrix[2], node.matrix[0])});
    if (node.sign) level.signs.push_back({*node.sign, at});
  }
  level.collision = hullark::ColliderSet(std::move(colliders));
  if (scene.has_spawn) level.spawn = {scene.spawn[0], scene.spawn[1], scene.spawn[2]};
  return level;
}

std::optional<Level> load_level(std::string_view id, const AssetReader& read_asset) {
  // An id that cannot name a level file behaves as a missing file.
  if (!is_valid_asset_id(id)) return std::nullopt;
  const std::string path = "assets/levels/" + std::string(id) + ".glb";
  auto bytes = read_asset ? read_asset(path) : std::nullopt;
  if (!bytes) return std::nullopt;
  auto built = build_level(*bytes);
  if (auto* err = std::get_if<std::string>(&built)) {
    log_line("Failed to load level " + path + ": " + *err);
    return std::nullopt;
  }
  return std::get<Level>(std::move(built));
}

Level empty_level() { return Level{}; }

Level load_level_or_empty(std::string_view id, const AssetReader& read_asset) {
  if (auto level = load_level(id, read_asset)) return std::move(*level);
  log_line("Falling back to empty level");
  return empty_level();
}

}  // namespace ulvena
