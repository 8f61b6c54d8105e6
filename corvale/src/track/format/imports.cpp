// Track imports: path resolution, loading every file once, merging by first supplier.
#include "corvale/src/track/format/imports.h"

#include "corvale/src/track/format/parser.h"
#include "corvale/src/track/format/readers.h"

namespace corvale {
namespace {

bool contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

// The visited-set key: components without empty and "." ones.
std::string path_key(std::string_view path) {
  // A leading "/" is kept, so "/a" and "a" give different keys; "a//./b/" gives "a/b". ".." parts
  // are kept as written.
  std::string key = path.starts_with("/") ? "/" : "";
  size_t begin = 0;
  bool first = true;
  // Using <= lets a trailing slash give one last empty part, which is then dropped.
  while (begin <= path.size()) {
    const size_t slash = path.find('/', begin);
    const std::string_view part = path.substr(begin, slash == std::string_view::npos ? path.npos : slash - begin);
    if (!part.empty() && part != ".") {
      if (!first) key += '/';
      key += part;
      first = false;
    }
    if (slash == std::string_view::npos) break;
    begin = slash + 1;
  }
  return key;
}

template <class Map>
void move_missing(Map& into, Map& from) {
  // try_emplace leaves an existing entry untouched and does not move that value, so the first
  // supplier of a name keeps it.
  for (auto& [name, value] : from) into.try_emplace(name, std::move(value));
}

// Reads and parses one file; the error text describes why it could not be.
Result<Track, std::string> read_track_file(std::string_view path, const LoadAsset& load_asset, ImportVisits& visits) {
  const std::string where(path);
  // An empty LoadAsset counts as a file that cannot be read.
  std::optional<std::vector<uint8_t>> bytes = load_asset ? load_asset(path) : std::nullopt;
  if (!bytes) return where + ": cannot be read";
  // Bytes are counted before the size check, so a refused oversized file still uses up the shared
  // budget.
  visits.bytes += bytes->size();
  if (bytes->size() > MAX_TRACK_FILE_BYTES) {
    return where + ": larger than " + std::to_string(MAX_TRACK_FILE_BYTES >> 20) + " MB";
  }
  if (!is_valid_utf8(*bytes)) return where + ": not UTF-8 text";
  const std::string_view text(reinterpret_cast<const char*>(bytes->data()), bytes->size());
  Result<Track, ParseError> parsed = parse_track(text);
  if (!parsed) return where + ":" + std::to_string(parsed.error().line) + ": " + parsed.error().message;
  return std::move(parsed.value());
}

}  // namespace

std::string path_folder(std::string_view path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return "";
  // "/x" gives "/", so files at the root resolve imports against "/".
  if (slash == 0) return "/";
  return std::string(path.substr(0, slash));
}

std::string resolve_import(std::optional<std::string_view> base, std::string_view path) {
  // URLs and "std:" names are returned unchanged, whatever the base.
  if (contains(path, "://") || path.starts_with("std:")) return std::string(path);
  if (path.starts_with("/") || !base) return std::string(path);
  std::string_view b = *base;
  if (contains(b, "://")) {
    while (!b.empty() && b.back() == '/') b.remove_suffix(1);
    return std::string(b) + "/" + std::string(path);
  }
  if (b.empty()) return std::string(path);
  if (b.back() == '/') return std::string(b) + std::string(path);
  return std::string(b) + "/" + std::string(path);
}

std::vector<Import> merge_import(Track& track, Track imported) {
  move_missing(track.sounds, imported.sounds);
  move_missing(track.motifs, imported.motifs);
  move_missing(track.tunings, imported.tunings);
  move_missing(track.waves, imported.waves);
  return std::move(imported.imports);
}

void load_track_with_imports(Track& track, const std::string& path, ImportVisits& visited, const LoadAsset& load_asset,
                             std::vector<std::string>* problems, int depth) {
  const std::string key = path_key(path);
  // The visited check comes first, so a file reached again is skipped silently, without a problem
  // entry.
  if (visited.paths.count(key)) return;
  if (depth > MAX_IMPORT_DEPTH) {
    if (problems) problems->push_back(path + ": imports nested deeper than " + std::to_string(MAX_IMPORT_DEPTH));
    return;
  }
  // The budget is checked before reading, so the file that crosses it is still read whole; only
  // the files after it are refused.
  if (visited.bytes > MAX_TRACK_SOURCE_BYTES) {
    if (problems) {
      problems->push_back(path + ": not read, the imports are larger than " +
                          std::to_string(MAX_TRACK_SOURCE_BYTES >> 20) + " MB together");
    }
    return;
  }
  // The key goes in before reading, so a failed file is not retried and import cycles end here.
  visited.paths.insert(key);
  if (path.starts_with("std:")) return;
  Result<Track, std::string> loaded = read_track_file(path, load_asset, visited);
  if (!loaded) {
    if (problems) problems->push_back(std::move(loaded.error()));
    return;
  }
  // Merging before recursing lets this file's entries win over those of its own imports, and
  // earlier imports win over later ones.
  const std::vector<Import> imports = merge_import(track, std::move(loaded.value()));
  const std::string folder = path_folder(path);
  for (const Import& imp : imports) {
    load_track_with_imports(track, resolve_import(folder, imp.path), visited, load_asset, problems, depth + 1);
  }
}

Result<Track, std::string> load_track(std::string_view path, const LoadAsset& load_asset,
                                      std::vector<std::string>* import_problems) {
  ImportVisits visited;
  Result<Track, std::string> loaded = read_track_file(path, load_asset, visited);
  // Only a failure of the root file fails the load; import failures go to import_problems alone.
  if (!loaded) return loaded;
  Track& track = loaded.value();
  const std::string folder = path_folder(path);
  // The loop runs over a copy of the root's import list while the recursion writes into `track`.
  const std::vector<Import> imports = track.imports;
  for (const Import& imp : imports) {
    load_track_with_imports(track, resolve_import(folder, imp.path), visited, load_asset, import_problems);
  }
  return loaded;
}

}  // namespace corvale
