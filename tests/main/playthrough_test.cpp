// The game played through on its real levels by the frame step with keys: walking, a fight with an orc until it
// is removed, talking to NPCs, and the walks through the doors with their trace lines.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "src/enemy/enemy_step.h"
#include "tests/main/gameplay_app.h"

namespace ulvena {
namespace {

using platform::KeyCode;
using testing::run_steps;
using testing::start_play;
using testing::steer;
using testing::tap;
using testing::walk_to;
using testing::way_to_door;

// The hub fountain's rim is a step, not a wall: a player holding forward walks over it into the basin and
// wades on the paving under the water; a jump there lands on the paving again, never on the water.
TEST(PlayThrough, TheHubFountainIsWadedThroughNotWalkedOn) {
  App app;
  start_play(app, "ulvena");
  run_steps(app, 30);
  const float outside = app.player.position.y;
  // From the spawn straight towards the fountain (at (-2.8, 15), its water 3.3 in radius, its pillar 0.45).
  ASSERT_TRUE(walk_to(app, -2.8f, 12.8f, 0.3f, 60 * 5)) << app.player.position;
  run_steps(app, 30);
  EXPECT_FALSE(app.player.airborne);
  EXPECT_NEAR(app.player.position.y, outside, 0.1f) << "standing on the rim or the water";
  tap(app, KeyCode::Space);
  run_steps(app, 90);
  EXPECT_FALSE(app.player.airborne);
  EXPECT_NEAR(app.player.position.y, outside, 0.1f) << "landed on the water";
}

// A run at a boundary wall: from (x, z) inside it, holding (dx, dz) towards it and jumping again and again.
struct WallRun {
  float x, z;    // where the run starts, inside the wall
  float dx, dz;  // towards the wall (a unit step along x or z)
};

// How far along its direction the run got (the largest dot product of the position with (dx, dz)), checked every
// frame, not only at the end: a player who got out would fall and be put back by the fall reset.
float farthest_along(const std::string& level, const WallRun& r) {
  App app;
  start_play(app, level);
  app.player.position = {r.x, 4.0f, r.z};
  run_steps(app, 60);
  steer(app, r.dx, r.dz);
  float farthest = -1e9f;
  for (int i = 0; i < 12 * 40; ++i) {
    if (i % 40 == 0) tap(app, KeyCode::Space);
    else run_steps(app, 1);
    farthest = std::max(farthest, app.player.position.x * r.dx + app.player.position.z * r.dz);
  }
  steer(app, 0, 0);
  return farthest;
}

// The boundary walls are low, but no jump clears them: a player running at each wall of the hub and jumping
// again and again stays inside.
TEST(PlayThrough, NoJumpClearsTheHubsWall) {
  const WallRun runs[] = {{-20, -40, 0, -1}, {20, -40, 0, -1}, {40, 0, 1, 0}, {-40, -10, -1, 0}, {25, 40, 0, 1}};
  for (const WallRun& r : runs) {
    SCOPED_TRACE(::testing::Message() << r.x << ", " << r.z);
    const float farthest = farthest_along("ulvena", r);
    EXPECT_LT(farthest, 46.0f);
    EXPECT_GT(farthest, 43.0f) << "never reached the wall";
  }
}

// The aqua kingdom's sea wall on the west (its inner face within 1.2 of x = -40, 0.8 thick) stands low over the
// water, but the sea floor runs down in front of it: wading up to it and jumping clears it nowhere, neither in the
// middle nor towards the corners where it rises with the ground.
TEST(PlayThrough, NoJumpClearsTheAquaSeaWall) {
  const WallRun runs[] = {{-33, -30, -1, 0}, {-33, -12, -1, 0}, {-33, 0, -1, 0}, {-33, 18, -1, 0}, {-33, 37, -1, 0}};
  for (const WallRun& r : runs) {
    SCOPED_TRACE(::testing::Message() << r.x << ", " << r.z);
    const float farthest = farthest_along("aqua_kingdom", r);
    EXPECT_LT(farthest, 40.9f) << "over the sea wall";
    EXPECT_GT(farthest, 37.5f) << "never reached the sea wall";
  }
}

TEST(PlayThrough, FightAnOrcInTheLeafKingdomUntilItIsRemoved) {
  App app;
  start_play(app, "leaf_kingdom");
  ASSERT_EQ(app.enemies.size(), 3u);
  EXPECT_EQ(app.player.position, (Vector{0.0f, 0.5f, -43.0f}));
  run_steps(app, 30);
  EXPECT_FALSE(app.player.airborne);
  EXPECT_NEAR(app.player.position.y, 0.0f, 0.01f);

  // The orc at (-21, 0, -12) notices the player within 12 units and comes to fight.
  ASSERT_TRUE(walk_to(app, -14.0f, -14.0f, 1.0f));
  int chasing = 0;
  for (int i = 0; i < 240 && !chasing; ++i) {
    run_steps(app, 1);
    chasing = app.enemies[0].state.tag == EnemyStateTag::Chase || app.enemies[0].state.tag == EnemyStateTag::WindUp;
  }
  ASSERT_TRUE(chasing);

  // Close in and swing until it is gone: its hits, kill and removal.
  float health_before = app.player.health;
  bool seen_dead = false;
  int steps = 0;
  while (app.enemies.size() == 3u && steps < 60 * 60) {
    const Enemy& orc = app.enemies[0];
    seen_dead |= orc.state.tag == EnemyStateTag::Dead;
    float dx = orc.position.x - app.player.position.x, dz = orc.position.z - app.player.position.z;
    if (dx * dx + dz * dz > 1.4f * 1.4f) {
      steer(app, dx, dz);
      run_steps(app, 1);
      steps += 1;
    } else {
      steer(app, 0.0f, 0.0f);
      tap(app, KeyCode::KeyJ);
      run_steps(app, 25);
      steps += 26;
    }
  }
  steer(app, 0.0f, 0.0f);
  EXPECT_TRUE(seen_dead);
  ASSERT_EQ(app.enemies.size(), 2u);
  // The others are those of the list that were behind it.
  EXPECT_EQ(app.enemies[0].waypoints[0], (Vector{16.0f, 0.0f, 5.5f}));
  EXPECT_LE(app.player.health, health_before);
}

TEST(PlayThrough, TalkToMerithInTheHubAndTavrinsMissingFile) {
  App app;
  start_play(app, "ulvena");
  ASSERT_EQ(app.npcs.size(), 1u);
  ASSERT_TRUE(walk_to(app, -6.5f, 3.5f, 0.5f));
  run_steps(app, 10);
  ASSERT_EQ(app.player.talk_target, 0u);
  EXPECT_EQ(app.npcs[0].id, "merith");
  handle_key_press(app, KeyCode::Enter);
  EXPECT_EQ(app.mode, GameMode::Dialogue);
  EXPECT_TRUE(app.camera.hold);
  EXPECT_TRUE(app.player.frozen);
  EXPECT_EQ(app.player.move_direction, (Vector{}));
  // Escape closes the conversation and play goes on.
  handle_key_press(app, KeyCode::Escape);
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_FALSE(app.player.frozen);
  run_steps(app, 5);

  App sweet;
  start_play(sweet, "sweet_kingdom");
  // Along the candy road, then down to the dance floor where Tavrin spins at (12, 0, -20).
  ASSERT_TRUE(walk_to(sweet, 10.0f, -1.0f, 1.0f)) << sweet.player.position;
  ASSERT_TRUE(walk_to(sweet, 12.0f, -17.5f, 0.8f)) << sweet.player.position;
  run_steps(sweet, 10);
  ASSERT_EQ(sweet.npcs.size(), 1u);
  EXPECT_EQ(sweet.npcs[0].id, "tavrin");
  ASSERT_EQ(sweet.player.talk_target, 0u);
  ::testing::internal::CaptureStderr();
  handle_key_press(sweet, KeyCode::Enter);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("tavrin"), std::string::npos) << err;
  EXPECT_EQ(sweet.mode, GameMode::Playing);
  run_steps(sweet, 5);
}

// A FIFO where Ivo's dialogue file belongs: Enter next to him prints the read-failure line at once and play goes
// on. (Should the read ever wait for a writer, a watchdog opens the FIFO's other end after a few seconds, so the
// test fails instead of hanging.)
TEST(PlayThrough, AFifoAsIvosDialogueFileDoesNotStopTheGame) {
  namespace fs = std::filesystem;
  const fs::path old_cwd = fs::current_path();
  const fs::path dir = fs::temp_directory_path() / ("ulvena_fifo_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir / "assets/dialogue");
  const std::string fifo = (dir / "assets/dialogue/ivo.json").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Levels still come from the embedded table; the working directory comes back whatever the test's outcome.
  struct Back {
    fs::path cwd, dir;
    ~Back() {
      fs::current_path(cwd);
      fs::remove_all(dir);
    }
  } back{old_cwd, dir};
  fs::current_path(dir);

  App app;
  start_play(app, "leaf_kingdom");
  ASSERT_EQ(app.npcs.size(), 1u);
  ASSERT_EQ(app.npcs[0].id, "ivo");
  ASSERT_TRUE(walk_to(app, 1.0f, -38.0f, 0.6f)) << app.player.position;
  run_steps(app, 10);
  ASSERT_EQ(app.player.talk_target, 0u) << app.player.position;

  std::atomic<bool> done{false};
  std::atomic<bool> unblocked{false};
  std::thread watchdog([&] {
    for (int i = 0; i < 500 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (done) return;
    unblocked = true;
    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK);
    if (fd >= 0) ::close(fd);
  });
  ::testing::internal::CaptureStderr();
  const auto t0 = std::chrono::steady_clock::now();
  handle_key_press(app, KeyCode::Enter);
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const std::string err = ::testing::internal::GetCapturedStderr();
  done = true;
  watchdog.join();

  EXPECT_FALSE(unblocked) << "Enter waited " << seconds << " s on the FIFO";
  EXPECT_EQ(err, "Failed to read dialogue assets/dialogue/ivo.json: not a regular file\n");
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_FALSE(app.player.frozen);
  run_steps(app, 5);
}

// In every level with an NPC the player walks from the spawn point up to them and talks: the conversation opens
// with the NPC's own first line, and Escape ends it. DJ Tavrin has no dialogue file: Enter prints the read
// failure and play goes on. Twilight, heat and aqua have nobody to talk to.
TEST(PlayThrough, EveryNpcCanBeWalkedUpToAndTalkedTo) {
  struct Visit {
    const char* level;
    const char* npc;                             // null: nobody lives there
    std::vector<std::pair<float, float>> route;  // points on the way, the last one within talk range
    const char* first_words;                     // the start of the first line; null: no dialogue file
  } visits[] = {
      {"ulvena", "merith", {{-6.5f, 3.5f}}, "Welcome to Ulvena"},
      {"leaf_kingdom", "ivo", {{1.0f, -38.0f}}, "Easy on the moss"},
      {"twilight_kingdom", nullptr, {}, nullptr},
      {"sweet_kingdom", "tavrin", {{10.0f, -1.0f}, {12.0f, -17.5f}}, nullptr},
      {"shiver_kingdom", "brannoc", {{-10.5f, -16.5f}}, "Halt."},
      {"sand_kingdom", "yelmi", {{-10.0f, -4.0f}, {-10.0f, 13.0f}, {0.0f, 17.0f}, {10.5f, 13.5f}}, "Shade and water"},
      {"heat_kingdom", nullptr, {}, nullptr},
      {"aqua_kingdom", nullptr, {}, nullptr},
  };
  for (const Visit& v : visits) {
    SCOPED_TRACE(v.level);
    App app;
    start_play(app, v.level);
    if (!v.npc) {
      EXPECT_TRUE(app.npcs.empty());
      continue;
    }
    ASSERT_EQ(app.npcs.size(), 1u);
    EXPECT_EQ(app.npcs[0].id, v.npc);
    for (const auto& [x, z] : v.route) ASSERT_TRUE(walk_to(app, x, z, 0.6f)) << app.player.position;
    run_steps(app, 10);
    ASSERT_EQ(app.player.talk_target, 0u) << app.player.position;
    ::testing::internal::CaptureStderr();
    handle_key_press(app, KeyCode::Enter);
    const std::string err = ::testing::internal::GetCapturedStderr();
    if (!v.first_words) {
      EXPECT_EQ(app.mode, GameMode::Playing) << err;
      const std::string path = std::string("assets/dialogue/") + v.npc + ".json";
      EXPECT_EQ(err.rfind("Failed to read dialogue " + path + ": ", 0), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      continue;
    }
    EXPECT_EQ(err, "");
    ASSERT_EQ(app.mode, GameMode::Dialogue);
    const DialogueBoxView box = dialogue_box_view(app.dialogue);
    ASSERT_TRUE(box.speaker.has_value());
    EXPECT_EQ(*box.speaker, app.npcs[0].name);
    reveal_full_line(app.dialogue);
    ASSERT_TRUE(dialogue_box_view(app.dialogue).line.has_value());
    EXPECT_EQ(dialogue_box_view(app.dialogue).line->rfind(v.first_words, 0), 0u)
        << *dialogue_box_view(app.dialogue).line;
    handle_key_press(app, KeyCode::Escape);
    EXPECT_EQ(app.mode, GameMode::Playing);
  }
}

// From each level's spawn point every door can be reached on foot, and leads to the level it names.
TEST(PlayThrough, EveryDoorLeadsToItsLevel) {
  struct Walk {
    const char* level;
    float x, z;
    const char* to;
  } walks[] = {{"ulvena", 0, 34, "leaf_kingdom"},
               {"ulvena", 5.6f, 34, "sweet_kingdom"},
               {"ulvena", -5.6f, 34, "shiver_kingdom"},
               {"ulvena", -11.2f, 34, "sand_kingdom"},
               {"leaf_kingdom", 4, -16, "twilight_kingdom"},
               {"leaf_kingdom", 0, -47, "ulvena"},
               {"sand_kingdom", 4.5f, 24, "heat_kingdom"},
               {"sand_kingdom", -4.5f, 24, "aqua_kingdom"},
               {"sand_kingdom", 0, -16, "ulvena"},
               {"twilight_kingdom", 0, -21, "leaf_kingdom"},
               {"heat_kingdom", 0, -17, "sand_kingdom"},
               {"aqua_kingdom", -10, -28, "sand_kingdom"},
               {"sweet_kingdom", -11, -9, "ulvena"},
               {"shiver_kingdom", -12, -22, "ulvena"}};
  for (const Walk& w : walks) {
    App app;
    start_play(app, w.level);
    ::testing::internal::CaptureStderr();
    for (const auto& [x, z] : way_to_door(w.level, w.to)) walk_to(app, x, z, 1.0f);
    walk_to(app, w.x, w.z, 0.1f, 60 * 60, [&] { return app.level_id != w.level; });
    std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(app.level_id, w.to) << w.level << " stuck at " << app.player.position;
    EXPECT_NE(err.find(std::string(": ") + w.level + " → " + w.to + "\n"), std::string::npos) << err;
  }
}

// Walks from wherever the player is to the level's spawn point and on into the door to `target`; gives the door's
// trace lines printed on the way.
std::string walk_through_door(App& app, const std::string& target) {
  const std::string from = app.level_id;
  auto arrived = [&] { return app.level_id != from; };
  ::testing::internal::CaptureStderr();
  walk_to(app, app.current_level->spawn.x, app.current_level->spawn.z, 1.5f, 60 * 30, arrived);
  const Level& level = *app.current_level;
  auto door =
      std::find_if(level.doors.begin(), level.doors.end(), [&](const Placement& d) { return d.value == target; });
  for (const auto& [x, z] : way_to_door(from, target))
    if (!arrived()) walk_to(app, x, z, 1.0f, 60 * 30, arrived);
  if (door != level.doors.end() && !arrived()) walk_to(app, door->position.x, door->position.z, 0.1f, 60 * 30, arrived);
  steer(app, 0.0f, 0.0f);
  return ::testing::internal::GetCapturedStderr();
}

TEST(PlayThrough, HubToLeafToTwilightAndBackThenSandHeatAquaAndBack) {
  App app;
  start_play(app, "ulvena");
  run_steps(app, 10);
  struct Leg {
    const char* from;
    const char* to;
    Vector arrival;  // 3 units from the door back towards the new level's spawn point
    size_t npcs;
  } legs[] = {
      {"ulvena", "leaf_kingdom", {0.0f, 0.0f, -44.0f}, 1},
      {"leaf_kingdom", "twilight_kingdom", {0.0f, 0.0f, -18.0f}, 0},
      {"twilight_kingdom", "leaf_kingdom", {3.56035f, 0.0f, -18.96761f}, 1},
      {"leaf_kingdom", "ulvena", {-0.25364f, 0.0f, 31.01074f}, 1},
      {"ulvena", "sand_kingdom", {0.0f, 0.0f, -13.0f}, 1},
      {"sand_kingdom", "heat_kingdom", {0.0f, 0.0f, -14.0f}, 0},
      {"heat_kingdom", "sand_kingdom", {4.09466f, 0.0f, 21.02752f}, 1},
      {"sand_kingdom", "aqua_kingdom", {-10.0f, 0.0f, -25.0f}, 0},
      {"aqua_kingdom", "sand_kingdom", {-4.09466f, 0.0f, 21.02752f}, 1},
      {"sand_kingdom", "ulvena", {-10.45996f, 0.0f, 31.09271f}, 1},
  };
  for (const Leg& leg : legs) {
    ASSERT_EQ(app.level_id, leg.from);
    const float health = app.player.health;
    std::string err = walk_through_door(app, leg.to);
    ASSERT_EQ(app.level_id, leg.to) << "stuck in " << leg.from << " at " << app.player.position << "\n" << err;
    // One trace line, in the debug form of the player's position, with both ids.
    const std::string prefix = "Door triggered at player position Vector { x: ";
    const std::string suffix = std::string(" }: ") + leg.from + " → " + leg.to + "\n";
    EXPECT_EQ(err.rfind(prefix, 0), 0u) << err;
    EXPECT_EQ(err.find(prefix, 1), std::string::npos) << err;
    ASSERT_GE(err.size(), suffix.size());
    EXPECT_EQ(err.substr(err.size() - suffix.size()), suffix) << err;
    // Placed, still, outside the new level's trigger range; the new level's enemies and NPCs; health carried.
    EXPECT_NEAR(app.player.position.x, leg.arrival.x, 0.05f) << leg.to;
    EXPECT_NEAR(app.player.position.z, leg.arrival.z, 0.05f) << leg.to;
    EXPECT_EQ(app.enemies.size(), app.current_level->enemies.size()) << leg.to;
    EXPECT_EQ(app.npcs.size(), leg.npcs) << leg.to;
    EXPECT_LE(app.player.health, health);
    EXPECT_TRUE(app.visited_levels.count(leg.to));
    run_steps(app, 2);
    EXPECT_EQ(app.level_id, leg.to) << "bounced back through the door";
  }
}

}  // namespace
}  // namespace ulvena
