// The dialogue runner: stepping through a conversation as the keys, the gamepad and the frame step drive it.
#include <gtest/gtest.h>

#include <string>

#include "src/dialogue/dialogue_file.h"
#include "src/dialogue/dialogue_runner.h"

namespace ulvena {
namespace {

// 16,666,666 ns divided by 1e9 gives about 0.0166667 s, one frame at 60 frames per second. It is
// computed in double and then narrowed to float.
const float kFrameDt = static_cast<float>(16'666'666.0 / 1e9);

// Parses a tree that the test expects to be valid. On a parse error it records a failure and
// returns an empty tree.
DialogueTree tree_of(std::string_view json) {
  DialogueParse parse = parse_dialogue_tree(json);
  EXPECT_TRUE(parse.tree.has_value()) << parse.error;
  return parse.tree.value_or(DialogueTree{});
}

// A runner with a conversation started on `json`, and the facts its branches see.
struct Talk {
  // Each Talk owns its runner, so the tests never share conversation state.
  DialogueRunner runner;
  VisitedLevels visited;
  // Members are initialised in declaration order, so visited already exists when facts takes its
  // address. Tests may add levels to visited later and the branches will see them.
  DialogueFacts facts{0, &visited};

  // The slot is set before begin_dialogue because branches at the start are followed during the
  // begin, using the facts of that moment.
  explicit Talk(std::string_view json, std::size_t character_slot = 0) {
    facts.character_slot = character_slot;
    begin_dialogue(runner, tree_of(json), facts);
  }
  // Feeds a single key press through dialogue_input with this talk's facts.
  DialogueOutcome press(DialogueInput input) { return dialogue_input(runner, input, facts); }
  // Confirms until the current line is whole and then once more; returns the outcome of the last confirm.
  DialogueOutcome next() {
    if (!is_line_revealed(runner)) press(DialogueInput::Confirm);
    return press(DialogueInput::Confirm);
  }
  // The part of the current line shown so far, or "" when the box has no line, as on a choice or
  // when no node is current.
  std::string line() const { return std::string(dialogue_box_view(runner).line.value_or("")); }
  // The whole text of the current text node, whatever has been revealed so far; "" on any other
  // node.
  std::string full_line() const {
    const auto* text = std::get_if<TextNode>(current_dialogue_node(runner));
    return text ? text->text : "";
  }
  // True only when every field the tests can see is back at its default, which is the state a
  // closed talk must leave.
  bool empty() const {
    return runner.tree.nodes.empty() && runner.current == 0 && runner.reveal.shown == 0 &&
           runner.reveal.timer == 0.0f && runner.choice_cursor == 0 && runner.option_count == 0;
  }
};

// One text line leading to an exit, for tests that only need a conversation to be running.
const char kOneLine[] = R"({"start":0,"nodes":[
  {"type":"text","speaker":"Brannoc","text":"Hold there.","next":1},
  {"type":"exit"}]})";

TEST(DialogueRunner, OneLineConversation) {
  Talk talk(kOneLine);
  EXPECT_EQ(talk.runner.current, 0u);
  EXPECT_FALSE(is_line_revealed(talk.runner));
  DialogueBoxView view = dialogue_box_view(talk.runner);
  EXPECT_EQ(view.speaker, "Brannoc");
  EXPECT_EQ(view.line, "");  // nothing shown before the first frame step

  // First confirm completes the line, the second ends the talk and empties the runner.
  EXPECT_EQ(talk.press(DialogueInput::Confirm), DialogueOutcome::Running);
  EXPECT_EQ(talk.line(), "Hold there.");
  EXPECT_EQ(talk.press(DialogueInput::Confirm), DialogueOutcome::Closed);
  EXPECT_TRUE(talk.empty());
}

