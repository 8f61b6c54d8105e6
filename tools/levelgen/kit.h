// The level builder kit: materials and textures, per-material geometry buckets, placements (doors, spawn, NPCs,
// enemies, signs) and the props the eight levels are dressed with.
#pragma once
#include <tiny_gltf.h>

#include <array>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "tools/levelgen/geometry.h"
#include "tools/levelgen/textures.h"

namespace levelgen {

using Rgba = std::array<double, 4>;
using Ground = std::function<float(float, float)>;

// Materials every level has, with its own palette.
struct Palette {
  Rgba ground, path, stone, cliff, wood, leaves, trunk, water, accent, portal;
};

// A colour scaled in brightness (alpha kept).
inline Rgba shade(const Rgba& c, double k) { return {c[0] * k, c[1] * k, c[2] * k, c[3]}; }

class LevelBuilder {
 public:
  LevelBuilder(std::string id, uint64_t seed, const Palette& palette);

  Rng rng;
  Ground ground = [](float, float) { return 0.0f; };

  // A texture (encoded as JPEG when `jpeg`, else PNG) and a material over it.
  int texture(const std::string& name, TextureKind kind, int size, bool jpeg);
  // A full-colour surface texture (JPEG) drawn around `tone`. Its seed is `seed` when given, else it comes from
  // the level and the name, so that adding one never moves the props that the level's random numbers place.
  int surface(const std::string& name, Surface kind, int size, const Rgba& tone = {1, 1, 1, 1},
              std::optional<uint64_t> seed = std::nullopt);
  // The kingdom's own ground and path: white materials over surfaces drawn around the palette's colours.
  void use_surfaces(Surface ground, Surface path);
  int material(const std::string& name, const Rgba& color, int texture = -1, const std::string& alpha = "OPAQUE",
               bool double_sided = false);

  // Geometry that collides, and geometry that is only drawn ("decorative"), merged per material.
  Geometry& solid(int material) { return buckets_[{material, false}]; }
  Geometry& decor(int material) { return buckets_[{material, true}]; }

  // Standard materials of the palette.
  int m_ground = -1, m_path = -1, m_stone = -1, m_cliff = -1, m_wood = -1, m_leaves = -1, m_trunk = -1, m_water = -1,
      m_accent = -1, m_portal = -1, m_passage = -1, m_canopy = -1, m_rock = -1;
  // Standard textures, for materials of a level's own.
  int t_ground = -1, t_stone = -1, t_cobble = -1, t_wood = -1, t_leaves = -1, t_bark = -1, t_water = -1, t_cloth = -1;

  // Placements. Doors face `yaw` (their front looks along (sin yaw, 0, cos yaw)) and stand on the ground.
  void spawn(V3 at);
  // The point the first view of the level shows off: the spawn and every arrival through a door look towards it.
  // The game ignores it; the level check reads it.
  void showpiece(V3 at);
  void door(V3 at, float yaw, const std::string& target);
  // A sign on two posts, its board 1.7 wide and lettered on both faces.
  void sign(V3 at, float yaw, const std::string& text);
  // A sign hung over the way through the gate at `gate` (the gate's own position and yaw).
  void gate_sign(V3 gate, float yaw, const std::string& text);
  void enemy(V3 at);
  // An NPC node rotated by `yaw`, with a visible figure as its child: body in `color`, a hat of `hat`.
  void npc(const std::string& id, V3 at, float yaw, const Rgba& color, const Rgba& hat);

  // Terrain: the heightfield over the bounds, and a jagged wall `height` above the ground around it with far
  // hills beyond.
  void terrain(float x0, float z0, float x1, float z1, float cell = 2.0f);
  void perimeter(float x0, float z0, float x1, float z1, float height = kWallHeight);
  // The same wall on three sides, and on the west a low sea wall `sea_top` high, rising where the ground does to
  // stay as far above it as the wall; beyond it water at `sea_level` out to the horizon, with no hills.
  void perimeter_by_sea(float x0, float z0, float x1, float z1, float sea_top, float sea_level);
  // Water at height y over every cell of `cell` units in the bounds where the ground dips below it.
  void water_over_hollows(float x0, float z0, float x1, float z1, float y, float cell = 2.0f);
  void path(const std::vector<V3>& points, float width);
  void water_surface(V3 centre, float radius, float y, int sides = 24);

