// The frame's draw lists: level meshes, enemies, shots and shield orbs, then the character's meshes.
#include "src/renderer/draw_list.h"

#include <cmath>
#include <numbers>

namespace ulvena {

namespace {

// A mesh without indices has empty buffers, which cannot be bound.
bool drawable(const GpuMesh* mesh) { return mesh && mesh->index_count > 0; }

void push(std::vector<DrawItem>& list, const Mat4& model, std::array<float, 4> tint, const GpuMesh* mesh) {
  if (drawable(mesh)) list.push_back({model, tint, mesh});
}

}  // namespace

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
      const float a = scene.shield_angle + static_cast<float>(k) * std::numbers::pi_v<float> / 3.0f;
      const Vector orb = scene.player_position + Vector{1.5f * std::cos(a), 0.8f, 1.5f * std::sin(a)};
      push(lists.scene, translation(orb), kShotTint, scene.small_cube);
    }
  }

  if (scene.character) {
    const Mat4 model = translation(scene.player_position) * rotation(scene.player_orientation) * scaling(2, 2, 2);
    const float v = scene.invulnerable > 0.0f ? 1.5f : 1.0f;
    for (const GpuMesh& mesh : scene.character->meshes)
      if (outfit_passes(scene.outfit_mode, mesh.outfit_category)) push(lists.character, model, {v, v, v, 32.0f}, &mesh);
  }
}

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
