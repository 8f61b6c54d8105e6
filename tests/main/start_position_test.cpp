// ULVENA_ARRIVE: the start-up setting that starts the game where a door from the named level puts the player.
#include <gtest/gtest.h>

#include <cstdlib>

#include "src/base/assets.h"
#include "src/main/game_setup.h"
#include "src/main/settings.h"

namespace ulvena {
namespace {

TEST(StartPosition, ArrivalThroughANamedDoorOrTheSpawnPoint) {
  const std::optional<Level> leaf = load_level("leaf_kingdom", load_asset);
  ASSERT_TRUE(leaf);
  // 3 units from the door back to the hub at (0, 0, -47) towards the spawn point (0, 0.5, -43).
  EXPECT_EQ(start_position(*leaf, "ulvena"), (Vector{0.0f, 0.0f, -44.0f}));
  EXPECT_EQ(start_position(*leaf, ""), (Vector{0.0f, 0.5f, -43.0f}));
  // No door leads back to that level: the spawn point, as a door change would give.
  EXPECT_EQ(start_position(*leaf, "aqua_kingdom"), (Vector{0.0f, 0.5f, -43.0f}));
}

TEST(StartPosition, ReadFromTheEnvironment) {
  const char* const args[] = {"ulvena"};
  ::unsetenv("ULVENA_ARRIVE");
  EXPECT_EQ(read_startup_settings(args).arrive_from, "");
  ::setenv("ULVENA_ARRIVE", "sand_kingdom", 1);
  EXPECT_EQ(read_startup_settings(args).arrive_from, "sand_kingdom");
  ::setenv("ULVENA_ARRIVE", "\xff", 1);  // not valid UTF-8: ignored like the other variables
  EXPECT_EQ(read_startup_settings(args).arrive_from, "");
  ::unsetenv("ULVENA_ARRIVE");
}

}  // namespace
}  // namespace ulvena
