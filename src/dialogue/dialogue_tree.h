// The records a dialogue file is read into: a tree of numbered nodes with choices, branches and exits.
#pragma once
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace ulvena {

// Conditions a branch node tests. The variant index order is also the order of the numeric "type"
// (0 has_item, 1 has_character, 2 quest_state, 3 visited_level).
struct HasItem {
  std::string item;
  bool operator==(const HasItem&) const = default;
};
struct HasCharacter {
  std::string character;
  bool operator==(const HasCharacter&) const = default;
};
struct QuestState {
  std::string quest;
  std::string state;
  bool operator==(const QuestState&) const = default;
};
struct VisitedLevel {
  std::string level;
  bool operator==(const VisitedLevel&) const = default;
};
using Condition = std::variant<HasItem, HasCharacter, QuestState, VisitedLevel>;

struct ChoiceOption {
  std::string label;
  uint64_t next = 0;
  bool operator==(const ChoiceOption&) const = default;
};

// Node variants in their index order: text, choice, branch, exit. Indices may name nodes that do not
// exist; the runner treats such an index as the end of the talk.
struct TextNode {
  std::string speaker;
  std::string text;
  uint64_t next = 0;
  bool operator==(const TextNode&) const = default;
};
struct ChoiceNode {
  std::string speaker;
  std::string prompt;
  std::vector<ChoiceOption> options;
  std::optional<uint64_t> exit;
  bool operator==(const ChoiceNode&) const = default;
};
struct BranchNode {
  Condition condition;
  uint64_t true_next = 0;
  uint64_t false_next = 0;
  bool operator==(const BranchNode&) const = default;
};
struct ExitNode {
  bool operator==(const ExitNode&) const = default;
};
using DialogueNode = std::variant<TextNode, ChoiceNode, BranchNode, ExitNode>;

struct DialogueTree {
  uint64_t start = 0;
  std::vector<DialogueNode> nodes;
  bool operator==(const DialogueTree&) const = default;
};

}  // namespace ulvena
