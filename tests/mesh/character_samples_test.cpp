// Real-world glTF through the character loader: the Khronos sample models, and every file of the glTF
// validator's test suite (most broken on purpose) giving one line or a model, never a crash.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "src/mesh/animation.h"
#include "src/mesh/character_model.h"
#include "tests/game/test_data.h"

namespace ulvena {
namespace {

namespace fs = std::filesystem;

// Resolves the name under kTestData/gltf and returns the loader's result: a CharacterData on
// success, otherwise one message string. A missing file is only a non-fatal expectation failure,
// so the loader still runs and its own error is what the caller sees.
std::variant<CharacterData, std::string> read_sample(const std::string& name) {
  const fs::path path = kTestData / "gltf" / name;
  EXPECT_TRUE(fs::is_regular_file(path)) << path << " is missing";
  return read_character_data(path.string(), read_test_file(path));
}

// Table-driven: each row gives the file's expected joint count, its clip names in order, its image
// count and how many primitives end up in the drawable list.
TEST(CharacterSamples, SkinnedModelsLoad) {
  const struct {
    const char* file;
    size_t joints;
    std::vector<std::string> clips;
    size_t images;
    size_t primitives;  // the Fox's one primitive has no indices: such a primitive is not drawn
  } cases[] = {
      {"CesiumMan/CesiumMan.glb", 19, {"unnamed"}, 1, 1},       {"Fox/Fox.glb", 24, {"Survey", "Walk", "Run"}, 1, 0},
      {"RiggedFigure/RiggedFigure.glb", 19, {"unnamed"}, 0, 1}, {"RiggedSimple/RiggedSimple.glb", 2, {"unnamed"}, 0, 1},
      {"SimpleSkin/SimpleSkin.gltf", 2, {"unnamed"}, 0, 1},
  };
  // SCOPED_TRACE tags every failure in this iteration with the file name, since the checks below
  // are shared by all rows.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    auto r = read_sample(c.file);
    // On failure the message alternative is printed, so a loader error shows its reason rather
    // than just "false".
    ASSERT_TRUE(std::holds_alternative<CharacterData>(r)) << std::get<std::string>(r);
    const CharacterData& d = std::get<CharacterData>(r);
    // Both per-joint arrays must have one entry per joint; a mismatch between them would misindex
    // the skeleton.
    EXPECT_EQ(d.parents.size(), c.joints);
    EXPECT_EQ(d.joint_order.size(), c.joints);
    ASSERT_EQ(d.clips.size(), c.clips.size());
    for (size_t i = 0; i < c.clips.size(); ++i) {
      EXPECT_EQ(d.clips[i].name, c.clips[i]);
      // At least two key times and a duration above 1 ms: a one-key or zero-length clip would load
      // but never move.
      EXPECT_GT(d.clips[i].times.size(), 1u);
      EXPECT_GT(d.clips[i].duration, 0.001f);
      // Every sampled pose must hold exactly one transform per joint, the same count as parents.
      for (const auto& pose : d.clips[i].poses) ASSERT_EQ(pose.size(), c.joints);
    }
    ASSERT_EQ(d.images.size(), c.images);
    for (const ImageData& image : d.images) {
      EXPECT_GT(image.width, 1u);
      // Four values per pixel, packed with no row padding: a 256 x 256 image must hold 262144.
      EXPECT_EQ(image.pixels.size(), size_t(image.width) * image.height * 4);
    }
    ASSERT_EQ(d.primitives.size(), c.primitives);
    for (const MeshData& p : d.primitives)
      for (const Vertex& v : p.vertices) {
        float sum = 0;
        for (int k = 0; k < 4; ++k) {
          // Every joint index must address an existing joint; the max with 1 keeps the bound at
          // least 1, so the check stays meaningful even for a zero-joint model.
          EXPECT_LT(v.joints[k], std::max<size_t>(c.joints, 1));
          sum += v.weights[k];
        }
        // Skin weights are expected to be normalised, summing to 1 within 0.02.
        EXPECT_NEAR(sum, 1.0f, 2e-2f);
      }
  }
}

TEST(CharacterSamples, PlaybackMovesTheSkeleton) {
  auto r = read_sample("Fox/Fox.glb");
  ASSERT_TRUE(std::holds_alternative<CharacterData>(r));
  // The loaded data is moved into the posable model, so r is not used afterwards.
  PosableModel m = posable_model(std::get<CharacterData>(std::move(r)));
  update_animation(m, AnimState::Walk, 1.0f / 60.0f);  // Walk: the Fox's second clip
  // The first update already selects the clip for Walk (index 1 in the Fox's Survey, Walk, Run
  // list) and marks it looping.
  EXPECT_EQ(m.current_clip, 1u);
  EXPECT_TRUE(m.looping);
  // Copy of the matrices after one step; twenty more steps of 1/60 s (a third of a second) must
  // change them, proving the clip actually advances.
  const std::vector<Mat4> first = m.skin_matrices;
  for (int k = 0; k < 20; ++k) update_animation(m, AnimState::Walk, 1.0f / 60.0f);
  EXPECT_NE(first, m.skin_matrices);
  // Interpolation and matrix products over every joint must produce no NaN or infinity anywhere.
  for (const Mat4& s : m.skin_matrices)
    for (float v : s.m) ASSERT_TRUE(std::isfinite(v));
}

TEST(CharacterSamples, FilesWithoutSkinSaySo) {
  for (const char* name : {"BoxTextured/BoxTextured.glb", "BoxAnimated/BoxAnimated.glb",
                           "SimpleSparseAccessor/SimpleSparseAccessor.gltf"}) {
    auto r = read_sample(name);
    ASSERT_TRUE(std::holds_alternative<std::string>(r)) << name;
    // The message must match exactly, including the full path built the same way read_sample
    // builds it.
    EXPECT_EQ(std::get<std::string>(r), "No skin found in glTF " + (kTestData / "gltf" / name).string());
  }
}

// Every .gltf and .glb of the validator's suite: a model or one line, in bounded memory.
TEST(CharacterSamples, ValidatorSuiteGivesOneLineOrAModel) {
  const fs::path root = kTestData / "gltf-validator-tests";
  ASSERT_TRUE(fs::is_directory(root)) << root << " is missing";
  size_t files = 0, loaded = 0;
  // Recursive walk over the whole suite; directories and files of any other extension are skipped
  // before they are counted.
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string ext = entry.path().extension().string();
    if (!entry.is_regular_file() || (ext != ".gltf" && ext != ".glb")) continue;
    ++files;
    const std::string path = entry.path().string();
    auto r = read_character_data(path, read_test_file(entry.path()));
    if (auto* line = std::get_if<std::string>(&r)) {
      // rfind at position 0 is a prefix test: the line must start with "Failed to load glTF
      // <path>: " or be exactly the no-skin message for that path.
      const bool known =
          line->rfind("Failed to load glTF " + path + ": ", 0) == 0 || *line == "No skin found in glTF " + path;
      EXPECT_TRUE(known) << *line;
      // A message must fit on one line: any embedded newline fails the file.
      EXPECT_EQ(line->find('\n'), std::string::npos) << *line;
    } else {
      ++loaded;
      const CharacterData& d = std::get<CharacterData>(r);
      // A model that loads must have every index inside its own vertex array, so a broken file
      // cannot make a draw read past the buffer.
      for (const MeshData& p : d.primitives)
        for (uint32_t i : p.indices) ASSERT_LT(i, p.vertices.size()) << path;
    }
  }
  // The file floor guards against a partly missing suite, where too few files would let the test
  // pass trivially.
  EXPECT_GE(files, 370u);
  EXPECT_GT(loaded, 0u);
  // RUSAGE_SELF reports the peak for the whole process, so memory used by earlier tests in the
  // same binary counts against this limit too.
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  EXPECT_LT(usage.ru_maxrss, 1024 * 1024) << "peak resident KiB";  // 1 GiB
}

}  // namespace
}  // namespace ulvena
