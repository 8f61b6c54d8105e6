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
  std::vector<CharacterFile> characters = loads->characters.get();
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
  EXPECT_EQ(start.lines, std::vector<std::string>{"Falling back to empty level"});
  EXPECT_TRUE(start.level.meshes.empty());
  ASSERT_EQ(characters.size(), 4u);
}

TEST(StartupLoads, TheHubAndTheCharactersAreReadyOnceTheLimitIsGiven) {
  auto loads = start_startup_loads("ulvena");
  // Without the device's limit no texture is made: the work waits.
  EXPECT_EQ(loads->level.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
  loads->max_side.set_value(8192);
  StartLevel start = loads->level.get();
  EXPECT_TRUE(start.lines.empty());
  EXPECT_FALSE(start.level.meshes.empty());
  EXPECT_EQ(start.textures.size(), start.level.images.size());
  for (const CharacterFile& file : loads->characters.get()) {
    const auto* data = std::get_if<CharacterData>(&file.data);
    ASSERT_NE(data, nullptr) << std::get<std::string>(file.data);
    EXPECT_EQ(file.textures.size(), data->images.size());
  }
}

TEST(StartupLoads, DroppedBeforeTheSetUpTheyEndWithoutTheLimit) {
  // The run ended before its first window event: dropping the loads must not wait for a limit that never comes.
  auto dropped = std::async(std::launch::async, [] { start_startup_loads("ulvena").reset(); });
  EXPECT_EQ(dropped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

}  // namespace
}  // namespace ulvena