TEST(DialogueRunner, FrameStepsRevealTheLineAndAConfirmThenMovesOn) {
  Talk talk(R"({"start":0,"nodes":[
    {"type":"text","speaker":"Ivo","text":"0123456789","next":1},
    {"type":"text","speaker":"Ivo","text":"Second.","next":2},
    {"type":"exit"}]})");
  // Capped at 100 steps so that a reveal that never finishes fails the count instead of hanging
  // the test.
  int steps = 0;
  while (!is_line_revealed(talk.runner) && steps < 100) {
    EXPECT_EQ(update_dialogue(talk.runner, kFrameDt, {}, talk.facts), DialogueOutcome::Running);
    ++steps;
    // The first frame step shows nothing yet; the first character appears on the second.
    if (steps == 2) {
      EXPECT_EQ(talk.line(), "0");
    }
  }
  // The ten characters take exactly 19 frame steps at kFrameDt.
  EXPECT_EQ(steps, 19);
  EXPECT_EQ(talk.line(), "0123456789");
  // A confirm on a whole line moves on to the next node rather than revealing more.
  EXPECT_EQ(talk.press(DialogueInput::Confirm), DialogueOutcome::Running);
  EXPECT_EQ(talk.full_line(), "Second.");
  EXPECT_EQ(talk.line(), "");
  EXPECT_EQ(talk.runner.reveal.timer, 0.0f);  // a new line starts from nothing
}

TEST(DialogueRunner, MultiByteLineRevealsWholeCharacters) {
  Talk talk(R"({"start":0,"nodes":[{"type":"text","speaker":"Yelmi","text":"¡Olé, señor!","next":9}]})");
  const std::string text = talk.full_line();
  std::size_t previous = 0;
  for (int step = 0; step < 40; ++step) {
    update_dialogue(talk.runner, kFrameDt, {}, talk.facts);
    // shown is a byte offset into the text, not a character count.
    const std::size_t shown = talk.runner.reveal.shown;
    ASSERT_LE(shown, text.size());
    if (shown < text.size()) {
      // A byte whose top two bits are 10 is a UTF-8 continuation byte. shown must never stop on
      // one, so no character is ever cut in half.
      EXPECT_NE(static_cast<unsigned char>(text[shown]) & 0xC0, 0x80) << "split at byte " << shown;
    }
    EXPECT_LE(shown - previous, 2u);  // at most one character (of up to two bytes here) per step
    previous = shown;
  }
  // 40 steps are more than the twelve characters need at the rate above, so the whole line must be
  // shown.
  EXPECT_EQ(talk.line(), text);
}

TEST(DialogueRunner, CursorWrapsAndIgnoresArrowsWithoutOptions) {
  Talk talk(R"({"start":0,"nodes":[
    {"type":"text","speaker":"Merith","text":"Hi.","next":1},
    {"type":"choice","speaker":"Merith","prompt":"Well?","options":[["a",2],["b",2],["c",2]]},
    {"type":"exit"}]})");
  // On a text line option_count is 0, and the arrows must leave the cursor at 0.
  talk.press(DialogueInput::CursorUp);
  talk.press(DialogueInput::CursorDown);
  EXPECT_EQ(talk.runner.choice_cursor, 0u);
  EXPECT_EQ(talk.runner.option_count, 0u);

  // next completes "Hi." and confirms, which enters the three-option choice.
  EXPECT_EQ(talk.next(), DialogueOutcome::Running);
  EXPECT_EQ(talk.runner.option_count, 3u);
  // Up from the first option wraps to the last: 0 goes to 2 with three options.
  talk.press(DialogueInput::CursorUp);
  EXPECT_EQ(talk.runner.choice_cursor, 2u);
  // Down from the last option wraps back to 0.
  talk.press(DialogueInput::CursorDown);
  EXPECT_EQ(talk.runner.choice_cursor, 0u);
  // Three downs with three options go all the way round and back to 0.
  talk.press(DialogueInput::CursorDown);
  talk.press(DialogueInput::CursorDown);
  talk.press(DialogueInput::CursorDown);
  EXPECT_EQ(talk.runner.choice_cursor, 0u);
}

// The third option and the choice's exit both lead to node 3, the exit node.
const char kChoiceTree[] = R"({"start":0,"nodes":[
  {"type":"choice","speaker":"Merith","prompt":"What brings you?","options":[
     {"label":"The doors.","next":1},{"label":"The kingdoms.","next":2},{"label":"Nothing.","next":3}],"exit":3},
  {"type":"text","speaker":"Merith","text":"Doors.","next":3},
  {"type":"text","speaker":"Merith","text":"Kingdoms.","next":3},
  {"type":"exit"}]})";

