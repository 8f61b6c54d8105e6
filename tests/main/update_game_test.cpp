// update_game's order over App: hit-stop against presses, events within and across updates, the input trace,
// the talk range and the Enter key.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/game/facing.h"
#include "src/main/update_game.h"
#include "tests/main/gameplay_app.h"
#include "tests/game/gameplay_world.h"

namespace ulvena {
namespace {

using testing::kDt;

// An App in play on the flat floor, the player standing at the origin.
void start_on_floor(App& app) {
  // A first update runs here, so each test's own steps start from a state where one update has
  // already happened on the floor.
  app.current_level = empty_level();
  app.current_level->collision = testing::flat_floor();
  app.player.position = {};
  app.mode = GameMode::Playing;
  update_game(app, kDt);
}

// During hit-stop, presses are still taken: the jump sets velocity.y to 8, the attack starts combo
// step 1 with a 0.4 window, and the shot gets a 1.5 life. Positions stay fixed, and hit_stop drops
// by kDt.
TEST(UpdateGame, HitStopFreezesMovementButNotPresses) {
  App app;
  start_on_floor(app);
  app.enemies = {Enemy{}};
  app.enemies[0].position = {0.0f, 0.0f, 8.0f};
  app.enemies[0].state = {EnemyStateTag::Chase, 0.0f};
  app.hit_stop = 0.05f;
  app.frame_input.jump_pressed = 1;
  app.frame_input.attack_pressed = 1;
  app.frame_input.shoot_pressed = 1;
  app.frame_input.movement = {0.0f, 1.0f};
  update_game(app, kDt);
  const Player& p = app.player;
  EXPECT_EQ(p.position, (Vector{}));
  EXPECT_EQ(p.velocity.y, 8.0f);
  EXPECT_EQ(p.combo_step, 1);
  EXPECT_EQ(p.combo_window, 0.4f);
  ASSERT_EQ(p.shots.size(), 1u);
  EXPECT_EQ(p.shots[0].life, 1.5f);
  EXPECT_EQ(app.enemies[0].position, (Vector{0.0f, 0.0f, 8.0f}));
  EXPECT_FLOAT_EQ(app.hit_stop, 0.05f - kDt);
  // Three more frozen steps (a dodge starts in the second and stands still), then the world moves again.
  app.frame_input = {};
  update_game(app, kDt);
  app.frame_input.dodge_pressed = 1;
  app.player.combo_window = 0.0f;
  // The dodge starts while the world is frozen, so its dodge_time stays at 0.
  update_game(app, kDt);
  EXPECT_TRUE(app.player.dodging);
  EXPECT_EQ(app.player.dodge_time, 0.0f);
  app.frame_input = {};
  update_game(app, kDt);
  EXPECT_EQ(app.player.position, (Vector{}));
  // In the first update after hit-stop ends, the jump velocity set in the frozen step finally
  // lifts the player.
  update_game(app, kDt);
  EXPECT_GT(app.player.position.y, 0.0f);
}

// A combo-step-3 hit during hit-stop lowers the enemy's health to 20, sets shake to 3.0 and resets
// hit_stop to 0.05, all within one update. The next update decays shake to 2.7.
TEST(UpdateGame, MeleeHitDuringHitStopShakesInTheSameUpdate) {
  App app;
  start_on_floor(app);
  app.player.combo_step = 3;
  app.player.combo_window = 0.3f;
  app.player.attack_cooldown = 0.1f;
  app.hit_stop = 0.03f;
  app.enemies = {Enemy{}};
  app.enemies[0].position = {0.0f, 0.0f, 1.0f};
  update_game(app, kDt);
  EXPECT_EQ(app.enemies[0].health, 20.0f);
  EXPECT_EQ(app.shake, 3.0f);
  EXPECT_EQ(app.hit_stop, 0.05f);
  update_game(app, kDt);
  EXPECT_FLOAT_EQ(app.shake, 2.7f);
}

// The enemy faces the player from 1.5 units away and is winding up. Its hit costs 15 health in
// this update, but hit_stop is only raised in the next one, which also clears the player's events.
TEST(UpdateGame, PlayerHurtRaisesHitStopInTheNextUpdate) {
  App app;
  start_on_floor(app);
  app.enemies = {Enemy{}};
  app.enemies[0].position = {0.0f, 0.0f, 1.5f};
  app.enemies[0].orientation = yaw_orientation(3.14159265f);
  app.enemies[0].state = {EnemyStateTag::WindUp, 0.2f};
  update_game(app, kDt);
  EXPECT_EQ(app.player.health, 85.0f);
  EXPECT_EQ(app.hit_stop, 0.0f);
  update_game(app, kDt);
  EXPECT_EQ(app.hit_stop, 0.05f);
  EXPECT_TRUE(app.player.events.empty());
}

// The trace is printed only while the variable is set (even to an empty string) and the movement
// is non-zero. Position x and z are rounded to one decimal and the yaw to two: 1.26 → 1.3, −3.04 →
// −3.0, 0.785398 → 0.79.
TEST(UpdateGame, InputTraceOnlyWithTheVariableAndMovement) {
  App app;
  start_on_floor(app);
  ::unsetenv("ULVENA_INPUT_DEBUG");
  app.frame_input.movement = {0.0f, 1.0f};
  ::testing::internal::CaptureStderr();
  update_game(app, kDt);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
  ::setenv("ULVENA_INPUT_DEBUG", "", 1);
  app.player.position = {1.26f, 0.0f, -3.04f};
  app.camera.rig_yaw = 0.785398f;
  ::testing::internal::CaptureStderr();
  update_game(app, kDt);
  app.frame_input.movement = {0.0f, 0.0f};
  update_game(app, kDt);
  ::unsetenv("ULVENA_INPUT_DEBUG");
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "movement: [0.0, 1.0] player: (1.3, -3.0) yaw: 0.79\n");
}

// An NPC at 2.5 units is within talk range, while one at 3.1 units (after the player moves to z =
// −0.6) is not. Pressing Enter with no readable dialogue only writes a line to stderr, and the
// mode stays Playing.
TEST(UpdateGame, TalkTargetAndEnter) {
  App app;
  start_on_floor(app);
  app.npcs = spawn_npcs(std::vector<Placement>{{"tavrin", {0.0f, 0.0f, 2.5f}, 0.0f}}, npc_registry());
  ASSERT_EQ(app.npcs.size(), 1u);
  update_game(app, kDt);
  ASSERT_EQ(app.player.talk_target, 0u);
  // tavrin has no dialogue file: its line, and play goes on.
  ::testing::internal::CaptureStderr();
  handle_key_press(app, platform::KeyCode::Enter);
  std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("Failed to read dialogue"), std::string::npos) << err;
  EXPECT_EQ(app.mode, GameMode::Playing);
  app.player.position = {0.0f, 0.0f, -0.6f};
  update_game(app, kDt);
  EXPECT_EQ(app.player.talk_target, std::nullopt);
}

}  // namespace
}  // namespace ulvena
