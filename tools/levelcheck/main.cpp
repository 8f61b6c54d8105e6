// levelcheck: prints a summary of the game's levels and checks the content rules (door graph, placements on
// walkable floor, distances, clearances).
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "src/game/level.h"
#include "tools/levelcheck/rules.h"
#include "tools/levelgen/level_ids.h"

int main(int argc, char** argv) {
  std::string dir, out_path;
  std::vector<std::string> only;
  bool help = false;
  // The first plain argument is the level directory and later plain ones narrow the checks to
  // those IDs; any other dash argument, including "-o" with no value after it or "--help" among
  // other arguments, clears the directory and ends parsing, so the usage error follows.
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "-o" && i + 1 < argc)
      out_path = argv[++i];
    else if (arg == "--help" && argc == 2)
      help = true;
    else if (!arg.empty() && arg[0] == '-')
      dir.clear(), i = argc;
    else if (dir.empty())
      dir = arg;
    else
      only.push_back(arg);
  }
  // The usage on standard output and status 0 when asked for, on standard error and status 2 after a wrong call.
  if (help || dir.empty()) {
    std::fprintf(help ? stdout : stderr,
                 "usage: levelcheck LEVEL_DIR [LEVEL_ID...] [-o SUMMARY_FILE]\n"
                 "Reads LEVEL_DIR/<id>.glb for the game's eight levels, prints their summary (to SUMMARY_FILE when\n"
                 "given, else standard output) and every broken content rule on standard error; exit 1 if any.\n");
    return help ? 0 : 2;
  }

  // Only files the level reader accepted enter `levels`; an unreadable or rejected file becomes a
  // problem line, and check_game then reports that level as missing.
  std::map<std::string, ulvena::Level> levels;
  std::map<std::string, levelcheck::ViewMarks> marks;
  std::vector<std::string> problems;
  for (const std::string id : levelgen::kLevelIds) {
    const std::string path = dir + "/" + id + ".glb";
    std::ifstream in(path, std::ios::binary);
    if (!in) {
      problems.push_back(id + ": cannot read " + path);
      continue;
    }
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    auto built = ulvena::build_level(bytes);
    if (auto* err = std::get_if<std::string>(&built)) {
      problems.push_back(id + ": " + *err);
      continue;
    }
    levels.emplace(id, std::move(std::get<ulvena::Level>(built)));
    // Read again only once the level reader has accepted the file, within its limits.
    marks[id] = levelcheck::read_view_marks(bytes);
  }

  std::string report;
  for (const auto& [id, level] : levels) {
    // IDs that match none of the game's levels select nothing and are not reported.
    if (!only.empty() && std::find(only.begin(), only.end(), id) == only.end()) continue;
    const auto started = std::chrono::steady_clock::now();
    size_t spots = 0;
    // `spots` receives how many grid spots the walk from the spawn reached.
    auto found = levelcheck::check_level(id, level, levels, &spots);
    problems.insert(problems.end(), found.begin(), found.end());
    found = levelcheck::check_first_views(id, level, levels, marks);
    problems.insert(problems.end(), found.begin(), found.end());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    // The walk grid is 0.5 apart, so each spot covers 0.25 square units: 1000 spots print as about
    // 250.
    report += levelcheck::summary(id, level) + "  walkable from the spawn: about " + std::to_string(spots / 4) +
              " square units; checked in " + std::to_string(int(ms)) + " ms\n";
  }
  // Rules over the whole game run only when no IDs were named.
  if (only.empty()) {
    auto found = levelcheck::check_game(levels);
    problems.insert(problems.end(), found.begin(), found.end());
  }

  if (out_path.empty()) {
    std::fputs(report.c_str(), stdout);
  } else if (!(std::ofstream(out_path) << report)) {
    std::fprintf(stderr, "levelcheck: cannot write %s\n", out_path.c_str());
    return 1;
  }
  // The summary goes out first, then every problem, so an unreadable level file alone still gives
  // status 1.
  for (const auto& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
  return problems.empty() ? 0 : 1;
}
