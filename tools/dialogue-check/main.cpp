// dialogue-check FILE: reads a dialogue file as the game does when a conversation starts. Prints nothing and
// exits 0 when the game would start the talk; otherwise prints the game's own one-line message on standard
// error and exits 1. --help prints the usage line and exits 0; wrong usage prints it on standard error and exits 2.
#include <cstdio>
#include <string>

#include "src/dialogue/dialogue_file.h"

int main(int argc, char** argv) {
  const bool help = argc == 2 && std::string(argv[1]) == "--help";
  if (help || argc != 2 || argv[1][0] == '-') {
    std::fprintf(help ? stdout : stderr,
                 "usage: dialogue-check FILE\n"
                 "Prints the game's message for a broken dialogue file (exit 1), nothing for a good one.\n");
    return help ? 0 : 2;
  }
  const ulvena::DialogueLoad load = ulvena::load_dialogue_file(argv[1]);
  if (load.tree) return 0;
  std::fprintf(stderr, "%s\n", load.message.c_str());
  return 1;
}
