// The frame's draw lists: what the scene holds this frame (plain inputs) turned into model matrices and tints.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "src/base/math.h"
#include "src/renderer/gpu_mesh.h"
#include "src/renderer/matrix.h"

namespace ulvena {

// One entry of a draw list; lives for one frame.
struct DrawItem {
  Mat4 model;                 // model-to-world
  std::array<float, 4> tint;  // red, green, blue multipliers of the vertex colour, then the shininess
  const GpuMesh* mesh = nullptr;
  bool in_light_view = true;   // may put depth into the shadow map
  bool in_camera_view = true;  // may put a fragment into the picture
};

struct EnemyDraw {
  Vector position;
  Quaternion orientation;
  float health = 0.0f;  // at or below 0: drawn grey
};

// The selected character model, when one is loaded.
struct CharacterDraw {
  std::span<const GpuMesh> meshes;
  std::span<const Mat4> skin_matrices;       // one per joint, uploaded into joint_texture before the passes
  WGPUTexture joint_texture = nullptr;       // 4 x max(joints, 1) Rgba32Float
  WGPUBindGroup joint_bind_group = nullptr;  // under the Renderer's joint layout
};

// Everything a frame draws, as plain data; render_frame fills it from App.
struct FrameScene {
  std::span<const GpuMesh> level_meshes;
  std::span<const EnemyDraw> enemies;
  std::span<const Vector> shots;  // positions of the player's shots
  Vector player_position;
  Quaternion player_orientation;
  float shield_angle = 0.0f;
  bool shield_active = false;
  float invulnerable = 0.0f;            // remaining time; above 0 the character is drawn brighter
  const GpuMesh* enemy_cube = nullptr;  // edge 1.2
  const GpuMesh* small_cube = nullptr;  // edge 0.3
  std::optional<CharacterDraw> character;
  uint8_t outfit_mode = 0;  // 0 "Dressed" to 3 "Nude"
};

// A rectangle of the light's clip space (x and y from -1 to 1).
struct LightRect {
  float min_x = 0, min_y = 0, max_x = 0, max_y = 0;
  bool empty = true;  // no visible fragment reads the shadow map at all
};

struct DrawLists {
  std::vector<DrawItem> scene;      // slots 0 .. scene.size() - 1
  std::vector<DrawItem> character;  // the slots after the scene's
  // The part of the shadow map this frame's visible fragments can sample (light clip space); none: all of it.
  std::optional<LightRect> shadow_rect;
  size_t size() const { return scene.size() + character.size(); }
};

// Whether the outfit setting draws a mesh of this category: AlwaysDrawn always; "Dressed" everything;
// "Underwear" categories 2 and up; "Alluring" 3 and up; "Nude" none of the clothing.
bool outfit_passes(uint8_t outfit_mode, OutfitCategory category);

// Level meshes (identity, tint (1,1,1,0)); enemies (reddish (1,0.3,0.3,16), grey (0.4,0.4,0.4,0) when dead);
// shots, then six shield orbs while the shield is up (green (0.3,0.8,0.2,8)); the character's meshes that pass
// the outfit filter (scale 2, tint 1.5 while invulnerable). Meshes that cannot be bound (no index) are left out.
void build_draw_lists(const FrameScene& scene, DrawLists& lists);

// Whether the mesh's box, moved by `model`, lies wholly outside the clip volume of `clip_from_world`
// (-w <= x, y <= w, 0 <= z <= w): such a draw cannot produce a fragment. Meshes without bounds are never outside.
bool outside_clip_volume(const Mat4& clip_from_world, const Mat4& model, const GpuMesh& mesh);

// Marks the scene items whose draws cannot change the picture; their slots stay, only their draws are skipped.
// The main pass skips items outside the camera's clip volume; the shadow pass skips items outside the light's
// and casters whose depth lands where no visible fragment reads the shadow map (see shadow_culling.h); the
// rectangle those fragments read is kept in `shadow_rect`.
// Character items are skinned by their own joints (`character_joints` this frame), so they are always drawn.
void mark_visibility(DrawLists& lists, const Mat4& view_projection, const Mat4& light_view_projection,
                     std::span<const Mat4> character_joints = {});

// Keeps the first `max_items` slots (scene items first, then character items); returns how many were dropped.
size_t limit_draw_lists(DrawLists& lists, size_t max_items);

}  // namespace ulvena
