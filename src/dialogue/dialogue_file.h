// Reading dialogue files ("assets/dialogue/{id}.json") into a DialogueTree, with the game's one-line messages.
#pragma once
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/dialogue/dialogue_tree.h"

namespace ulvena {

// The file of an NPC's conversation: "assets/dialogue/{id}.json", relative to the working directory.
std::string dialogue_path(std::string_view npc_id);

// NPC ids that may be put into that path: 1 to 64 characters of [A-Za-z0-9_-], so that no id can point
// the read outside assets/dialogue.
bool is_valid_dialogue_id(std::string_view npc_id);

// Where a dialogue file comes from when it is not on disk: the game passes the embedded asset table's copy.
using DialogueFallback = std::function<std::optional<std::vector<uint8_t>>(std::string_view path)>;

// The text of a dialogue file read as a tree, or the reader's error text (reason, line and column).
struct DialogueParse {
  std::optional<DialogueTree> tree;
  std::string error;
};
DialogueParse parse_dialogue_tree(std::string_view text);

// A dialogue file read for a conversation: the tree, or the one line the game prints (and nothing else
// happens). The messages are exactly
//   "Failed to read dialogue {path}: {system error}"   (also for text that is not UTF-8)
//   "Failed to parse dialogue {path}: {reader error}"
//   "Empty dialogue tree in {path}"
struct DialogueLoad {
  std::optional<DialogueTree> tree;
  std::string message;
};

// Reads `path` from disk; when no such file exists and `fallback` is given, its copy serves instead.
DialogueLoad load_dialogue_file(const std::string& path, const DialogueFallback& fallback = {});

// The conversation of the NPC with this id: load_dialogue_file of dialogue_path(npc_id). An id that is not
// fit for a path fails like a missing file.
DialogueLoad load_npc_dialogue(std::string_view npc_id, const DialogueFallback& fallback = {});

}  // namespace ulvena
