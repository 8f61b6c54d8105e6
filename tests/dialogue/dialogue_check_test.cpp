// The dialogue-check tool: it prints exactly the game's message for a dialogue file, or nothing.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/dialogue/dialogue_file.h"

namespace ulvena {
namespace {

// The tool is run from the build tree; SetUp asserts it exists, so a missing build fails each test
// at once instead of giving odd exit statuses.
const std::string kTool = std::string(ULVENA_BINARY_DIR) + "/tools/dialogue-check/dialogue-check";

// A status of -1 means the tool did not exit normally; otherwise it holds the tool's exit code.
struct ToolRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class DialogueCheckTool : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(std::filesystem::exists(kTool)) << kTool;
    // mkdtemp rewrites the XXXXXX in place, so the pattern must be a writable array, and dir_
    // takes the rewritten name.
    char pattern[] = "/tmp/dialogue-check-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  std::string file(const std::string& name, const std::string& bytes) {
    const std::string path = (dir_ / name).string();
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before the tool reads it.
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  ToolRun run(const std::string& args) {
    const std::string out = (dir_ / "stdout").string(), err = (dir_ / "stderr").string();
    // std::system returns only a wait status, so the tool's output is redirected into files in
    // dir_; each run overwrites them.
    const int raw = std::system((kTool + " " + args + " >" + out + " 2>" + err).c_str());
    ToolRun r;
    r.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    r.out = slurp(out);
    r.err = slurp(err);
    return r;
  }

  std::filesystem::path dir_;
};

TEST_F(DialogueCheckTool, TheGamesContentPassesSilently) {
  for (const char* id : {"merith", "ivo", "yelmi", "brannoc", "sefa", "vesk", "pell"}) {
    const ToolRun r = run(std::string(ULVENA_SOURCE_DIR) + "/assets/dialogue/" + id + ".json");
    EXPECT_EQ(r.status, 0) << id;
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "");
  }
}

TEST_F(DialogueCheckTool, BrokenFilesPrintTheGamesOneLine) {
  // The path lies inside dir_ but is never written, so the tool must report that it cannot read
  // it.
  const std::string missing = (dir_ / "tavrin.json").string();
  // The game's line, written out: what comes before the path and what follows it.
  struct Case {
    std::string before;
    std::string path;
    std::string after;
  };
  const Case cases[] = {
      {"Failed to parse dialogue ",
       file("broken.json", "{\"start\": 0,\n \"nodes\": [{\"type\": \"text\", \"speaker\": \"Ivo\", \"next\": 1.0}]}"),
       ": invalid type: floating point `1.0`, expected a node index at line 2 column 57"},
      {"Empty dialogue tree in ", file("empty.json", R"({"start": 0, "nodes": []})"), ""},
      {"Failed to read dialogue ", file("latin1.json", "[0, [[\"text\", \"Ol\xE1\", \"x\", 1]]]"),
       ": stream did not contain valid UTF-8"},
      {"Failed to parse dialogue ", file("trailing.json", R"([0, [["exit"]]] [])"),
       ": trailing characters at line 1 column 17"},
      {"Failed to read dialogue ", missing, ": No such file or directory"},
  };
  for (const Case& c : cases) {
    const ToolRun r = run(c.path);
    EXPECT_EQ(r.status, 1) << c.path;
    EXPECT_EQ(r.out, "");
    // Stderr must hold exactly one line: the prefix, the path as passed, the suffix and a newline.
    EXPECT_EQ(r.err, c.before + c.path + c.after + "\n");
  }
}

TEST_F(DialogueCheckTool, WrongUsage) {
  // Both no argument and two arguments count as wrong usage, with exit status 2 and nothing on
  // stdout.
  for (const char* args : {"", "a.json b.json"}) {
    const ToolRun r = run(args);
    EXPECT_EQ(r.status, 2) << args;
    EXPECT_THAT(r.err, testing::StartsWith("Usage: dialogue-check FILE"));
    EXPECT_EQ(r.out, "");
  }
}

}  // namespace
}  // namespace ulvena