TEST(DialogueRunner, ChoiceShowsPromptAndOptionsAndFollowsTheSelection) {
  // A fresh Talk for each pick, so the cursor moves start from 0 every time.
  for (uint32_t pick = 0; pick < 3; ++pick) {
    Talk talk(kChoiceTree);
    // A choice at the start is entered like any other: its options are counted at once.
    EXPECT_EQ(talk.runner.option_count, 3u);
    // A choice has nothing to reveal, so it counts as revealed at once and the first confirm
    // picks.
    EXPECT_TRUE(is_line_revealed(talk.runner));
    for (uint32_t i = 0; i < pick; ++i) talk.press(DialogueInput::CursorDown);
    const DialogueBoxView view = dialogue_box_view(talk.runner);
    EXPECT_EQ(view.speaker, "Merith");
    EXPECT_EQ(view.prompt, "What brings you?");
    ASSERT_EQ(view.options.size(), 3u);
    EXPECT_EQ(view.options[1], "The kingdoms.");
    EXPECT_EQ(view.cursor, pick);
    // A choice shows a prompt and options but no line: view.line is empty as an optional, not an
    // empty string.
    EXPECT_FALSE(view.line.has_value());

    const DialogueOutcome outcome = talk.press(DialogueInput::Confirm);
    // Picking option 2 enters node 3, the exit, so the confirm itself closes the talk.
    if (pick == 2) {
      EXPECT_EQ(outcome, DialogueOutcome::Closed);  // "Nothing." leads to the exit node
      continue;
    }
    EXPECT_EQ(outcome, DialogueOutcome::Running);
    EXPECT_EQ(talk.full_line(), pick == 0 ? "Doors." : "Kingdoms.");
    EXPECT_EQ(talk.next(), DialogueOutcome::Closed);
  }
}

TEST(DialogueRunner, EachChoiceStartsWithTheCursorOnItsFirstOption) {
  // The second choice follows the first's second option directly; its cursor starts again at the top.
  Talk talk(R"({"start":0,"nodes":[
    {"type":"choice","speaker":"S","prompt":"One?","options":[["a",1],["b",1],["c",1]]},
    {"type":"choice","speaker":"S","prompt":"Two?","options":[["x",2],["y",3]]},
    {"type":"text","speaker":"S","text":"Took x.","next":4},
    {"type":"text","speaker":"S","text":"Took y.","next":4},
    {"type":"exit"}]})");
  // Moves to option "b", which leads straight to the second choice.
  talk.press(DialogueInput::CursorDown);
  EXPECT_EQ(talk.runner.choice_cursor, 1u);
  EXPECT_EQ(talk.press(DialogueInput::Confirm), DialogueOutcome::Running);
  EXPECT_EQ(dialogue_box_view(talk.runner).prompt, "Two?");
  // Entering a choice resets the cursor, so the first choice's 1 does not carry over.
  EXPECT_EQ(talk.runner.choice_cursor, 0u);
  EXPECT_EQ(dialogue_box_view(talk.runner).cursor, 0u);
  // Confirming at 0 takes "x", whose next is node 2.
  EXPECT_EQ(talk.press(DialogueInput::Confirm), DialogueOutcome::Running);
  EXPECT_EQ(talk.full_line(), "Took x.");
}

TEST(DialogueRunner, ChoiceWithoutOptionsLeavesByItsExit) {
  Talk with_exit(R"({"start":0,"nodes":[
    {"type":"choice","speaker":"S","prompt":"P","options":[],"exit":1},
    {"type":"text","speaker":"S","text":"Bye.","next":2}]})");
  // With no options, a confirm follows the choice's exit, here to the "Bye." line.
  EXPECT_EQ(with_exit.press(DialogueInput::Confirm), DialogueOutcome::Running);
  EXPECT_EQ(with_exit.full_line(), "Bye.");

  Talk without(R"({"start":0,"nodes":[{"type":"choice","speaker":"S","prompt":"P","options":[]}]})");
  // With no options and no exit, the confirm ends the talk.
  EXPECT_EQ(without.press(DialogueInput::Confirm), DialogueOutcome::Closed);
}