  // Props, standing on the ground at (x, z).
  void tree(float x, float z, float scale = 1.0f);
  void pine(float x, float z, float scale = 1.0f, int snow_material = -1);
  void rock(float x, float z, float size);
  void bush(float x, float z, float size);
  void grass_patch(float x, float z, float radius, int count, int material = -1);
  void fence(V3 a, V3 b, int material = -1);
  // A post `height` high with a lantern on top.
  void lamp(float x, float z, int glow_material, float height = 2.82f);
  void crate(float x, float z, float size, float yaw);
  void house(float x, float z, float yaw, float w, float d, int wall_material, int roof_material);
  void platform_with_ramp(V3 centre, float half_x, float half_z, float height, float ramp_yaw, int material);
  // A low wall of `segments` blocks around a circle (fencing off a pool the player should not walk into).
  void ring_wall(V3 centre, float radius, float height, float thickness, int segments, int material);
  void palm(float x, float z, float scale, float lean_yaw);
  void mushroom(float x, float z, float scale, int cap_material);
  void crystal(float x, float z, float scale, int material);
  void campfire(float x, float z, int glow_material);
  void tent(float x, float z, float yaw, int cloth_material);
  // Water laid along a polyline at height y (streams, rivers), `width` wide.
  void water_ribbon(const std::vector<V3>& points, float width, float y, int material = -1);
  // Spots at least `margin` outside every flat zone and basin of `t`, inside the bounds less `inset`.
  template <typename TerrainT>
  std::vector<V3> scatter(const TerrainT& t, int count, float margin, float inset, float water_margin = 1.0f) {
    std::vector<V3> spots;
    for (int tries = 0; tries < count * 30 && int(spots.size()) < count; ++tries) {
      const float x = rng.range(t.x0 + inset, t.x1 - inset), z = rng.range(t.z0 + inset, t.z1 - inset);
      if (t.clearance(x, z) < margin || t.water_clearance(x, z) < water_margin) continue;
      bool crowded = false;
      for (const V3& s : spots) crowded |= (s.x - x) * (s.x - x) + (s.z - z) * (s.z - z) < 4.0f;
      if (!crowded) spots.push_back({x, at(x, z), z});
    }
    return spots;
  }

  // Heights of the ground at the prop spots, for callers that place things by hand.
  float at(float x, float z) const { return ground(x, z); }

  // Sets a material's base colour (a surface darkened or tinted for the light of its kingdom).
  void set_color(int material, const Rgba& c) {
    model_.materials[material].pbrMetallicRoughness.baseColorFactor = {c[0], c[1], c[2], c[3]};
  }

  // Swaps a material's base-colour texture (a level whose walls should look like rock rather than masonry).
  void set_texture(int material, int texture) {
    model_.materials[material].pbrMetallicRoughness.baseColorTexture.index = texture;
  }

  std::vector<uint8_t> finish();

  // Half the width of every sign board.
  static constexpr float kSignHalfWidth = 0.85f;
  // The boundary wall's height above the ground.
  static constexpr float kWallHeight = 2.8f;

 private:
  void sign_board(const Frame& board, float y0, float y1, const std::string& words);
  void horizon(float x0, float z0, float x1, float z1, bool open_west = false);
  void walls(float x0, float z0, float x1, float z1, float height, std::optional<float> sea_top);
  int add_image(const std::string& name, const Image& image, bool jpeg);
  uint64_t seed_for(const std::string& name) const;
  int add_mesh(const std::string& name, const Geometry& g, int material);
  int add_node(const std::string& name, int mesh, const std::map<std::string, tinygltf::Value>& extras, V3 t, float yaw,
               bool root = true);
  void add_view(const void* data, size_t bytes, int target);

  std::string id_;
  uint64_t seed_;
  Palette palette_;
  tinygltf::Model model_;
  std::map<std::pair<int, bool>, Geometry> buckets_;
  int sign_count_ = 0;
};

}  // namespace levelgen
