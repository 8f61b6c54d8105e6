// The running conversation: stepping through a dialogue tree, choices, branches and the line reveal.
#include "src/dialogue/dialogue_runner.h"

#include <array>
#include <limits>
#include <type_traits>

namespace ulvena {
namespace {

constexpr std::array<std::string_view, 4> kCharacterNames{"Uvel", "Wyrle", "Zoha", "Moir"};

const TextNode* current_text(const DialogueRunner& runner) {
  return std::get_if<TextNode>(current_dialogue_node(runner));
}

DialogueStep end_step() { return DialogueStep{DialogueStepKind::End, std::nullopt}; }

}  // namespace

// Any slot past the four names gives an empty view, which condition_holds treats as never
// matching, so even a has_character naming an empty string fails.
std::string_view character_name(std::size_t slot) {
  return slot < kCharacterNames.size() ? kCharacterNames[slot] : std::string_view{};
}

// Dispatches on the condition's alternative: for example HasCharacter{"Zoha"} holds only when
// character_slot is 2, and VisitedLevel holds only when a level set is given and contains the id
// exactly.
bool condition_holds(const Condition& condition, const DialogueFacts& facts) {
  return std::visit(
      [&](const auto& c) -> bool {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, HasCharacter>) {
          const std::string_view name = character_name(facts.character_slot);
          return !name.empty() && name == c.character;
        } else if constexpr (std::is_same_v<C, VisitedLevel>) {
          return facts.visited_levels != nullptr && facts.visited_levels->contains(c.level);
        } else {
          // The game keeps no inventory and no quest log: nothing is held, no quest has a state.
          return false;
        }
      },
      condition);
}

const DialogueNode* current_dialogue_node(const DialogueRunner& runner) {
  // This covers both the empty tree after a reset and indices from the file that name no node, and
  // it keeps the cast below within size_t range.
  if (runner.current >= runner.tree.nodes.size()) return nullptr;
  return &runner.tree.nodes[static_cast<std::size_t>(runner.current)];
}

DialogueStep enter_dialogue_node(DialogueRunner& runner, uint64_t index) {
  // The check comes before runner.current is written, so a target that names no node leaves the
  // previous node current.
  if (index >= runner.tree.nodes.size()) return end_step();
  runner.current = index;
  const DialogueNode& node = runner.tree.nodes[static_cast<std::size_t>(index)];
  if (std::holds_alternative<TextNode>(node)) {
    // Resetting the reveal starts the new line at nothing shown with a zero timer.
    runner.reveal = {};
    return DialogueStep{DialogueStepKind::Text, std::nullopt};
  }
  if (const auto* choice = std::get_if<ChoiceNode>(&node)) {
    runner.choice_cursor = 0;
    const std::size_t count = choice->options.size();
    // The count is clamped to the uint32_t range that the cursor arithmetic in dialogue_input
    // uses, so a huge option list counts as 4294967295 instead of a truncated value.
    runner.option_count = count > std::numeric_limits<uint32_t>::max() ? std::numeric_limits<uint32_t>::max()
                                                                       : static_cast<uint32_t>(count);
    return DialogueStep{DialogueStepKind::Choice, std::nullopt};
  }
  if (const auto* branch = std::get_if<BranchNode>(&node)) {
    // The branch is already current but is only reported here; follow_dialogue_branches picks its
    // target.
    return DialogueStep{DialogueStepKind::Branch, branch->condition};
  }
  // Only an ExitNode gets here: it becomes current, yet the step is End.
  return end_step();
}

DialogueStep dialogue_advance(DialogueRunner& runner) {
  const DialogueNode* node = current_dialogue_node(runner);
  if (!node) return end_step();
  if (const auto* text = std::get_if<TextNode>(node)) return enter_dialogue_node(runner, text->next);
  if (const auto* choice = std::get_if<ChoiceNode>(node)) {
    // With options, the cursor stays below their count because entering the choice reset it and
    // the cursor moves wrap by option_count; with no options the test fails and the exit is taken,
    // or End when there is none.
    if (runner.choice_cursor < choice->options.size()) {
      return enter_dialogue_node(runner, choice->options[runner.choice_cursor].next);
    }
    if (choice->exit) return enter_dialogue_node(runner, *choice->exit);
  }
  return end_step();
}

DialogueStep follow_dialogue_branches(DialogueRunner& runner, DialogueStep step, const DialogueFacts& facts) {
  std::size_t hops = 0;
  while (step.kind == DialogueStepKind::Branch) {
    // A chain of branches without a cycle visits each node at most once.
    if (++hops > runner.tree.nodes.size()) return end_step();
    const auto* branch = std::get_if<BranchNode>(current_dialogue_node(runner));
    // A step that says Branch while the current node is not a branch ends the talk instead of
    // reading a missing condition.
    if (!branch) return end_step();
    const uint64_t target = condition_holds(branch->condition, facts) ? branch->true_next : branch->false_next;
    step = enter_dialogue_node(runner, target);
  }
  return step;
}