// A printf template whose three %s are the condition's type, its key and its value, in that order.
// The branch leads to "yes" when its condition holds and to "no" otherwise.
const char kBranchTree[] = R"({"start":0,"nodes":[
  {"type":"branch","condition":{"type":"%s","%s":"%s"},"true_next":1,"false_next":2},
  {"type":"text","speaker":"S","text":"yes","next":3},
  {"type":"text","speaker":"S","text":"no","next":3},
  {"type":"exit"}]})";

std::string branch_tree(const char* type, const char* key, const char* value) {
  char buffer[512];
  // The filled text is at most 511 characters plus its terminator; the short arguments used here
  // fit well within that.
  std::snprintf(buffer, sizeof buffer, kBranchTree, type, key, value);
  return buffer;
}

TEST(DialogueRunner, BranchesTestWhatTheGameKnows) {
  struct Case {
    const char* name;
    std::string tree;
    std::size_t slot;
    bool visited_leaf;
    const char* line;
  };
  // Slot 2 is Zoha and slot 0 Uvel, as CharacterNamesBySlot shows. Names must match exactly, slot
  // 7 has no character, and has_item and quest_state come out false with these facts.
  const Case cases[] = {
      {"visited", branch_tree("visited_level", "level", "leaf_kingdom"), 0, true, "yes"},
      {"not visited", branch_tree("visited_level", "level", "leaf_kingdom"), 0, false, "no"},
      {"other level", branch_tree("visited_level", "level", "aqua_kingdom"), 0, true, "no"},
      {"playing Zoha", branch_tree("has_character", "character", "Zoha"), 2, false, "yes"},
      {"playing Uvel", branch_tree("has_character", "character", "Zoha"), 0, false, "no"},
      {"names are exact", branch_tree("has_character", "character", "zoha"), 2, false, "no"},
      {"no such slot", branch_tree("has_character", "character", ""), 7, false, "no"},
      {"items are never held", branch_tree("has_item", "item", "lantern"), 0, true, "no"},
      {"quests are never set", R"({"start":0,"nodes":[
          ["branch",["quest_state","bell","rung"],1,2],["text","S","yes",3],["text","S","no",3],["exit"]]})",
       0, true, "no"},
  };
  for (const Case& c : cases) {
    // Branches at the start are followed when the talk begins, with the facts of that moment.
    DialogueRunner runner;
    VisitedLevels visited;
    if (c.visited_leaf) visited.insert("leaf_kingdom");
    // The facts are built here for each case instead of through Talk, so the slot and the visited
    // set can differ per case.
    begin_dialogue(runner, tree_of(c.tree), DialogueFacts{c.slot, &visited});
    const auto* text = std::get_if<TextNode>(current_dialogue_node(runner));
    ASSERT_NE(text, nullptr) << c.name;
    EXPECT_EQ(text->text, c.line) << c.name;
  }
  // Without a set of visited levels nothing counts as visited.
  DialogueRunner runner;
  // A null visited set makes visited_level false even for the level the condition names.
  begin_dialogue(runner, tree_of(branch_tree("visited_level", "level", "ulvena")), DialogueFacts{0, nullptr});
  EXPECT_EQ(std::get<TextNode>(*current_dialogue_node(runner)).text, "no");
}

TEST(DialogueRunner, BranchAfterATextLineIsFollowedOnConfirm) {
  Talk talk(R"({"start":0,"nodes":[
    {"type":"text","speaker":"Merith","text":"Hello.","next":1},
    {"type":"branch","condition":{"type":"visited_level","level":"sand_kingdom"},"true_next":2,"false_next":3},
    {"type":"text","speaker":"Merith","text":"Sand on your boots.","next":4},
    {"type":"text","speaker":"Merith","text":"Try the Sand door.","next":4},
    {"type":"exit"}]})");
  // The level is added after the talk has begun. The branch is only followed when the confirm
  // leaves "Hello.", so the insert counts.
  talk.visited.insert("sand_kingdom");
  EXPECT_EQ(talk.next(), DialogueOutcome::Running);
  EXPECT_EQ(talk.full_line(), "Sand on your boots.");
  // The line reached through the branch starts unrevealed, like any new line.
  EXPECT_EQ(talk.line(), "");
}

