// libFuzzer target: any bytes built into a level, then the collision queries the player, the enemies and the
// camera make over the world it yields: capsules and rays from the spawn, every placement and mesh corners.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

#include "hullark/hullark.h"
#include "src/base/assets.h"
#include "src/game/level.h"

// The game links the generated asset table; levels here come from the fuzzer's bytes alone.
const ulvena::EmbeddedAssetRow ulvena::kEmbeddedAssetRows[] = {{nullptr, nullptr, nullptr}};

namespace {

void probe(const hullark::ColliderSet& world, hullark::Vector at) {
  for (float vy : {-5.0f, 0.0f, 5.0f}) {
    const hullark::Capsule capsule{{at.x, at.y + 0.3f, at.z}, {at.x, at.y + 1.5f, at.z}, 0.3f};
    const hullark::CapsuleResult r = hullark::collide_capsule(world, capsule, vy);
    // Ground is only ever reported with a height.
    if (r.grounded && std::isnan(r.ground_y)) __builtin_trap();
  }
  const hullark::Vector directions[] = {{0, -1, 0}, {1, 0, 0}, {0, 0, -1}, {0.6f, 0.0f, 0.8f}};
  for (const hullark::Vector& d : directions) {
    const std::optional<float> hit = hullark::raycast(world, at, d, 50.0f);
    if (hit && !(*hit >= 0.0f && *hit <= 50.0f)) __builtin_trap();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto built = ulvena::build_level(std::span<const uint8_t>(data, size));
  auto* level = std::get_if<ulvena::Level>(&built);
  if (!level) return 0;
  const hullark::ColliderSet& world = level->collision;
  probe(world, level->spawn);
  for (const auto* list : {&level->doors, &level->enemies, &level->npcs, &level->signs}) {
    for (const ulvena::Placement& p : *list) probe(world, p.position);
  }
  // A few vertices of each mesh: right on the surfaces, where the edge cases are.
  for (const ulvena::LevelMesh& mesh : level->meshes) {
    for (size_t i = 0; i < mesh.vertices.size() && i < 8; ++i) {
      const auto& v = mesh.vertices[i].position;
      probe(world, {v[0], v[1], v[2]});
    }
  }
  return 0;
}
