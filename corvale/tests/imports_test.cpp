// Track imports: resolution against the importing file's folder, one load per file, first supplier wins.
#include <gtest/gtest.h>

#include <map>

#include "corvale/src/track/format/imports.h"

namespace corvale {
namespace {

// An in-memory asset reader that records what was asked for.
struct FakeAssets {
  // Paths map to file contents by exact string match, so a path with '..' or './' in it only finds
  // a file stored under that same spelling.
  std::map<std::string, std::string> files;
  // Every path asked for, in order, found or not; the tests compare it to show which files were
  // read and that none was read twice.
  std::vector<std::string> reads;

  // The returned reader captures this, so the FakeAssets must outlive every load that uses it.
  LoadAsset reader() {
    return [this](std::string_view path) -> std::optional<std::vector<uint8_t>> {
      // Recorded before the lookup so failed reads appear in reads too.
      reads.emplace_back(path);
      auto it = files.find(std::string(path));
      if (it == files.end()) return std::nullopt;
      return std::vector<uint8_t>(it->second.begin(), it->second.end());
    };
  }
};

TEST(ResolveImport, Rows) {
  struct Row {
    std::optional<std::string_view> base;
    std::string_view path, expected;
  };
  // The rows show that a base's trailing slashes collapse to one separator and '..' stays as
  // written. Paths starting with '/' or carrying a scheme such as 'std:' or 'https:' are kept
  // whole, and a missing or empty base leaves the path as given.
  const Row rows[] = {
      {"assets/music", "_sounds.track", "assets/music/_sounds.track"},
      {"assets/music/", "_sounds.track", "assets/music/_sounds.track"},
      {"assets/music", "../shared/x.track", "assets/music/../shared/x.track"},
      {"assets/music", "/abs/lib.track", "/abs/lib.track"},
      {"assets/music", "std:drums", "std:drums"},
      {"assets/music", "https://host/lib.track", "https://host/lib.track"},
      {"https://host/music//", "lib.track", "https://host/music/lib.track"},
      {std::nullopt, "lib.track", "lib.track"},
      {"", "lib.track", "lib.track"},
  };
  for (const Row& r : rows) EXPECT_EQ(resolve_import(r.base, r.path), r.expected) << r.path;
}

TEST(LoadTrack, GameLibraryResolvesNextToTheTrack) {
  FakeAssets a;
  a.files["assets/music/title.track"] = "@import _sounds.track\n# Layers\n## l\npad 0 0 1\n";
  a.files["assets/music/_sounds.track"] = "# Sounds\npad: sine 1\n# Waves\n## w\n0 0\n";
  Result<Track, std::string> t = load_track("assets/music/title.track", a.reader());
  ASSERT_TRUE(t.ok()) << t.error();
  EXPECT_EQ(t->sounds.count("pad"), 1u);
  EXPECT_EQ(t->waves.count("w"), 1u);
  // Imported sounds are merged but not "defined" by the track itself.
  EXPECT_TRUE(t->defined_sounds.empty());
}

TEST(LoadTrack, OwnDefinitionsBeatImportsAndEarlierImportsBeatLater) {
  FakeAssets a;
  a.files["m/top.track"] = "@import a.track\n@import b.track\n# Sounds\nkick: noise 1\n";
  a.files["m/a.track"] = "@import sub/c.track\n# Sounds\nkick: sine 1\npad: saw 1\n";
  a.files["m/b.track"] = "# Sounds\npad: triangle 1\nbass: sine 1\n# Motifs\n## m\n0 0 1\n";
  a.files["m/sub/c.track"] = "@import ../b.track\n# Sounds\nbass: saw 1\nlead: sine 1\n# Tunings\n## t\n1 3/2\n";
  // Definitions are taken in the order the files are reached: the importing track first, then each
  // import depth-first. So c.track, reached through a.track, is merged before top's own second
  // import b.track.
  Result<Track, std::string> t = load_track("m/top.track", a.reader());
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->sounds.at("kick").noise, 1.0f);
  EXPECT_EQ(t->sounds.at("pad").partials[0].wave, "saw");
  // c.track (imported by a.track) came before b.track, so its bass wins.
  EXPECT_EQ(t->sounds.at("bass").partials[0].wave, "saw");
  EXPECT_EQ(t->sounds.count("lead"), 1u);
  EXPECT_EQ(t->tunings.count("t"), 1u);
  EXPECT_EQ(t->motifs.count("m"), 1u);
  // c.track's "../b.track" is looked up as written, ".." kept (this fake reader has no such path).
  EXPECT_EQ(a.reads,
            (std::vector<std::string>{"m/top.track", "m/a.track", "m/sub/c.track", "m/sub/../b.track", "m/b.track"}));
}

TEST(LoadTrack, CyclesAndRepeatsLoadEachFileOnce) {
  FakeAssets a;
  // './a.track' and './/a.track' name the same file as 'a.track', and b.track's import of a.track
  // closes a cycle; reads shows each file loaded once.
  a.files["top.track"] = "@import a.track\n@import ./a.track\n@import a.track\n";
  a.files["a.track"] = "@import b.track\n# Sounds\nx: sine 1\n";
  a.files["b.track"] = "@import .//a.track\n# Sounds\ny: sine 1\n";
  Result<Track, std::string> t = load_track("top.track", a.reader());
  ASSERT_TRUE(t.ok());
  EXPECT_EQ(t->sounds.size(), 2u);
  EXPECT_EQ(a.reads, (std::vector<std::string>{"top.track", "a.track", "b.track"}));
}

TEST(LoadTrack, FailedImportsAreSilentForTheGameAndDescribedForTools) {
  FakeAssets a;
  // Without a problems list the failures are dropped and the track keeps only its own sound. With
  // one, each unreadable, unparsable or non-UTF-8 import adds one line, while 'std:bank' adds
  // none.
  a.files["top.track"] =
      "@import missing.track\n@import std:bank\n@import bad.track\n@import latin1.track\n# Sounds\nx: sine 1\n";
  a.files["bad.track"] = "# Sounds\nnope\n";
  a.files["latin1.track"] = "# Meta\ntitle caf\xE9\n";
  Result<Track, std::string> quiet = load_track("top.track", a.reader());
  ASSERT_TRUE(quiet.ok());
  EXPECT_EQ(quiet->sounds.size(), 1u);
  std::vector<std::string> problems;
  ASSERT_TRUE(load_track("top.track", a.reader(), &problems).ok());
  EXPECT_EQ(problems,
            (std::vector<std::string>{"missing.track: cannot be read", "bad.track:2: sound definition needs ':'",
                                      "latin1.track: not UTF-8 text"}));
}

TEST(LoadTrack, TopLevelFailuresAreOneLine) {
  FakeAssets a;
  a.files["bad.track"] = "# Layers\n## l\nx 0 0\n";
  a.files["bin.track"] = std::string("\xFF\xFE", 2);
  // Failures of the top file itself make the whole load fail, with the file name and, for parse
  // errors, the 1-based line.
  EXPECT_EQ(load_track("none.track", a.reader()).error(), "none.track: cannot be read");
  EXPECT_EQ(load_track("bad.track", a.reader()).error(), "bad.track:3: note needs duration");
  EXPECT_EQ(load_track("bin.track", a.reader()).error(), "bin.track: not UTF-8 text");
}

TEST(LoadTrack, ImportChainsStopAtTheDepthLimit) {
  FakeAssets a;
  a.files["f0.track"] = "@import f1.track\n";
  for (int i = 1; i <= 20; ++i) {
    // f0 imports f1, and each fi imports f(i+1) and defines si, up to f20.
    a.files["f" + std::to_string(i) + ".track"] =
        "@import f" + std::to_string(i + 1) + ".track\n# Sounds\ns" + std::to_string(i) + ": sine 1\n";
  }
  std::vector<std::string> problems;
  Result<Track, std::string> t = load_track("f0.track", a.reader(), &problems);
  ASSERT_TRUE(t.ok());
  // f1 to f16 are merged, one sound each; f17 is refused as the seventeenth level, which gives the
  // single problem and stops the chain.
  EXPECT_EQ(t->sounds.size(), static_cast<size_t>(MAX_IMPORT_DEPTH));
  EXPECT_EQ(t->sounds.count("s16"), 1u);
  EXPECT_EQ(t->sounds.count("s17"), 0u);
  EXPECT_EQ(problems, std::vector<std::string>{"f17.track: imports nested deeper than 16"});
}

TEST(MergeImport, MovesOnlyMissingEntriesAndReturnsImports) {
  Track track;
  track.sounds["a"].volume = 0.5f;
  Track imported;
  imported.sounds["a"].volume = 0.9f;
  imported.sounds["b"].volume = 0.1f;
  imported.imports.push_back({"next.track", false});
  imported.layers.emplace_back();
  imported.tempo = 60;
  // The import's sound 'b' is taken but 'a' stays the track's; its layers and tempo are left
  // behind, and only its import list comes back for the caller to load next.
  const std::vector<Import> next = merge_import(track, std::move(imported));
  EXPECT_EQ(track.sounds.at("a").volume, 0.5f);
  EXPECT_EQ(track.sounds.at("b").volume, 0.1f);
  EXPECT_TRUE(track.layers.empty());
  EXPECT_EQ(track.tempo, 120.0f);
  ASSERT_EQ(next.size(), 1u);
  EXPECT_EQ(next[0].path, "next.track");
}

}  // namespace
}  // namespace corvale
