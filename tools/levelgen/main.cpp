// levelgen: writes the game's eight level scenes (binary glTF) into a directory, the same bytes on every run.
#include <cstdio>
#include <cstring>
#include <future>
#include <string>
#include <vector>

#include "tools/levelgen/level_ids.h"
#include "tools/levelgen/levels.h"
#include "tools/shared/generator_output.h"

int main(int argc, char** argv) {
  // The usage on standard output and status 0 when asked for, on standard error and status 2 after a wrong call.
  const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
  if (help || argc < 2 || argv[1][0] == '-') {
    std::fprintf(help ? stdout : stderr,
                 "usage: levelgen OUTPUT_DIR [LEVEL_ID...]\n"
                 "Writes OUTPUT_DIR/<id>.glb for the given levels (all eight when none are named).\n");
    return help ? 0 : 2;
  }
  const std::string dir = argv[1];
  // Each level depends only on its own seed: they are built side by side and written in order.
  std::vector<std::pair<std::string, std::future<std::vector<uint8_t>>>> builds;
  for (const std::string id : levelgen::kLevelIds) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted |= id == argv[i];
    if (!wanted) continue;
    const auto build = levelgen::level_builder(id);
    if (!build) {
      std::fprintf(stderr, "levelgen: no generator for %s\n", id.c_str());
      return 1;
    }
    builds.emplace_back(id, std::async(std::launch::async, build));
  }
  if (builds.empty()) {
    std::fprintf(stderr, "levelgen: no such level: %s\n", argv[2]);
    return 1;
  }
  for (auto& [id, future] : builds) {
    const std::vector<uint8_t> bytes = future.get();
    if (!generator::write_whole_file("levelgen", dir + "/" + id + ".glb", bytes)) return 1;
  }
  return 0;
}
