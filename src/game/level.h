// Levels: a level file turned into drawable meshes with decoded material images, the collision world and the
// placement lists that gameplay reads (doors, enemies, NPCs, signs, spawn).
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "hullark/hullark.h"
#include "src/base/assets.h"
#include "src/base/math.h"
#include "src/mesh/mesh_data.h"

namespace ulvena {

// One node's placement: its extras string and where it stands.
struct Placement {
  std::string value;  // target level id, enemy kind, NPC id or sign text
  Vector position;    // translation of the node's world matrix
  float yaw = 0.0f;   // NPC placements only: atan2(z, x) of the node's first matrix column
};

// One drawable of the level, ready for the GPU: drawn with the identity model matrix (vertices are in world space).
// Its indices are whole triangles only, every one below vertices.size(), never empty; its image is a position in
// Level::images; its opacity the base-colour alpha of a blend material, else 1.
struct LevelMesh : MeshData {
  uint8_t alpha_mode = 0;   // 0 opaque, 1 mask (cut out at texel alpha 0.5 by the shader), 2 blend
  bool decorative = false;  // drawn but not collided with
};

// A loaded level. The GPU step turns `meshes` and `images` into GpuMeshes and material groups; everything else is
// used as is.
struct Level {
  hullark::ColliderSet collision;  // one collider per non-decorative mesh
  std::vector<LevelMesh> meshes;   // scene order
  std::vector<Placement> doors;
  std::vector<Placement> enemies;
  std::vector<Placement> npcs;
  std::vector<Placement> signs;
  Vector spawn{0.0f, 1.0f, 0.0f};
  std::vector<ImageData> images;  // decoded material images, shared by position
};

// "assets/levels/{id}.glb" through `read_asset` (the game passes load_asset). Nothing, silently, when no such file
// exists (or the id cannot name one); nothing after printing "Failed to load level {path}: {error}" when the file is
// not a level.
std::optional<Level> load_level(std::string_view id, const AssetReader& read_asset);

// The level in a GLB file's bytes, or the error text of the failure line ("failed to parse glb: ..." or the scene
// reader's message).
std::variant<Level, std::string> build_level(std::span<const uint8_t> bytes);

// No meshes, no colliders, no placements, spawn (0, 1, 0).
Level empty_level();

// The start level: load_level, or "Falling back to empty level" and the empty level.
Level load_level_or_empty(std::string_view id, const AssetReader& read_asset);

// sRGB encoding of a linear base-colour component for the vertex colour: max(c, 0)^(1/2.2).
float encode_vertex_color(float linear);

}  // namespace ulvena