void begin_dialogue(DialogueRunner& runner, DialogueTree tree, const DialogueFacts& facts) {
  runner.tree = std::move(tree);
  // This is set before entering, so a start that names no node still leaves current on that index,
  // because enter_dialogue_node does not write it then.
  runner.current = runner.tree.start;
  runner.reveal = {};
  runner.choice_cursor = 0;
  runner.option_count = 0;
  // The resulting step is dropped: even End leaves the runner as it is, and the next confirm finds
  // nothing to advance and closes.
  follow_dialogue_branches(runner, enter_dialogue_node(runner, runner.tree.start), facts);
}

void reveal_full_line(DialogueRunner& runner) {
  // Sets shown to the line's size, the value is_line_revealed compares against.
  if (const TextNode* text = current_text(runner)) runner.reveal.shown = text->text.size();
}

bool is_line_revealed(const DialogueRunner& runner) {
  const TextNode* text = current_text(runner);
  // With no text line current (a choice, an exit or a dangling index), the line counts as
  // revealed, so Confirm steps on at once.
  return !text || runner.reveal.shown >= text->text.size();
}

void tick_reveal(DialogueRunner& runner, float dt) {
  const TextNode* text = current_text(runner);
  if (!text) return;
  // The timer accumulates across frames; tessik::advance_reveal gets the running total and the
  // whole line.
  runner.reveal.timer += dt;
  tessik::advance_reveal(runner.reveal, runner.reveal.timer, text->text);
}

void reset_dialogue(DialogueRunner& runner) { runner = DialogueRunner{}; }

DialogueOutcome dialogue_input(DialogueRunner& runner, DialogueInput input, const DialogueFacts& facts) {
  switch (input) {
    case DialogueInput::Confirm: {
      if (!is_line_revealed(runner)) {
        reveal_full_line(runner);
        return DialogueOutcome::Running;
      }
      // Advancing and following branches together means a Confirm never stops on a branch node.
      const DialogueStep step = follow_dialogue_branches(runner, dialogue_advance(runner), facts);
      if (step.kind != DialogueStepKind::End) return DialogueOutcome::Running;
      // The runner is emptied before Closed is returned, as DialogueOutcome promises the caller.
      reset_dialogue(runner);
      return DialogueOutcome::Closed;
    }
    case DialogueInput::CursorUp:
      // With zero options the modulo would divide by zero, so the cursor stays put.
      if (runner.option_count > 0) {
        // Adding option_count - 1 modulo the count moves up one step with wrap-around: cursor 0 of
        // 3 gives (0 + 2) % 3 = 2. Widening to 64 bits keeps the sum from overflowing.
        runner.choice_cursor =
            static_cast<uint32_t>((uint64_t{runner.choice_cursor} + runner.option_count - 1) % runner.option_count);
      }
      return DialogueOutcome::Running;
    case DialogueInput::CursorDown:
      if (runner.option_count > 0) {
        // Cursor 2 of 3 gives 3 % 3 = 0, which wraps to the top.
        runner.choice_cursor = static_cast<uint32_t>((uint64_t{runner.choice_cursor} + 1) % runner.option_count);
      }
      return DialogueOutcome::Running;
    case DialogueInput::Back: reset_dialogue(runner); return DialogueOutcome::Closed;
  }
  // This is reached only for a value outside the four enumerators.
  return DialogueOutcome::Running;
}

DialogueOutcome update_dialogue(DialogueRunner& runner, float dt, const DialoguePadInput& pad,
                                const DialogueFacts& facts) {
  tick_reveal(runner, dt);
  // The order is fixed so that cursor moves act before confirm: a frame with both down and confirm
  // picks the option below.
  const std::pair<bool, DialogueInput> inputs[] = {{pad.up, DialogueInput::CursorUp},
                                                   {pad.down, DialogueInput::CursorDown},
                                                   {pad.confirm, DialogueInput::Confirm},
                                                   {pad.back, DialogueInput::Back}};
  for (const auto& [pressed, input] : inputs) {
    // Once the talk is over the remaining flags have nothing left to act on.
    if (pressed && dialogue_input(runner, input, facts) == DialogueOutcome::Closed) return DialogueOutcome::Closed;
  }
  return DialogueOutcome::Running;
}

// Anything other than a text or choice node (exit, dangling index, no conversation) leaves the
// view empty, so the box draws only its frame.
DialogueBoxView dialogue_box_view(const DialogueRunner& runner) {
  DialogueBoxView view;
  const DialogueNode* node = current_dialogue_node(runner);
  if (const auto* text = std::get_if<TextNode>(node)) {
    view.speaker = text->speaker;
    // These views point into the runner's tree and are valid only until that tree is replaced or
    // reset.
    view.line = tessik::revealed_text(runner.reveal, text->text);
  } else if (const auto* choice = std::get_if<ChoiceNode>(node)) {
    view.speaker = choice->speaker;
    view.prompt = choice->prompt;
    for (const ChoiceOption& option : choice->options) view.options.push_back(option.label);
    view.cursor = runner.choice_cursor;
  }
  return view;
}

}  // namespace ulvena
