// The set-up's file work started ahead of it: silent until its turn, waiting for the device's limit, and never
// holding up the end of a run whose set-up never came.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>
#include <vector>

#include "src/main/game_setup.h"

namespace ulvena {
namespace {

TEST(StartupLoads, TheLevelsLinesWaitForTheirTurn) {
  testing::internal::CaptureStderr();
  auto loads = start_startup_loads("no_such_level");
  loads->max_side.set_value(8192);
  StartLevel start = loads->level.get();
  CharacterFile character = loads->character.get();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(start.lines, std::vector<std::string>{"Falling back to empty level"});
  EXPECT_TRUE(start.level.meshes.empty());
  EXPECT_TRUE(std::holds_alternative<CharacterData>(character.data));
}

TEST(StartupLoads, TheHubAndTheSelectedCharacterAreReadyOnceTheLimitIsGiven) {
  // The selection as ULVENA_CHARACTER gives it, reduced modulo 4: the title shows slot 2.
  auto loads = start_startup_loads("ulvena", 6);
  EXPECT_EQ(loads->character_slot, 2u);
  // Without the device's limit no texture is made: the work waits.
  EXPECT_EQ(loads->level.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  loads->max_side.set_value(8192);
  StartLevel start = loads->level.get();
  EXPECT_TRUE(start.lines.empty());
  EXPECT_FALSE(start.level.meshes.empty());
  EXPECT_EQ(start.textures.size(), start.level.images.size());
  const CharacterFile file = loads->character.get();
  const auto* data = std::get_if<CharacterData>(&file.data);
  ASSERT_NE(data, nullptr) << std::get<std::string>(file.data);
  EXPECT_EQ(file.textures.size(), data->images.size());
  // The slot read is slot 2's file.
  const auto alone = read_character_file(2);
  ASSERT_TRUE(std::holds_alternative<CharacterData>(alone));
  EXPECT_EQ(data->primitives.size(), std::get<CharacterData>(alone).primitives.size());
  EXPECT_EQ(data->parents, std::get<CharacterData>(alone).parents);
}

TEST(StartupLoads, DroppedBeforeTheSetUpTheyEndWithoutTheLimit) {
  // The run ended before its first window event: dropping the loads must not wait for a limit that never comes.
  auto dropped = std::async(std::launch::async, [] { start_startup_loads("ulvena").reset(); });
  EXPECT_EQ(dropped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

}  // namespace
}  // namespace ulvena
