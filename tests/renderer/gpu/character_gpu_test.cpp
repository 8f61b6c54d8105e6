// Character models on the GPU: uploaded, drawn at the player's position at scale 2, posed by their clips.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "src/mesh/animation.h"
#include "src/mesh/character_model.h"
#include "src/renderer/model_upload.h"
#include "src/renderer/renderer.h"
#include "src/renderer/scene_passes.h"
#include "tests/platform/gpu_test_support.h"
#include "tests/renderer/gpu/scene_target_test.h"

namespace ulvena {
namespace {

constexpr uint32_t kSize = 256;

std::vector<uint8_t> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

class CharacterGpu : public SceneTargetTest<kSize> {
 protected:
  std::optional<CharacterModel> upload(std::string_view path, std::span<const uint8_t> bytes) {
    auto data = read_character_data(path, bytes);
    if (auto* line = std::get_if<std::string>(&data)) {
      ADD_FAILURE() << *line;
      return std::nullopt;
    }
    return upload_character_model(std::get<CharacterData>(std::move(data)), d.device, d.queue, *renderer_);
  }

  // The frame with the character (or without, when null) standing at `at`, read back as RGBA8.
  std::vector<uint8_t> draw_at(const CharacterModel* model, Vector at, uint8_t outfit = 0) {
    FrameScene scene;
    scene.player_position = at;
    scene.outfit_mode = outfit;
    if (model)
      scene.character = CharacterDraw{model->meshes, model->posable.skin_matrices, model->joint_texture.get(),
                                      model->joint_bind_group.get()};
    return draw(scene);
  }

  struct Difference {
    size_t pixels = 0;
    uint32_t min_x = kSize, min_y = kSize, max_x = 0, max_y = 0;
  };
  static Difference difference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    Difference diff;
    for (uint32_t y = 0; y < kSize; ++y)
      for (uint32_t x = 0; x < kSize; ++x) {
        const size_t i = (size_t(y) * kSize + x) * 4;
        int delta = 0;
        for (int c = 0; c < 3; ++c) delta = std::max(delta, std::abs(int(a[i + c]) - int(b[i + c])));
        if (delta <= 8) continue;
        ++diff.pixels;
        diff.min_x = std::min(diff.min_x, x), diff.max_x = std::max(diff.max_x, x);
        diff.min_y = std::min(diff.min_y, y), diff.max_y = std::max(diff.max_y, y);
      }
    return diff;
  }
};

// A Khronos skinned sample stands in the middle of the picture and moves with its (only) clip.
TEST_F(CharacterGpu, SampleModelIsDrawnAtThePlayerAndPosedByItsClip) {
  const auto path = std::filesystem::path(ULVENA_TESTDATA_DIR) / "gltf/CesiumMan/CesiumMan.glb";
  ASSERT_TRUE(std::filesystem::is_regular_file(path)) << path << " is missing";
  auto model = upload(path.string(), read_file(path));
  ASSERT_TRUE(model);
  ASSERT_EQ(model->meshes.size(), 1u);
  ASSERT_EQ(model->posable.skin_matrices.size(), 19u);
  camera.target = {0, 0, 0};
  camera.distance = 9.0f;
  camera.pitch = 0.2f;
  camera.yaw = 0.0f;
  const auto empty = draw_at(nullptr, {0, 0, 0});
  update_animation(model->posable, AnimState::Idle, 1.0f / 60.0f);
  const auto first = draw_at(&*model, {0, 0, 0});
  const Difference body = difference(empty, first);
  EXPECT_GT(body.pixels, kSize * kSize / 100) << "the character covers at least 1% of the picture";
  // Within the middle of the picture, around its centre column.
  EXPECT_GT(body.min_x, kSize / 8);
  EXPECT_LT(body.max_x, kSize * 7 / 8);
  EXPECT_LT(body.min_x, kSize / 2);
  EXPECT_GT(body.max_x, kSize / 2);
  // Moved by 3 units along x, it leaves the middle.
  const Difference moved = difference(empty, draw_at(&*model, {3, 0, 0}));
  EXPECT_GT(moved.pixels, kSize * kSize / 100);
  EXPECT_GT(moved.min_x, body.min_x + 10);
  // Half a second of its walk later the pose differs.
  for (int k = 0; k < 30; ++k) update_animation(model->posable, AnimState::Idle, 1.0f / 60.0f);
  const Difference pose = difference(first, draw_at(&*model, {0, 0, 0}));
  EXPECT_GT(pose.pixels, 200u);
}

// The game's four characters, as set-up loads them: each stands where the player stands, takes off clothing
// step by step with the outfit setting, and walks.
TEST_F(CharacterGpu, GameCharactersStandUndressByStepAndWalk) {
  camera.target = {0, 1.3f, 0};
  camera.distance = 4.5f;
  camera.pitch = 0.1f;
  camera.yaw = 0.4f;
  const auto empty = draw_at(nullptr, {0, 0, 0});
  for (uint64_t slot = 0; slot < kCharacterFiles.size(); ++slot) {
    SCOPED_TRACE(kCharacterFiles[slot]);
    auto model = load_character_model(slot, d.device, d.queue, *renderer_);
    ASSERT_TRUE(model) << "the game's character model is missing or does not load";
    EXPECT_GE(model->posable.joint_count, 20u);
    EXPECT_LE(model->posable.joint_count, 40u);
    for (const char* name : {"Idle", "Walk", "Run", "Attack1", "Attack2", "Attack3", "Dodge", "Hurt", "Fall"})
      EXPECT_TRUE(std::any_of(model->posable.clips.begin(), model->posable.clips.end(), [&](const AnimationClip& c) {
        return c.name == name;
      })) << name;
    update_animation(model->posable, AnimState::Idle, 1.0f / 60.0f);

    // Standing at the player's position: the figure fills the middle of the picture from head to feet.
    const auto dressed = draw_at(&*model, {0, 0, 0});
    const Difference body = difference(empty, dressed);
    EXPECT_GT(body.pixels, kSize * kSize / 30);
    EXPECT_LT(body.min_x, kSize / 2);
    EXPECT_GT(body.max_x, kSize / 2);
    EXPECT_GT(body.max_y - body.min_y, kSize / 3);
    EXPECT_GT(body.min_x, kSize / 8);
    EXPECT_LT(body.max_x, kSize * 7 / 8);

    // Each outfit step shows less clothing: fewer pixels differ from the plain figure of "Nude".
    const auto nude = draw_at(&*model, {0, 0, 0}, 3);
    size_t clothing[4];
    for (uint8_t outfit = 0; outfit < 4; ++outfit)
      clothing[outfit] = difference(nude, draw_at(&*model, {0, 0, 0}, outfit)).pixels;
    EXPECT_GT(clothing[0], clothing[1]);
    EXPECT_GT(clothing[1], clothing[2]);
    EXPECT_GT(clothing[2], clothing[3]);
    EXPECT_EQ(clothing[3], 0u);
    // The plain figure still stands there.
    EXPECT_GT(difference(empty, nude).pixels, kSize * kSize / 40);

    // Two moments of the walk differ; a quarter of a second apart.
    for (int k = 0; k < 12; ++k) update_animation(model->posable, AnimState::Walk, 1.0f / 60.0f);
    const auto walk_a = draw_at(&*model, {0, 0, 0});
    for (int k = 0; k < 15; ++k) update_animation(model->posable, AnimState::Walk, 1.0f / 60.0f);
    EXPECT_GT(difference(walk_a, draw_at(&*model, {0, 0, 0})).pixels, 300u);
  }
}

}  // namespace
}  // namespace ulvena
