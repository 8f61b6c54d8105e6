// The running conversation: stepping through a dialogue tree, choices, branches and the line reveal.
// Everything here works on the runner alone; the game's glue sets the mode, freezes the player and holds
// the camera around it (see the notes on begin_dialogue and DialogueOutcome).
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "src/dialogue/dialogue_tree.h"
#include "tessik/tessik.h"

namespace ulvena {

struct DialogueRunner {
  DialogueTree tree;              // empty when no conversation runs
  uint64_t current = 0;           // index of the node being shown (may name no node: then the talk is over)
  tessik::RevealProgress reveal;  // of the current text line
  uint32_t choice_cursor = 0;     // selected option of the last choice node entered
  uint32_t option_count = 0;      // options of the last choice node entered
};

enum class DialogueStepKind : uint8_t { Text, Choice, Branch, End };

struct DialogueStep {
  DialogueStepKind kind = DialogueStepKind::End;
  std::optional<Condition> condition;  // a copy of the branch node's condition, for Branch
};

// Level ids the player has been in during this run (the start level and every level a door led to).
using VisitedLevels = std::set<std::string, std::less<>>;

// What a branch may test. Items and quests have no state in the game: has_item and quest_state never hold.
struct DialogueFacts {
  std::size_t character_slot = 0;                 // the selected character (0 Uvel, 1 Wyrle, 2 Zoha, 3 Moir)
  const VisitedLevels* visited_levels = nullptr;  // null: no level visited
};

// The name that has_character compares with, by character slot; empty for a slot that does not exist.
std::string_view character_name(std::size_t slot);

bool condition_holds(const Condition& condition, const DialogueFacts& facts);

// The node at `current`, or null when that index names no node (or no conversation runs).
const DialogueNode* current_dialogue_node(const DialogueRunner& runner);

// Starts a conversation with a freshly loaded tree: the old tree is dropped, the start node is entered
// (branches at the start are followed). A start that names no node leaves the runner on that index: the box
// shows only its rectangle and the next confirm ends the talk.
// Glue after it: mode := Dialogue; player frozen with zero move_direction; camera hold set.
void begin_dialogue(DialogueRunner& runner, DialogueTree tree, const DialogueFacts& facts);

// Makes node `index` current and prepares it: a text line starts unrevealed, a choice puts its cursor on the
// first option. Returns End without changing anything when `index` names no node, and End for an exit node.
DialogueStep enter_dialogue_node(DialogueRunner& runner, uint64_t index);

// One step on from the current node: a text line goes to its "next"; a choice goes to the selected option's
// "next" (to its "exit" when it has no options). Branch and exit nodes, and an index that names no node,
// return End and change nothing. A Branch result is not followed here (see follow_dialogue_branches).
DialogueStep dialogue_advance(DialogueRunner& runner);

// Follows branch nodes until a text, choice or end: each branch tests its condition against `facts`. More
// hops than the tree has nodes can only be a cycle of branches; that ends the talk.
DialogueStep follow_dialogue_branches(DialogueRunner& runner, DialogueStep step, const DialogueFacts& facts);

void reveal_full_line(DialogueRunner& runner);
bool is_line_revealed(const DialogueRunner& runner);

// The reveal tick of one frame step: a text line gathers `dt` of reveal time and shows what it pays for.
void tick_reveal(DialogueRunner& runner, float dt);

// Drops the tree and empties the runner.
void reset_dialogue(DialogueRunner& runner);

enum class DialogueInput : uint8_t { Confirm, CursorUp, CursorDown, Back };

// Closed: the conversation is over and the runner is already empty. Glue: mode := Playing; clear the
// player's frozen and the camera's hold.
enum class DialogueOutcome : uint8_t { Running, Closed };

// One dialogue key: Enter or Space confirm, ArrowUp and ArrowDown move the choice cursor with wrap-around,
// Escape goes back (closes). Confirm first completes a line still being revealed; the next confirm steps on.
DialogueOutcome dialogue_input(DialogueRunner& runner, DialogueInput input, const DialogueFacts& facts);

// The gamepad's one-frame menu flags of a frame step.
struct DialoguePadInput {
  bool up = false;
  bool down = false;
  bool confirm = false;
  bool back = false;
};

// The per-frame dialogue update: the reveal tick, then the pad flags in the order up, down, confirm, back.
DialogueOutcome update_dialogue(DialogueRunner& runner, float dt, const DialoguePadInput& pad,
                                const DialogueFacts& facts);

// What the dialogue box draws from the runner.
struct DialogueBoxView {
  std::optional<std::string_view> speaker;  // text and choice nodes
  std::optional<std::string_view> line;     // text nodes: the part revealed so far
  std::optional<std::string_view> prompt;   // choice nodes
  std::vector<std::string_view> options;    // choice nodes: the labels in order
  uint32_t cursor = 0;                      // choice nodes: the selected option
};
DialogueBoxView dialogue_box_view(const DialogueRunner& runner);

}  // namespace ulvena
