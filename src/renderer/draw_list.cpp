// The frame's draw lists: level meshes, enemies, shots and shield orbs, then the character's meshes.
#include "src/renderer/draw_list.h"

#include <cmath>
#include <numbers>

#include "src/renderer/shadow_culling.h"

namespace ulvena {

namespace {

// A mesh without indices has empty buffers, which cannot be bound.
bool drawable(const GpuMesh* mesh) { return mesh && mesh->index_count > 0; }

// A null mesh, such as a cube that was never created, or a mesh with no indices, is silently
// skipped.
void push(std::vector<DrawItem>& list, const Mat4& model, std::array<float, 4> tint, const GpuMesh* mesh) {
  if (drawable(mesh)) list.push_back({model, tint, mesh});
}

}  // namespace

// Mode 1 keeps categories 2 to 4, so Shoes (1) is hidden. Mode 2 keeps 3 and 4. Mode 3 or any
// higher value hides all clothing.
bool outfit_passes(uint8_t outfit_mode, OutfitCategory category) {
  const auto c = static_cast<uint8_t>(category);
  if (category == OutfitCategory::AlwaysDrawn) return true;
  switch (outfit_mode) {
    case 0: return true;
    case 1: return c >= 2;
    case 2: return c >= 3;
    default: return false;
  }
}

void build_draw_lists(const FrameScene& scene, DrawLists& lists) {
  lists.scene.clear();
  lists.character.clear();
  const Mat4 identity = mat4_identity();
  // The fourth tint component is the shininess; level meshes get 0.
  for (const GpuMesh& mesh : scene.level_meshes) push(lists.scene, identity, {1.0f, 1.0f, 1.0f, 0.0f}, &mesh);

  for (const EnemyDraw& enemy : scene.enemies) {
    const auto tint = enemy.health > 0.0f ? std::array<float, 4>{1.0f, 0.3f, 0.3f, 16.0f}
                                          : std::array<float, 4>{0.4f, 0.4f, 0.4f, 0.0f};
    push(lists.scene, translation(enemy.position) * rotation(enemy.orientation), tint, scene.enemy_cube);
  }

  constexpr std::array<float, 4> kShotTint{0.3f, 0.8f, 0.2f, 8.0f};
  for (const Vector& shot : scene.shots) push(lists.scene, translation(shot), kShotTint, scene.small_cube);
  if (scene.shield_active) {
    for (int k = 0; k < 6; ++k) {
      // The six orbs sit pi/3 (60 degrees) apart on a ring of radius 1.5, 0.8 above the player,
      // and shield_angle turns the whole ring.
      const float a = scene.shield_angle + static_cast<float>(k) * std::numbers::pi_v<float> / 3.0f;
      const Vector orb = scene.player_position + Vector{1.5f * std::cos(a), 0.8f, 1.5f * std::sin(a)};
      push(lists.scene, translation(orb), kShotTint, scene.small_cube);
    }
  }

  if (scene.character) {
    // With column vectors the rightmost factor acts first: scale by 2, then rotate, then move to
    // the player.
    const Mat4 model = translation(scene.player_position) * rotation(scene.player_orientation) * scaling(2, 2, 2);
    const float v = scene.invulnerable > 0.0f ? 1.5f : 1.0f;
    for (const GpuMesh& mesh : scene.character->meshes)
      if (outfit_passes(scene.outfit_mode, mesh.outfit_category)) push(lists.character, model, {v, v, v, 32.0f}, &mesh);
  }
}

bool outside_clip_volume(const Mat4& clip_from_world, const Mat4& model, const GpuMesh& mesh) {
  if (!mesh.has_bounds) return false;
  const Mat4 m = clip_from_world * model;
  // Bit k set: every corner so far lies outside plane k. A small margin keeps rounding on the safe side.
  unsigned outside_all = 0x3F;
  for (int corner = 0; corner < 8 && outside_all; ++corner) {
    // Corner bits 0, 1 and 2 pick max or min on x, y and z: corner 5 (binary 101) is max x, min y,
    // max z.
    const float x = (corner & 1) ? mesh.bounds_max[0] : mesh.bounds_min[0];
    const float y = (corner & 2) ? mesh.bounds_max[1] : mesh.bounds_min[1];
    const float z = (corner & 4) ? mesh.bounds_max[2] : mesh.bounds_min[2];
    const auto c = transform(m, {x, y, z, 1.0f});
    // The slack grows with depth: w = 100 gives 0.01001.
    const float w = c[3], slack = 1e-4f * std::abs(w) + 1e-5f;
    unsigned out = 0;
    if (c[0] < -w - slack) out |= 1;
    if (c[0] > w + slack) out |= 2;
    if (c[1] < -w - slack) out |= 4;
    if (c[1] > w + slack) out |= 8;
    // The near plane is z = 0, not -w, because WebGPU clip depth runs from 0 to w.
    if (c[2] < -slack) out |= 16;
    if (c[2] > w + slack) out |= 32;
    outside_all &= out;
  }
  return outside_all != 0;
}

void mark_visibility(DrawLists& lists, const Mat4& view_projection, const Mat4& light_view_projection,
                     std::span<const Mat4> character_joints) {
  for (DrawItem& item : lists.scene) {
    item.in_light_view = !outside_clip_volume(light_view_projection, item.model, *item.mesh);
    item.in_camera_view = !outside_clip_volume(view_projection, item.model, *item.mesh);
  }
  for (DrawItem& item : lists.character) item.in_light_view = item.in_camera_view = true;
  lists.shadow_rect = receiver_light_rect(lists, view_projection, light_view_projection, character_joints);
  // Without a rectangle no extra culling happens. With one, a scene item must also overlap it to
  // stay in the shadow pass.
  if (const auto& rect = lists.shadow_rect)
    for (DrawItem& item : lists.scene)
      item.in_light_view = item.in_light_view && caster_overlaps(*rect, light_view_projection, item.model, *item.mesh);
}

// For example, with 10 scene and 5 character items: a limit of 12 keeps 2 character items and
// returns 3, and a limit of 8 keeps 8 scene items, drops every character item and returns 7.
size_t limit_draw_lists(DrawLists& lists, size_t max_items) {
  const size_t total = lists.size();
  if (total <= max_items) return 0;
  if (lists.scene.size() >= max_items) {
    lists.scene.resize(max_items);
    lists.character.clear();
  } else {
    lists.character.resize(max_items - lists.scene.size());
  }
  return total - max_items;
}

}  // namespace ulvena
