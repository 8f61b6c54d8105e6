// The door step on the running game with the real levels: every door of the eight levels leads to its target,
// the player arrives clear of every door, the new level's enemies, NPCs and track take over, and what is not
// the level's carries over; a door to a missing level changes nothing and triggers again.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "src/base/assets.h"
#include "src/main/door_change.h"

namespace ulvena {
namespace {

const char* const kLevels[] = {"ulvena",         "leaf_kingdom", "twilight_kingdom", "sweet_kingdom",
                               "shiver_kingdom", "sand_kingdom", "heat_kingdom",     "aqua_kingdom"};

// The App as play leaves it in `id`, with a music loader that records the tracks asked for.
struct Game {
  App app;
  std::vector<std::string> tracks;

  explicit Game(const char* id) {
    app.level_id = id;
    app.current_level = load_level(id, load_asset);
    app.registry = npc_registry();
    app.enemies = spawn_enemies(app.current_level->enemies);
    app.npcs = spawn_npcs(app.current_level->npcs, app.registry);
    app.audio.load_track = [this](std::string_view name) -> std::optional<TrackRenderJob> {
      tracks.emplace_back(name);
      return TrackRenderJob([] { return std::optional<RenderedTrack>(RenderedTrack{}); });
    };
    app.audio.current_track = id;
  }
};

std::string apply_door_logged(App& app) {
  testing::internal::CaptureStderr();
  apply_door(app);
  return testing::internal::GetCapturedStderr();
}

TEST(DoorChange, HubToLeafArrivesAt0_0_Minus44) {
  Game game("ulvena");
  App& app = game.app;
  ASSERT_TRUE(app.current_level);
  const Vector door{0, 0, 34};
  app.player.position = door + Vector{0.5f, 0.5f, -1.0f};
  app.player.velocity = {3, -2, 6};
  app.player.health = 35.0f;
  app.player.shots.push_back({{1, 1, 1}, {0, 0, 15}, 0.7f});
  app.lock_on = LockOnTarget{3, {7, 7, 7}};
  app.camera.zoom = 9.0f;
  app.hit_stop = 0.0f;
  app.shake = 1.5f;

  EXPECT_EQ(apply_door_logged(app),
            "Door triggered at player position Vector { x: 0.5, y: 0.5, z: 33.0 }: ulvena → leaf_kingdom\n");
  EXPECT_EQ(app.level_id, "leaf_kingdom");
  EXPECT_EQ(app.player.position, (Vector{0, 0, -44}));
  EXPECT_EQ(app.player.velocity, (Vector{0, 0, 0}));
  EXPECT_EQ(game.tracks, (std::vector<std::string>{"leaf_kingdom"}));
  EXPECT_EQ(app.audio.current_track, "leaf_kingdom");
  EXPECT_TRUE(app.visited_levels.contains("leaf_kingdom"));

  const std::optional<Level> leaf = load_level("leaf_kingdom", load_asset);
  ASSERT_TRUE(leaf);
  EXPECT_EQ(app.current_level->spawn, leaf->spawn);
  ASSERT_EQ(app.enemies.size(), leaf->enemies.size());
  for (size_t i = 0; i < app.enemies.size(); ++i) EXPECT_EQ(app.enemies[i].position, leaf->enemies[i].position);
  ASSERT_EQ(app.npcs.size(), spawn_npcs(leaf->npcs, app.registry).size());

  // Not the level's: unchanged.
  EXPECT_EQ(app.player.health, 35.0f);
  ASSERT_EQ(app.player.shots.size(), 1u);
  EXPECT_EQ(app.player.shots[0].position, (Vector{1, 1, 1}));
  ASSERT_TRUE(app.lock_on);
  EXPECT_EQ(app.lock_on->index, 3u);
  EXPECT_EQ(app.camera.zoom, 9.0f);
  EXPECT_EQ(app.shake, 1.5f);

  // The arrival point is outside the door back's range: the next step changes nothing.
  EXPECT_EQ(apply_door_logged(app), "");
  EXPECT_EQ(app.level_id, "leaf_kingdom");
}

TEST(DoorChange, EveryDoorOfEveryLevelLeadsToItsTargetAndBack) {
  std::map<std::string, std::vector<std::string>> graph;
  for (const char* id : kLevels) {
    const std::optional<Level> level = load_level(id, load_asset);
    ASSERT_TRUE(level) << id;
    for (const Placement& d : level->doors) {
      SCOPED_TRACE(std::string(id) + " → " + d.value);
      graph[id].push_back(d.value);
      Game game(id);
      game.app.player.position = d.position;
      const std::string log = apply_door_logged(game.app);
      EXPECT_NE(log.find(": " + std::string(id) + " → " + d.value + "\n"), std::string::npos) << log;
      EXPECT_EQ(game.app.level_id, d.value);
      EXPECT_EQ(game.tracks, (std::vector<std::string>{d.value}));
      // Arrived next to the door back and clear of every door, so nothing bounces the player straight on.
      EXPECT_EQ(apply_door_logged(game.app), "");
      EXPECT_EQ(game.app.level_id, d.value);
      bool back = false;
      for (const Placement& b : game.app.current_level->doors) back |= b.value == id;
      EXPECT_TRUE(back);
    }
  }
  EXPECT_EQ(graph["ulvena"],
            (std::vector<std::string>{"leaf_kingdom", "sweet_kingdom", "shiver_kingdom", "sand_kingdom"}));
  EXPECT_EQ(graph["leaf_kingdom"], (std::vector<std::string>{"ulvena", "twilight_kingdom"}));
  EXPECT_EQ(graph["sand_kingdom"], (std::vector<std::string>{"ulvena", "heat_kingdom", "aqua_kingdom"}));
}

TEST(DoorChange, MissingTargetChangesNothingAndTriggersAgain) {
  Game game("ulvena");
  App& app = game.app;
  app.current_level->doors.insert(app.current_level->doors.begin(), Placement{"nowhere_kingdom", {40, 0, 40}, 0});
  app.player.position = {40.5f, 1.0f, 40.0f};
  app.player.velocity = {1, 2, 3};
  const size_t enemies = app.enemies.size(), npcs = app.npcs.size(), doors = app.current_level->doors.size();
  for (int attempt = 0; attempt < 3; ++attempt) {
    EXPECT_EQ(apply_door_logged(app),
              "Door triggered at player position Vector { x: 40.5, y: 1.0, z: 40.0 }: ulvena → nowhere_kingdom\n");
    EXPECT_EQ(app.level_id, "ulvena");
    EXPECT_EQ(app.player.position, (Vector{40.5f, 1.0f, 40.0f}));
    EXPECT_EQ(app.player.velocity, (Vector{1, 2, 3}));
    EXPECT_EQ(app.enemies.size(), enemies);
    EXPECT_EQ(app.npcs.size(), npcs);
    EXPECT_EQ(app.current_level->doors.size(), doors);
    EXPECT_TRUE(game.tracks.empty());
    EXPECT_EQ(app.audio.current_track, "ulvena");
  }
}

TEST(DoorChange, NoLevelNoDoor) {
  App app;
  app.level_id = "ulvena";
  EXPECT_EQ(apply_door_logged(app), "");
  EXPECT_EQ(app.level_id, "ulvena");
}

}  // namespace
}  // namespace ulvena
