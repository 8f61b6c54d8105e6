// The embedded asset table and the guarded disk fallback of load_asset.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "src/base/assets.h"

namespace ulvena {
namespace {

namespace fs = std::filesystem;

// Runs a test inside a fresh, empty working directory.
class InTempDir : public ::testing::Test {
 protected:
  // The directory name carries the process id and the test name, so tests running at once never
  // share a directory; any directory left with that name is removed first. Changing into it makes
  // every relative path that load_asset tries on disk resolve inside this empty directory.
  void SetUp() override {
    old_ = fs::current_path();
    dir_ = fs::temp_directory_path() / ("ulvena-assets-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    fs::current_path(dir_);
  }
  // The old working directory is restored before the removal, so later tests do not run inside a
  // directory that no longer exists.
  void TearDown() override {
    fs::current_path(old_);
    fs::remove_all(dir_);
  }
  // A bare file name has an empty parent path, so "." is created in its place; the file is written
  // in binary mode, so its bytes are exactly `text`.
  static void write(const fs::path& p, std::string_view text) {
    fs::create_directories(p.parent_path().empty() ? fs::path(".") : p.parent_path());
    std::ofstream(p, std::ios::binary) << text;
  }
  fs::path old_, dir_;
};

// Turns text into the byte vector that load_asset returns, so results can be compared with
// EXPECT_EQ.
std::vector<uint8_t> bytes_of(std::string_view text) { return {text.begin(), text.end()}; }

// The exact paths of the embedded table, in table order. Both AssetTable tests compare against
// this list.
const std::vector<std::string_view> kTableOrder = {"assets/levels/ulvena.glb",
                                                   "assets/levels/leaf_kingdom.glb",
                                                   "assets/levels/twilight_kingdom.glb",
                                                   "assets/levels/sweet_kingdom.glb",
                                                   "assets/levels/shiver_kingdom.glb",
                                                   "assets/levels/sand_kingdom.glb",
                                                   "assets/levels/heat_kingdom.glb",
                                                   "assets/levels/aqua_kingdom.glb",
                                                   "assets/models/Uvel.glb",
                                                   "assets/music/_sounds.track",
                                                   "assets/music/title.track",
                                                   "assets/music/ulvena.track",
                                                   "assets/music/leaf_kingdom.track",
                                                   "assets/music/twilight_kingdom.track",
                                                   "assets/music/sweet_kingdom.track",
                                                   "assets/music/shiver_kingdom.track",
                                                   "assets/music/sand_kingdom.track",
                                                   "assets/music/heat_kingdom.track",
                                                   "assets/music/aqua_kingdom.track",
                                                   "assets/story/story.mld",
                                                   "assets/story/wiring",
                                                   "assets/dialogue/merith.json",
                                                   "assets/dialogue/ivo.json",
                                                   "assets/dialogue/yelmi.json",
                                                   "assets/dialogue/brannoc.json",
                                                   "assets/models/Wyrle.glb",
                                                   "assets/models/Zoha.glb",
                                                   "assets/models/Moir.glb",
                                                   "assets/dialogue/sefa.json",
                                                   "assets/dialogue/vesk.json",
                                                   "assets/dialogue/pell.json"};

// Each table path is searched for from the position after the previous match onward. A path that
// comes out of order or appears twice is not found: if the first entry were repeated, the second
// search would start at index 1 and reach the end.
TEST(AssetTable, PathsAreTheTableOrderAndUnique) {
  const std::vector<std::string_view>& order = kTableOrder;
  auto table = embedded_assets();
  ASSERT_FALSE(table.empty());
  size_t next = 0;
  for (const EmbeddedAsset& asset : table) {
    auto it = std::find(order.begin() + static_cast<long>(next), order.end(), asset.path);
    ASSERT_NE(it, order.end()) << asset.path << " is out of order or not a table path";
    next = static_cast<size_t>(it - order.begin()) + 1;
    // An embedded entry must have bytes.
    EXPECT_FALSE(asset.bytes.empty()) << asset.path;
  }
}

// The built game carries every file: the levels, the four character models, the tracks, dialogue and story.
TEST(AssetTable, HoldsEveryEntry) {
  // Equality with kTableOrder means the same count and order, with no entry missing or extra.
  std::vector<std::string_view> paths;
  for (const EmbeddedAsset& asset : embedded_assets()) paths.push_back(asset.path);
  EXPECT_EQ(paths, kTableOrder);
}

// The working directory is empty, so a successful load with identical bytes shows that table paths
// are answered without touching the disk.
TEST_F(InTempDir, TableAnswersWithoutAnAssetsDirectory) {
  ASSERT_FALSE(embedded_assets().empty());
  const EmbeddedAsset& first = embedded_assets().front();
  auto bytes = load_asset(first.path);
  ASSERT_TRUE(bytes);
  EXPECT_TRUE(std::equal(bytes->begin(), bytes->end(), first.bytes.begin(), first.bytes.end()));
}

TEST_F(InTempDir, TableWinsOverTheSameFileOnDisk) {
  ASSERT_FALSE(embedded_assets().empty());
  const EmbeddedAsset& first = embedded_assets().front();
  // A different file is written under the same path. An equal size shows that load_asset still
  // returned the embedded copy.
  write(fs::path(std::string(first.path)), "not the embedded file");
  auto bytes = load_asset(first.path);
  ASSERT_TRUE(bytes);
  EXPECT_EQ(bytes->size(), first.bytes.size());
}

// Each variant differs from a table path only in spelling. It must not match the table, so it
// fails until a file exists under that exact name, and then returns the disk copy.
TEST_F(InTempDir, NearMissesOfTheTableGoToDisk) {
  ASSERT_FALSE(embedded_assets().empty());
  std::string path{embedded_assets().front().path};
  std::string upper = path;
  upper[0] = 'A';  // "Assets/..."
  std::string dotted = "./" + path;
  std::string backslashed = path;
  std::replace(backslashed.begin(), backslashed.end(), '/', '\\');
  std::string invalid = path + "\xFF";  // not UTF-8: compared as U+FFFD, read from disk by its own bytes
  for (const std::string& p : {upper, dotted, backslashed, invalid}) {
    EXPECT_FALSE(load_asset(p)) << p;  // not on disk either
    write(fs::path(p), "disk copy");
    EXPECT_EQ(load_asset(p), bytes_of("disk copy")) << p;
  }
}

// Paths that are not in the table fall back to disk. A file that is absent there gives no result.
TEST_F(InTempDir, DiskFallbackFindsNewFilesAndRefusesTheRest) {
  write("assets/levels/new_level.glb", "glb");
  EXPECT_EQ(load_asset("assets/levels/new_level.glb"), bytes_of("glb"));
  EXPECT_FALSE(load_asset("assets/levels/missing.glb"));

  write("secret.txt", "secret");
  // Makes sure the directories exist, so the refusals below come from load_asset and not from a
  // path that cannot resolve.
  fs::create_directories("assets/levels");
  // Each of these refusals holds although the target exists. A parent step, an absolute path, a
  // directory, a FIFO and an empty path all give no result.
  EXPECT_FALSE(load_asset("assets/../secret.txt"));
  EXPECT_FALSE(load_asset((dir_ / "secret.txt").string()));  // absolute
  EXPECT_FALSE(load_asset("assets/levels"));                 // a directory
  ASSERT_EQ(::mkfifo("assets/levels/pipe.glb", 0600), 0);
  EXPECT_FALSE(load_asset("assets/levels/pipe.glb"));  // a FIFO must not block the read
  EXPECT_FALSE(load_asset(""));
  // A plain relative path outside assets/ is still read from disk.
  EXPECT_EQ(load_asset("secret.txt"), bytes_of("secret"));
}

// The accepted and refused cases bound ids to 1 through 64 characters. Letters, digits, '_' and
// '-' are accepted; a slash, dot, space or non-ASCII byte is refused.
TEST(AssetIds, OnlyShortPlainNames) {
  const std::string sixty_four(64, 'x');
  for (std::string_view ok : std::vector<std::string_view>{"ulvena", "leaf_kingdom", "a", "Level-2", sixty_four})
    EXPECT_TRUE(is_valid_asset_id(ok)) << ok;
  const std::string sixty_five(65, 'x');
  for (std::string_view bad :
       std::vector<std::string_view>{"", "../secret", "a/b", "a.b", "a b", "\xC3\xA9", sixty_five})
    EXPECT_FALSE(is_valid_asset_id(bad)) << bad;
}

}  // namespace
}  // namespace ulvena
