// chargen: writes the four player characters (binary glTF) into a directory, the same bytes on every run.
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/chargen/characters.h"
#include "tools/shared/generator_output.h"

int main(int argc, char** argv) {
  // The usage on standard output and status 0 when asked for, on standard error and status 2 after a wrong call.
  const bool help = argc == 2 && std::strcmp(argv[1], "--help") == 0;
  if (help || argc < 2 || argv[1][0] == '-') {
    std::fprintf(help ? stdout : stderr,
                 "usage: chargen OUTPUT_DIR [NAME...]\n"
                 "Writes OUTPUT_DIR/<Name>.glb for the named characters (Uvel, Wyrle, Zoha, Moir; all when none "
                 "are named).\n");
    return help ? 0 : 2;
  }
  const std::string dir = argv[1];
  int written = 0;
  for (const auto& [name, build] : chargen::character_builders()) {
    bool wanted = argc == 2;
    for (int i = 2; i < argc; ++i) wanted |= name == argv[i];
    if (!wanted) continue;
    const std::vector<uint8_t> bytes = build();
    if (!generator::write_whole_file("chargen", dir + "/" + name + ".glb", bytes)) return 1;
    ++written;
  }
  if (written == 0) {
    std::fprintf(stderr, "chargen: no such character: %s\n", argv[2]);
    return 1;
  }
  return 0;
}