TEST(DialogueRunner, BranchCyclesEndTheTalkInsteadOfHanging) {
  // Two branches that lead to each other whatever the facts.
  const char cycle[] = R"({"start":0,"nodes":[
    {"type":"text","speaker":"S","text":"Loop?","next":1},
    {"type":"branch","condition":[0,"x"],"true_next":2,"false_next":2},
    {"type":"branch","condition":[0,"x"],"true_next":1,"false_next":1}]})";
  Talk talk(cycle);
  // next leaves "Loop?" for the cycle between nodes 1 and 2, and the runner ends the talk instead
  // of looping.
  EXPECT_EQ(talk.next(), DialogueOutcome::Closed);

  // A cycle at the very start: the talk opens on nothing and the first confirm closes it.
  Talk at_start(R"({"start":0,"nodes":[["branch",[0,"x"],0,0]]})");
  const DialogueBoxView view = dialogue_box_view(at_start.runner);
  EXPECT_FALSE(view.speaker.has_value());
  EXPECT_FALSE(view.line.has_value());
  // With nothing current, a confirm just closes.
  EXPECT_EQ(at_start.press(DialogueInput::Confirm), DialogueOutcome::Closed);
}

TEST(DialogueRunner, IndicesThatNameNoNodeEndTheTalk) {
  // A start beyond the nodes: the box has nothing to show and the next confirm closes.
  Talk bad_start(R"({"start":5,"nodes":[{"type":"text","speaker":"S","text":"never","next":0}]})");
  // A start of 5 in a one-node tree leaves no current node.
  EXPECT_EQ(current_dialogue_node(bad_start.runner), nullptr);
  const DialogueBoxView view = dialogue_box_view(bad_start.runner);
  EXPECT_FALSE(view.speaker.has_value());
  EXPECT_FALSE(view.line.has_value());
  // With no node current, a tick must not read any text, and the line counts as revealed.
  tick_reveal(bad_start.runner, kFrameDt);  // nothing to reveal, nothing read
  EXPECT_TRUE(is_line_revealed(bad_start.runner));
  EXPECT_EQ(bad_start.press(DialogueInput::Confirm), DialogueOutcome::Closed);

  // A "next" of 99 in a short tree ends the talk normally.
  Talk bad_next(R"({"start":0,"nodes":[{"type":"text","speaker":"S","text":"Hi.","next":99}]})");
  // After "Hi." is whole, the confirm follows next 99, finds no node and closes.
  EXPECT_EQ(bad_next.next(), DialogueOutcome::Closed);

  // So does a branch arm or an option that names no node.
  Talk bad_arm(R"({"start":0,"nodes":[["text","S","Hi.",1],["branch",[0,"x"],0,42]]})");
  // has_item is false here, so the branch takes its false arm, 42, which names no node.
  EXPECT_EQ(bad_arm.next(), DialogueOutcome::Closed);
  Talk bad_option(R"({"start":0,"nodes":[["choice","S","P",[["go",7]],null]]})");
  // The only option leads to 7, past the single node.
  EXPECT_EQ(bad_option.press(DialogueInput::Confirm), DialogueOutcome::Closed);
}

