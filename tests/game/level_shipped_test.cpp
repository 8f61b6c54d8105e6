// The game's eight levels, as embedded in the program: each loads headless, with its doors, placements,
// textures and a collision world that holds the player up at the spawn point.
#include <gtest/gtest.h>

#include <set>

#include "src/base/assets.h"
#include "src/enemy/enemy.h"
#include "src/game/level.h"
#include "src/game/npc.h"

namespace ulvena {
namespace {

// Each level must be embedded as assets/levels/<id>.glb.
const char* const kLevels[] = {"ulvena",         "leaf_kingdom", "twilight_kingdom", "sweet_kingdom",
                               "shiver_kingdom", "sand_kingdom", "heat_kingdom",     "aqua_kingdom"};

// A linear scan of the embedded table with exact path comparison.
bool embedded(const std::string& path) {
  for (const EmbeddedAsset& a : embedded_assets())
    if (a.path == path) return true;
  return false;
}

// Each level must load without printing anything. Its meshes, images, colliders, doors and signs
// must be non-empty. Every draw index and image index must be in range, at least one mesh must be
// textured, and each image buffer must hold 4 bytes per pixel. The NPCs met across all eight
// levels must be exactly the five known ids.
TEST(ShippedLevels, EveryLevelLoadsFromTheTable) {
  const NpcRegistry registry = npc_registry();
  std::set<std::string> npcs;
  for (const char* id : kLevels) {
    SCOPED_TRACE(id);
    ASSERT_TRUE(embedded(std::string("assets/levels/") + id + ".glb"));
    ::testing::internal::CaptureStderr();
    std::optional<Level> level = load_level(id, load_asset);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(level.has_value());

    EXPECT_FALSE(level->meshes.empty());
    EXPECT_FALSE(level->images.empty());
    EXPECT_FALSE(level->collision.colliders.empty());
    EXPECT_FALSE(level->doors.empty());
    EXPECT_FALSE(level->signs.empty());
    size_t textured = 0;
    for (const LevelMesh& m : level->meshes) {
      textured += m.image.has_value();
      for (uint32_t i : m.indices) ASSERT_LT(i, m.vertices.size());
      if (m.image) {
        ASSERT_LT(*m.image, level->images.size());
      }
    }
    EXPECT_GT(textured, 0u);
    for (const ImageData& img : level->images) EXPECT_EQ(img.pixels.size(), size_t(img.width) * img.height * 4);

    // The player dropped at the spawn point lands on ground within a short fall.
    const Vector s = level->spawn;
    // The ray starts from the spawn point, nudged slightly sideways, and reaches at most 5 units
    // down. The ground height is the spawn height minus the distance hit.
    auto below = hullark::raycast(level->collision, s + Vector{0.003f, 0, 0.002f}, {0, -1, 0}, 5.0f);
    ASSERT_TRUE(below.has_value());
    const float ground = s.y - *below;
    // The capsule's bottom is 0.39 - 0.4 = 0.01 below the ground found. Moving downward at -1, it
    // must come out grounded.
    auto r = hullark::collide_capsule(level->collision, {{s.x, ground + 0.39f, s.z}, {s.x, ground + 0.59f, s.z}, 0.4f},
                                      -1.0f);
    EXPECT_TRUE(r.grounded);

    for (const Npc& npc : spawn_npcs(level->npcs, registry)) npcs.insert(npc.id);
    auto enemies = spawn_enemies(level->enemies);
    // The hub has no enemies, and every other level has between two and four.
    if (std::string(id) == "ulvena")
      EXPECT_TRUE(enemies.empty());
    else
      EXPECT_TRUE(enemies.size() >= 2 && enemies.size() <= 4);
  }
  EXPECT_EQ(npcs, (std::set<std::string>{"brannoc", "yelmi", "merith", "ivo", "tavrin"}));
}

TEST(ShippedLevels, HubAndLeafDoorsWhereTheStoryPutsThem) {
  auto hub = load_level("ulvena", load_asset);
  auto leaf = load_level("leaf_kingdom", load_asset);
  ASSERT_TRUE(hub && leaf);
  // Returns the position of the first door leading to `target`, or nothing if the level has none.
  auto door_to = [](const Level& l, const std::string& target) -> std::optional<Vector> {
    for (const Placement& d : l.doors)
      if (d.value == target) return d.position;
    return std::nullopt;
  };
  EXPECT_EQ(door_to(*hub, "leaf_kingdom"), (Vector{0, 0, 34}));
  EXPECT_EQ(door_to(*leaf, "ulvena"), (Vector{0, 0, -47}));
  EXPECT_EQ(leaf->spawn, (Vector{0, 0.5f, -43}));
}

}  // namespace
}  // namespace ulvena
