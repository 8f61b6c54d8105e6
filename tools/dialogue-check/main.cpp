// dialogue-check FILE: reads a dialogue file as the game does when a conversation starts. Prints nothing and
// exits 0 when the game would start the talk; otherwise prints the game's own one-line message on standard
// error and exits 1. Wrong usage prints the usage line and exits 2.
#include <cstdio>
#include <string>

#include "src/dialogue/dialogue_file.h"

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "--help" || std::string(argv[1]) == "-h") {
    std::fprintf(stderr, "Usage: dialogue-check FILE (prints the game's message for a broken dialogue file, exit 1)\n");
    return 2;
  }
  const ulvena::DialogueLoad load = ulvena::load_dialogue_file(argv[1]);
  if (load.tree) return 0;
  std::fprintf(stderr, "%s\n", load.message.c_str());
  return 1;
}