TEST(DialogueRunner, StepResultsOfTheRawAdvance) {
  DialogueRunner runner;
  // Default facts with no slot given and no visited set. The raw advance never evaluates
  // conditions anyway.
  begin_dialogue(runner, tree_of(R"({"start":0,"nodes":[
    ["text","S","a",1],["text","S","b",2],["choice","S","P",[["x",3],["y",3]],3],
    ["branch",["has_item","i"],0,0],["exit"]]})"),
                 {});
  // Each advance leaves the current node and reports the kind of node it entered: from "a" it
  // enters "b", node 1.
  EXPECT_EQ(dialogue_advance(runner).kind, DialogueStepKind::Text);
  EXPECT_EQ(runner.current, 1u);
  // From "b" it enters the choice at node 2, and entering the choice sets its option count.
  EXPECT_EQ(dialogue_advance(runner).kind, DialogueStepKind::Choice);
  EXPECT_EQ(runner.option_count, 2u);
  // From the choice, the selected option "x" (cursor 0) leads to node 3, a branch. The branch's
  // condition is handed back for the caller to test.
  const DialogueStep branch = dialogue_advance(runner);
  ASSERT_EQ(branch.kind, DialogueStepKind::Branch);
  EXPECT_EQ(branch.condition, Condition(HasItem{"i"}));
  // A branch is not stepped over by the raw advance.
  EXPECT_EQ(dialogue_advance(runner).kind, DialogueStepKind::End);
  // Advancing from a branch returns End and stays on node 3.
  EXPECT_EQ(runner.current, 3u);
  // Entering the exit node moves there and reports End.
  EXPECT_EQ(enter_dialogue_node(runner, 4).kind, DialogueStepKind::End);
  EXPECT_EQ(runner.current, 4u);
  EXPECT_EQ(enter_dialogue_node(runner, 5).kind, DialogueStepKind::End);
  // Entering index 5 of five nodes fails and leaves current at 4.
  EXPECT_EQ(runner.current, 4u);  // an index past the nodes changes nothing
}

TEST(DialogueRunner, EscapeAndPadBackClose) {
  Talk talk(kChoiceTree);
  // Back closes at once, even in the middle of a choice, and clears the runner.
  EXPECT_EQ(talk.press(DialogueInput::Back), DialogueOutcome::Closed);
  EXPECT_TRUE(talk.empty());

  Talk pad(kOneLine);
  // The pad's back in a frame step closes the same way as the Back key.
  EXPECT_EQ(update_dialogue(pad.runner, kFrameDt, {.back = true}, pad.facts), DialogueOutcome::Closed);
  EXPECT_TRUE(pad.empty());
}

TEST(DialogueRunner, PadConfirmAndBackInOneStepConfirmThenClose) {
  Talk talk(kOneLine);
  // The tick runs first, then the confirm completes the line, then back closes.
  EXPECT_EQ(update_dialogue(talk.runner, kFrameDt, {.confirm = true, .back = true}, talk.facts),
            DialogueOutcome::Closed);
  EXPECT_TRUE(talk.empty());

  // Up and down act before confirm in the same step.
  Talk choice(kChoiceTree);
  // Down moves the cursor to "The kingdoms." before the confirm picks it, so the talk goes to
  // "Kingdoms.".
  EXPECT_EQ(update_dialogue(choice.runner, kFrameDt, {.down = true, .confirm = true}, choice.facts),
            DialogueOutcome::Running);
  EXPECT_EQ(choice.full_line(), "Kingdoms.");
}

TEST(DialogueRunner, BeginReplacesARunningConversation) {
  Talk talk(kChoiceTree);
  // Leaves a cursor of 1 and three options, to show that the new begin clears both.
  talk.press(DialogueInput::CursorDown);
  begin_dialogue(talk.runner, tree_of(kOneLine), talk.facts);
  // The new tree starts on a text line, so both the cursor and the option count are back at 0.
  EXPECT_EQ(talk.runner.choice_cursor, 0u);
  EXPECT_EQ(talk.runner.option_count, 0u);
  EXPECT_EQ(talk.full_line(), "Hold there.");
}

TEST(DialogueRunner, CharacterNamesBySlot) {
  // Slots 0 to 3 each name one character.
  EXPECT_EQ(character_name(0), "Uvel");
  EXPECT_EQ(character_name(1), "Wyrle");
  EXPECT_EQ(character_name(2), "Zoha");
  EXPECT_EQ(character_name(3), "Moir");
  // A slot past the four names gives an empty name.
  EXPECT_EQ(character_name(4), "");
}

}  // namespace
}  // namespace ulvena
