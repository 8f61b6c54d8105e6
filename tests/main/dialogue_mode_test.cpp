// A conversation inside the game: starting it from App, its keys and pad flags, and the way back to play.
#include <gtest/gtest.h>

#include "src/main/dialogue_mode.h"
#include "src/main/key_routing.h"
#include "src/main/loop.h"

namespace ulvena {
namespace {

Npc npc(std::string id) {
  Npc n{};
  n.id = std::move(id);
  return n;
}

// The tests run in the build directory, where no assets/dialogue exists: the embedded copies serve.
std::unique_ptr<App> app_with_npcs() {
  auto app = std::make_unique<App>();
  app->mode = GameMode::Playing;
  app->npcs = {npc("merith"), npc("tavrin"), npc("brannoc")};
  return app;
}

TEST(DialogueMode, StartsHoldsTheCameraAndEscapeCloses) {
  auto owner = app_with_npcs();
  App& app = *owner;
  load_dialogue(app, 0);
  ASSERT_EQ(app.mode, GameMode::Dialogue);
  EXPECT_TRUE(app.camera.hold);
  DialogueBoxView view = dialogue_box_view(app.dialogue);
  ASSERT_TRUE(view.speaker);
  EXPECT_EQ(*view.speaker, "Merith");

  dialogue_key(app, platform::KeyCode::KeyW);  // other keys do nothing
  EXPECT_EQ(app.mode, GameMode::Dialogue);
  dialogue_key(app, platform::KeyCode::Escape);
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_FALSE(app.camera.hold);
  EXPECT_TRUE(app.dialogue.tree.nodes.empty());
}

TEST(DialogueMode, AMissingFilePrintsItsLineAndPlayGoesOn) {
  auto owner = app_with_npcs();
  App& app = *owner;
  testing::internal::CaptureStderr();
  load_dialogue(app, 1);
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(app.mode, GameMode::Playing);
  EXPECT_EQ(err.rfind("Failed to read dialogue assets/dialogue/tavrin.json: ", 0), 0u) << err;
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1);
}

TEST(DialogueMode, ConfirmingThroughTheTalkEndsInPlay) {
  for (platform::KeyCode confirm : {platform::KeyCode::Enter, platform::KeyCode::Space}) {
    auto owner = app_with_npcs();
    App& app = *owner;
    load_dialogue(app, 2);
    ASSERT_EQ(app.mode, GameMode::Dialogue);
    int presses = 0;
    while (app.mode == GameMode::Dialogue && presses < 100) {
      // Through the key handler, as a player presses it.
      handle_key_press(app, platform::KeyCode::ArrowDown);
      handle_key_press(app, confirm);
      ++presses;
    }
    EXPECT_EQ(app.mode, GameMode::Playing);
    EXPECT_GT(presses, 2);
  }
}

TEST(DialogueMode, PadFlagsActInTheFrameStep) {
  auto owner = app_with_npcs();
  App& app = *owner;
  load_dialogue(app, 0);
  const float dt = frame_dt(app);
  for (int i = 0; i < 5; ++i) update_dialogue_mode(app, dt);
  EXPECT_GT(app.dialogue.reveal.shown, 0u);  // the line is being revealed
  app.frame_input.menu_confirm_pressed = 1;
  app.frame_input.menu_back_pressed = 1;
  update_dialogue_mode(app, dt);  // the confirm acts, then back closes
  EXPECT_EQ(app.mode, GameMode::Playing);
}

}  // namespace
}  // namespace ulvena
