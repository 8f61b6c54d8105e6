// Doors: the trigger range, the first door winning, the arrival point, the trace line, and a failing or
// level-replacing load.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "src/game/doors.h"

namespace ulvena {
namespace {

Placement door(const char* target, Vector position) { return Placement{target, position, 0.0f}; }

// The cases pin both trigger limits as strict. Horizontal (x, z) distance must stay below 2: the
// offset (1.2, 1.5) is sqrt(1.44 + 2.25) = 1.92 and triggers, while (1.5, 1.5) is 2.12 and exactly
// 2.0 are out. Vertical distance must stay below 3: ±2.9 triggers and ±3.0 does not.
TEST(Doors, TriggerBelow2AcrossAndBelow3Up) {
  const Vector player{10.0f, 1.0f, -4.0f};
  struct Case {
    Vector offset;
    bool triggers;
  } cases[] = {
      {{1.9f, 2.9f, 0.0f}, true},  {{0.0f, -2.9f, -1.9f}, true}, {{1.2f, 0.0f, 1.5f}, true},   // 1.92 across
      {{2.0f, 0.0f, 0.0f}, false}, {{0.0f, 0.0f, -2.0f}, false}, {{1.5f, 0.0f, 1.5f}, false},  // 2.12 across
      {{0.0f, 3.0f, 0.0f}, false}, {{0.0f, -3.0f, 0.0f}, false}, {{0.0f, 0.0f, 0.0f}, true},
  };
  for (const Case& c : cases) {
    // Each failure is labelled with its offset, which needs an output operator for Vector.
    SCOPED_TRACE(testing::Message() << c.offset);
    const std::vector<Placement> doors = {door("x", player + c.offset)};
    EXPECT_EQ(find_triggered_door(doors, player).has_value(), c.triggers);
  }
}

// The door at distance 1 is picked even though the next one at 0.5 is closer, so the result is the
// first in-range door in list order, not the nearest one. From x = 20 every door is out of range.
TEST(Doors, FirstDoorInRangeWins) {
  const std::vector<Placement> doors = {door("far", {50, 0, 0}), door("first", {1, 0, 0}),
                                        door("second", {0, 0, 0.5f})};
  EXPECT_EQ(find_triggered_door(doors, {0, 0, 0}), 1u);
  EXPECT_EQ(find_triggered_door({}, {0, 0, 0}), std::nullopt);
  EXPECT_EQ(find_triggered_door(doors, {20, 0, 0}), std::nullopt);
}

// The arrival uses the first door whose target is the level just left. It is set at that door's
// height, 3 units from the door horizontally towards the spawn. For the door (0, 1, 0) and spawn
// (3, 5, 4), the direction is (3, 4) / 5, giving (1.8, 1, 2.4). A horizontal gap of 0.001 still
// gives a direction, while 0.0009 or less leaves the arrival on the door. With no door back, the
// arrival is the spawn itself.
TEST(Doors, ArrivalThreeUnitsFromTheDoorBackTowardsTheSpawn) {
  struct Case {
    const char* name;
    std::vector<Placement> doors;
    Vector spawn;
    Vector expected;
  } cases[] = {
      {"hub to leaf", {door("twilight_kingdom", {0, 0, 47}), door("ulvena", {0, 0, -47})}, {0, 0.5f, -43}, {0, 0, -44}},
      {"at the door's height", {door("ulvena", {0, 1, 0})}, {3, 5, 4}, {1.8f, 1, 2.4f}},
      {"first door back", {door("ulvena", {10, 0, 0}), door("ulvena", {0, 0, 0})}, {10, 0, 6}, {10, 0, 3}},
      {"spawn on the door", {door("ulvena", {2, 0, 2})}, {2.0005f, 3, 1.9995f}, {2, 0, 2}},
      {"spawn 0.001 away", {door("ulvena", {0, 0, 0})}, {0.001f, 3, 0}, {3, 0, 0}},
      {"spawn 0.0009 away", {door("ulvena", {1, 0, 0})}, {1.0009f, 3, 0}, {1, 0, 0}},
      {"no door back", {door("sand_kingdom", {0, 0, 0})}, {4, 0.5f, 4}, {4, 0.5f, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Doors and spawn are overwritten on the empty level, so each case sees only its own
    // placements.
    Level level = empty_level();
    level.doors = c.doors;
    level.spawn = c.spawn;
    EXPECT_EQ(arrival_position(level, "ulvena"), c.expected);
  }
}

// Whole numbers print with a trailing ".0" and tiny ones in short exponent form, as in "1e-5". An
// arrow separates the level left from the target.
TEST(Doors, TraceLineFormat) {
  struct Case {
    Vector position;
    const char* text;
  } cases[] = {
      {{0, 0.5f, 33}, "Door triggered at player position Vector { x: 0.0, y: 0.5, z: 33.0 }: ulvena → leaf_kingdom"},
      {{-1.25f, 1e-5f, 0.1f},
       "Door triggered at player position Vector { x: -1.25, y: 1e-5, z: 0.1 }: ulvena → leaf_kingdom"},
  };
  for (const Case& c : cases) EXPECT_EQ(door_trace_line(c.position, "ulvena", "leaf_kingdom"), c.text);
}

// Each call prints the trace line before asking the loader and gives nothing when the load fails.
// The second attempt shows that nothing is remembered between calls.
TEST(Doors, FailedLoadPrintsTheTraceAndGivesNothing) {
  const std::vector<Placement> doors = {door("nowhere", {0, 0, 1})};
  std::vector<std::string> asked;
  // The loader records every id it is asked for, so the test can count loads.
  const LevelLoader fail = [&](std::string_view id) -> std::optional<Level> {
    asked.emplace_back(id);
    return std::nullopt;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    testing::internal::CaptureStderr();
    EXPECT_FALSE(go_through_door(doors, {0, 0, 0}, "ulvena", fail));
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Door triggered at player position Vector { x: 0.0, y: 0.0, z: 0.0 }: ulvena → nowhere\n");
  }
  EXPECT_EQ(asked, (std::vector<std::string>{"nowhere", "nowhere"}));

  testing::internal::CaptureStderr();
  // From z = 5 the door at z = 1 is 4 units away horizontally, beyond the trigger range.
  EXPECT_FALSE(go_through_door(doors, {0, 0, 5}, "ulvena", fail));  // out of range: no line, no load
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(asked.size(), 2u);
}

TEST(Doors, LoadMayReplaceTheLevelTheDoorsBelongTo) {
  // The loader drops the old level (as the game's level change does); the target and the id it came from
  // must already be copies by then.
  auto old_level = std::make_unique<Level>(empty_level());
  old_level->doors = {door("leaf_kingdom", {0, 0, 1})};
  auto old_id = std::make_unique<std::string>("ulvena");
  // The new level's only door leads back to "ulvena". The expected arrival (0, 0, -44) therefore
  // depends on the source id having been read before this loader overwrote it.
  const LevelLoader load = [&](std::string_view id) -> std::optional<Level> {
    EXPECT_EQ(id, "leaf_kingdom");
    old_level.reset();
    *old_id = "overwritten";
    Level next = empty_level();
    next.doors = {door("ulvena", {0, 0, -47})};
    next.spawn = {0, 0.5f, -43};
    return next;
  };
  testing::internal::CaptureStderr();
  std::optional<DoorChange> change = go_through_door(old_level->doors, {0, 0, 0}, *old_id, load);
  // The trace line is only captured here to keep it out of the test output; its text is checked in
  // the tests above.
  testing::internal::GetCapturedStderr();
  ASSERT_TRUE(change);
  EXPECT_EQ(change->level_id, "leaf_kingdom");
  EXPECT_EQ(change->arrival, (Vector{0, 0, -44}));
  ASSERT_EQ(change->level.doors.size(), 1u);
}

}  // namespace
}  // namespace ulvena
