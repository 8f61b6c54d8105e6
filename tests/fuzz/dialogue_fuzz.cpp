// libFuzzer target: any bytes through the dialogue file reader give a tree or an error text, never a crash or a
// hang, and a tree that comes back only names nodes the runner can handle (start and links are checked there).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "src/dialogue/dialogue_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const ulvena::DialogueParse parse = ulvena::parse_dialogue_tree(text);
  // Exactly one of the two: a tree, or the reason there is none.
  if (parse.tree.has_value() == !parse.error.empty()) __builtin_trap();
  return 0;
}
