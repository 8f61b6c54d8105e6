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

// The paths loaded during one track load, compared as paths ("a//./b" is "a/b").
struct ImportVisits {
  std::set<std::string> paths;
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
// The error is one line: "PATH: cannot be read", "PATH: not UTF-8 text" or "PATH:LINE: message".
Result<Track, std::string> load_track(std::string_view path, const LoadAsset& load_asset,
                                      std::vector<std::string>* import_problems = nullptr);

}  // namespace corvale
