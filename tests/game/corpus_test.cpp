// Real-world files nobody wrote for this game through the level and dialogue readers: the Khronos validator's
// glTF test files and the JSON test suite. Every file ends in a level, a tree or one error, never a crash, and
// every file the JSON test suite marks invalid is refused with the place of the fault.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "src/dialogue/dialogue_file.h"
#include "src/game/level.h"
#include "tests/game/test_data.h"

namespace ulvena {
namespace {

namespace fs = std::filesystem;


// Every regular file under `folder`, sorted; fails the test when the folder is missing or empty.
std::vector<fs::path> corpus(const std::string& name) {
  const fs::path folder = kTestData / name;
  std::vector<fs::path> files;
  if (fs::is_directory(folder)) {
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
      if (entry.is_regular_file()) files.push_back(entry.path());
    }
  }
  std::sort(files.begin(), files.end());
  EXPECT_GT(files.size(), 100u) << "test corpus missing: " << folder;
  return files;
}

// A GLB container around a JSON text, so that the scene reader itself sees the document.
std::vector<uint8_t> glb_around(const std::vector<uint8_t>& json) {
  std::vector<uint8_t> chunk = json;
  while (chunk.size() % 4 != 0) chunk.push_back(' ');
  const auto u32 = [](std::vector<uint8_t>& out, uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  std::vector<uint8_t> glb;
  u32(glb, 0x46546C67);  // "glTF"
  u32(glb, 2);
  u32(glb, static_cast<uint32_t>(12 + 8 + chunk.size()));
  u32(glb, static_cast<uint32_t>(chunk.size()));
  u32(glb, 0x4E4F534A);  // "JSON"
  glb.insert(glb.end(), chunk.begin(), chunk.end());
  return glb;
}

void expect_level_or_error(const std::vector<uint8_t>& bytes, const fs::path& file) {
  auto built = build_level(bytes);
  if (const auto* error = std::get_if<std::string>(&built)) {
    EXPECT_FALSE(error->empty()) << file;
    EXPECT_EQ(error->find('\n'), std::string::npos) << file;
  }
}

void expect_tree_or_error(const std::vector<uint8_t>& bytes, const fs::path& file) {
  const DialogueParse parse =
      parse_dialogue_tree(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
  EXPECT_NE(parse.tree.has_value(), !parse.error.empty()) << file;
  // Nothing in these corpora is a conversation.
  EXPECT_FALSE(parse.tree.has_value()) << file;
}

TEST(RealWorldCorpora, GltfValidatorFilesThroughBothReaders) {
  for (const fs::path& file : corpus("gltf-validator-tests")) {
    const std::vector<uint8_t> bytes = read_test_file(file);
    expect_level_or_error(bytes, file);
    if (file.extension() != ".glb") expect_level_or_error(glb_around(bytes), file);
    expect_tree_or_error(bytes, file);
  }
}

TEST(RealWorldCorpora, JsonTestSuiteThroughBothReaders) {
  const std::regex position(" at line [0-9]+ column [0-9]+$");
  size_t refused = 0;
  for (const fs::path& file : corpus("json-test-suite")) {
    const std::vector<uint8_t> bytes = read_test_file(file);
    expect_level_or_error(glb_around(bytes), file);
    expect_tree_or_error(bytes, file);
    if (file.filename().string().starts_with("n_")) {
      const DialogueParse parse =
          parse_dialogue_tree(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
      EXPECT_TRUE(std::regex_search(parse.error, position)) << file << ": " << parse.error;
      ++refused;
    }
  }
  // The suite's invalid files (n_*) as shipped.
  EXPECT_GE(refused, 180u);
}

}  // namespace
}  // namespace ulvena
