// The set-up's file work started ahead of it: silent until its turn, needing the device's limit only for images
// beyond every device's, and never holding up the end of a run whose set-up never came.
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

// The shipped images all fit every device: the hub and the four characters are made ready without waiting for
// the device's limit, and their mip chains are those the device's own limit gives.
TEST(StartupLoads, TheHubAndTheCharactersFitEveryDeviceAndNeedNoLimit) {
  auto loads = start_startup_loads("ulvena");
  ASSERT_EQ(loads->level.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  ASSERT_EQ(loads->characters.wait_for(std::chrono::seconds(120)), std::future_status::ready);
  const auto same_chains = [](const std::vector<PreparedTexture>& made, const std::vector<PreparedTexture>& own) {
    ASSERT_EQ(made.size(), own.size());
    for (size_t i = 0; i < own.size(); ++i) {
      ASSERT_EQ(made[i].chain.size(), own[i].chain.size()) << i;
      for (size_t k = 0; k < own[i].chain.size(); ++k)
        EXPECT_EQ(made[i].chain[k].pixels, own[i].chain[k].pixels) << i << " " << k;
    }
  };
  StartLevel start = loads->level.get();
  EXPECT_TRUE(start.lines.empty());
  EXPECT_FALSE(start.level.meshes.empty());
  ASSERT_TRUE(fits_every_device(start.level.images));
  same_chains(start.textures, prepare_level_textures(start.level, 16384));
  const std::vector<CharacterFile> files = loads->characters.get();
  ASSERT_EQ(files.size(), 4u);
  for (const CharacterFile& file : files) {
    const auto* data = std::get_if<CharacterData>(&file.data);
    ASSERT_NE(data, nullptr) << std::get<std::string>(file.data);
    ASSERT_TRUE(fits_every_device(data->images));
    same_chains(file.textures, prepare_character_textures(*data, 16384));
  }
  loads->max_side.set_value(16384);
}

// Whether images fit every device: sides up to the least limit do, one texel more on either side does not.
TEST(StartupLoads, ImagesFitEveryDeviceUpToTheLeastLimit) {
  struct Case {
    uint32_t width, height;
    bool fits;
  };
  const Case cases[] = {{1, 1, true},     {8192, 8192, true}, {8193, 1, false},
                        {1, 8193, false}, {0, 0, true},       {8192, 8193, false}};
  for (const Case& c : cases) {
    ImageData image;
    image.width = c.width;
    image.height = c.height;
    const ImageData small{};
    const std::vector<ImageData> alone{image}, with_small{small, image};
    EXPECT_EQ(fits_every_device(alone), c.fits) << c.width << " x " << c.height;
    EXPECT_EQ(fits_every_device(with_small), c.fits) << c.width << " x " << c.height;
  }
  EXPECT_TRUE(fits_every_device({}));
  EXPECT_EQ(kEveryDevicesSide, 8192u);
}

TEST(StartupLoads, DroppedBeforeTheSetUpTheyEndWithoutTheLimit) {
  // The run ended before its first window event: dropping the loads must not wait for a limit that never comes.
  auto dropped = std::async(std::launch::async, [] { start_startup_loads("ulvena").reset(); });
  EXPECT_EQ(dropped.wait_for(std::chrono::seconds(60)), std::future_status::ready);
}

}  // namespace
}  // namespace ulvena
