// Track imports: resolving @import paths, loading the imported files and merging their instruments.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corvale/src/track/song/track.h"

namespace corvale {

// The game's asset reader (embedded table first, then the disk); nothing when the path cannot be read.
using LoadAsset = std::function<std::optional<std::vector<uint8_t>>(std::string_view path)>;

// A chain of imports deeper than this is not followed (the visited set already stops cycles).
inline constexpr int MAX_IMPORT_DEPTH = 16;

// A track file larger than this is refused unparsed, as one that cannot be read: the game's tracks are a few
// kilobytes, and a parsed note takes some twenty times the bytes of its line...
inline constexpr uint64_t MAX_TRACK_FILE_BYTES = uint64_t{4} << 20;
// ...and the files one track load reads, the track and all its imports together.
inline constexpr uint64_t MAX_TRACK_SOURCE_BYTES = uint64_t{16} << 20;

// The paths loaded during one track load, compared as paths ("a//./b" is "a/b"), and the bytes read so far.
struct ImportVisits {
  std::set<std::string> paths;
  uint64_t bytes = 0;
};

// The folder of a file path as text ("assets/music/title.track" → "assets/music"); empty for a bare name.
std::string path_folder(std::string_view path);

// The path to load for an import written in a file of folder `base`.
std::string resolve_import(std::optional<std::string_view> base, std::string_view path);

// Moves the imported sounds, motifs, tunings and waves the track lacks into it; returns the imported
// file's own imports.
std::vector<Import> merge_import(Track& track, Track imported);

// Loads `path` and, in turn, its imports, merging their entries into `track`. Failures leave the track
// as it was; when `problems` is given each one is described there (the game passes none).
void load_track_with_imports(Track& track, const std::string& path, ImportVisits& visited, const LoadAsset& load_asset,
                             std::vector<std::string>* problems = nullptr, int depth = 1);

// Reads, checks and parses one track file and merges all its imports, as the music player does.
// The error is one line: "PATH: cannot be read", "PATH: larger than 4 MB", "PATH: not UTF-8 text" or
// "PATH:LINE: message". Imports past MAX_TRACK_SOURCE_BYTES together are left out like unreadable ones.
Result<Track, std::string> load_track(std::string_view path, const LoadAsset& load_asset,
                                      std::vector<std::string>* import_problems = nullptr);

}  // namespace corvale
