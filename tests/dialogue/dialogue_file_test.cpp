// Dialogue files: the reading rules of the format, its error texts with line and column, and the load
// that turns a file into a tree or into the one line the game prints.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "src/dialogue/dialogue_file.h"
#include "tessik/tessik.h"

namespace ulvena {
namespace {

// Parses text that must be refused. A returned tree is recorded as a test failure, with the input
// in the failure message, and the error text is returned so that callers can compare it whole.
std::string parse_error(std::string_view text) {
  DialogueParse parse = parse_dialogue_tree(text);
  EXPECT_FALSE(parse.tree.has_value()) << text;
  return parse.error;
}

// Parses text that must be accepted. On failure the parse error is printed and an empty default
// tree is returned, so later size checks fail plainly instead of reading an empty optional.
DialogueTree parse_ok(std::string_view text) {
  DialogueParse parse = parse_dialogue_tree(text);
  EXPECT_TRUE(parse.tree.has_value()) << parse.error;
  return parse.tree.value_or(DialogueTree{});
}

// " at line L column C" pointing at the last character of the first occurrence of `marker` in `text`
// (columns count characters, not bytes).
std::string position_after(std::string_view text, std::string_view marker) {
  // The error position is taken from the marker's first occurrence only. A marker that is not
  // found records a failure here.
  const std::size_t at = text.find(marker);
  EXPECT_NE(at, std::string_view::npos) << marker;
  const std::size_t end = at + marker.size();
  std::size_t line = 1, line_start = 0;
  // The loop stops before the marker's last character, so only newlines before it move to a new
  // line; a newline that ends the marker still counts on its own line.
  for (std::size_t i = 0; i + 1 < end; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  // The column is the count of UTF-8 characters from the line's start through the marker's last
  // character. A two-byte letter therefore adds one, the same as the parser's own count.
  return " at line " + std::to_string(line) + " column " +
         std::to_string(tessik::utf8_char_count(text.substr(line_start, end - line_start)));
}

// A tree holding one node (written as given).
std::string with_node(std::string_view node) { return R"({"start":0,"nodes":[)" + std::string(node) + "]}"; }
// Wraps a condition in a branch node whose two arms both lead to node 0, so the condition text
// alone decides whether the tree is read.
std::string with_condition(std::string_view condition) {
  return with_node(R"({"type":"branch","condition":)" + std::string(condition) + R"(,"true_next":0,"false_next":0})");
}

// Each of the four node kinds and the four condition kinds appears once, in this order, and each
// must read into the matching C++ value, including the choice's options and exit.
TEST(DialogueFile, ReadsEveryNodeAndConditionKind) {
  const DialogueTree tree = parse_ok(R"({
    "start": 1,
    "nodes": [
      {"type": "text", "speaker": "Merith", "text": "Hello.", "next": 1},
      {"type": "choice", "speaker": "Ivo", "prompt": "Well?", "options": [{"label": "A", "next": 2}, {"label": "B", "next": 3}], "exit": 3},
      {"type": "branch", "condition": {"type": "has_item", "item": "lantern"}, "true_next": 0, "false_next": 4},
      {"type": "branch", "condition": {"type": "has_character", "character": "Zoha"}, "true_next": 5, "false_next": 6},
      {"type": "branch", "condition": {"type": "quest_state", "quest": "bell", "state": "rung"}, "true_next": 7, "false_next": 8},
      {"type": "branch", "condition": {"type": "visited_level", "level": "leaf_kingdom"}, "true_next": 9, "false_next": 10},
      {"type": "exit"}
    ]
  })");
  // start is read as given (1 here), not taken from the first node.
  EXPECT_EQ(tree.start, 1u);
  ASSERT_EQ(tree.nodes.size(), 7u);
  EXPECT_EQ(tree.nodes[0], DialogueNode(TextNode{"Merith", "Hello.", 1}));
  EXPECT_EQ(tree.nodes[1], DialogueNode(ChoiceNode{"Ivo", "Well?", {{"A", 2}, {"B", 3}}, 3}));
  EXPECT_EQ(tree.nodes[2], DialogueNode(BranchNode{HasItem{"lantern"}, 0, 4}));
  EXPECT_EQ(tree.nodes[3], DialogueNode(BranchNode{HasCharacter{"Zoha"}, 5, 6}));
  EXPECT_EQ(tree.nodes[4], DialogueNode(BranchNode{QuestState{"bell", "rung"}, 7, 8}));
  EXPECT_EQ(tree.nodes[5], DialogueNode(BranchNode{VisitedLevel{"leaf_kingdom"}, 9, 10}));
  EXPECT_EQ(tree.nodes[6], DialogueNode(ExitNode{}));
}

// The compact form writes a tree as [start, nodes] and each node as [type, fields in declared
// order]. A condition may name its type or give its index: 2 here reads as quest_state.
TEST(DialogueFile, ArrayFormsReadLikeObjectForms) {
  const DialogueTree objects = parse_ok(R"({"start": 0, "nodes": [
      {"type": "text", "speaker": "S", "text": "T", "next": 1},
      {"type": "choice", "speaker": "S", "prompt": "P", "options": [{"label": "L", "next": 2}], "exit": null},
      {"type": "branch", "condition": {"type": "quest_state", "quest": "q", "state": "s"}, "true_next": 3, "false_next": 4},
      {"type": "branch", "condition": {"type": "has_item", "item": "i"}, "true_next": 3, "false_next": 4},
      {"type": "exit"}]})");
  const DialogueTree arrays = parse_ok(R"([0, [
      ["text", "S", "T", 1],
      ["choice", "S", "P", [["L", 2]], null],
      ["branch", [2, "q", "s"], 3, 4],
      ["branch", ["has_item", "i"], 3, 4],
      ["exit"]]])");
  // The whole trees compare equal, so every field of every node is read the same way from both
  // forms.
  EXPECT_EQ(arrays, objects);
}

TEST(DialogueFile, ConditionTypeMayBeItsIndexButNodeTypeMustBeAName) {
  struct Case {
    const char* type;
    Condition expected;
  };
  // Indices 0 to 3 map to has_item, has_character, quest_state and visited_level, the same order
  // the unknown-variant message lists.
  const Case cases[] = {
      {"0", HasItem{"x"}}, {"1", HasCharacter{"x"}}, {"2", QuestState{"x", "y"}}, {"3", VisitedLevel{"x"}}};
  for (const Case& c : cases) {
    // The condition carries the keys every kind could need. Each index then finds its own fields,
    // and the unused keys are skipped as unlisted keys.
    const std::string condition =
        std::string(R"({"type":)") + c.type + R"(,"item":"x","character":"x","quest":"x","state":"y","level":"x"})";
    const DialogueTree tree = parse_ok(with_condition(condition));
    ASSERT_EQ(tree.nodes.size(), 1u);
    EXPECT_EQ(std::get<BranchNode>(tree.nodes[0]).condition, c.expected) << c.type;
  }
  // A node's type, unlike a condition's, must be a name: the integer 0 is refused, and the error
  // points at the 0.
  const std::string node_zero = with_node(R"({"type":0,"speaker":"a","text":"b","next":1})");
  EXPECT_EQ(parse_error(node_zero),
            "invalid type: integer `0`, expected variant identifier" + position_after(node_zero, R"("type":0)"));
}

TEST(DialogueFile, LenientReadings) {
  // Unlisted keys are ignored everywhere; an exit node ignores everything but its type.
  const DialogueTree extra = parse_ok(R"({"comment": [1, {"deep": null}], "start": 0, "nodes": [
      {"type": "text", "note": "ignored", "speaker": "S", "text": "T", "next": 99},
      {"type": "choice", "speaker": "S", "prompt": "P", "options": [{"label": "L", "next": 0, "why": 1}]},
      {"type": "branch", "condition": {"type": "visited_level", "level": "ulvena", "x": 1}, "true_next": 0, "false_next": 0, "y": 2},
      {"type": "exit", "next": "not a number", "next": 5, "speaker": []}], "version": 2})");
  // The extra keys at the root, in nodes, in options and in the condition are all skipped, so the
  // four nodes read normally.
  ASSERT_EQ(extra.nodes.size(), 4u);
  EXPECT_EQ(std::get<TextNode>(extra.nodes[0]).next, 99u);  // indices are not checked against the node count
  // A choice with no "exit" key reads the same as "exit": null, as the next case shows.
  EXPECT_FALSE(std::get<ChoiceNode>(extra.nodes[1]).exit.has_value());
  // The exit node's repeated and wrongly typed "next" and its array "speaker" are not even
  // checked, unlike the duplicate "type" refused in the failure cases.
  EXPECT_EQ(extra.nodes[3], DialogueNode(ExitNode{}));

  const DialogueTree null_exit =
      parse_ok(with_node(R"({"type":"choice","speaker":"S","prompt":"P","options":[],"exit":null})"));
  EXPECT_FALSE(std::get<ChoiceNode>(null_exit.nodes[0]).exit.has_value());

  // An empty node list is a valid parse; it is the load that refuses it, with its own "Empty
  // dialogue tree" message.
  EXPECT_TRUE(parse_ok(R"({"start": 0, "nodes": []})").nodes.empty());
  // Whitespace, including a newline, is allowed around the root value.
  EXPECT_EQ(parse_ok(" [0, []] \n").start, 0u);
  // 18446744073709551615 is 2^64 - 1, the largest start that reads. One more is refused in the
  // failure cases.
  EXPECT_EQ(parse_ok(R"({"start":18446744073709551615,"nodes":[]})").start, 18446744073709551615ull);
}

// One refused input. reason is the exact message without its position; the expected error is
// reason followed by position_after(text, marker).
struct FailureCase {
  const char* name;
  std::string text;
  std::string reason;
  std::string marker;  // the error points at the last character of this text's first occurrence
};

TEST(DialogueFile, FailuresNameTheRecordAndThePlace) {
  const std::string text_node_dup = with_node(R"({"type":"text","speaker":"a","text":"b","next":1,"next":2})");
  // Grouped by the kind of fault. The markers show where each error points: at the value for wrong
  // types and values, at the second key's closing quote for duplicates, at the object's closing
  // brace for missing fields, and at the array's end for wrong lengths.
  const FailureCase cases[] = {
      // Type names.
      {"node type in capitals", with_node(R"({"type":"TEXT","speaker":"a","text":"b","next":1})"),
       "unknown variant `TEXT`, expected one of `text`, `choice`, `branch`, `exit`", R"("TEXT")"},
      {"unknown condition type", with_condition(R"({"type":"has_gold","item":"x"})"),
       "unknown variant `has_gold`, expected one of `has_item`, `has_character`, `quest_state`, `visited_level`",
       R"("has_gold")"},
      {"condition index 4", with_condition(R"({"type":4,"item":"x"})"),
       "invalid value: integer `4`, expected variant index 0 <= i < 4", R"("type":4)"},
      {"condition index -1", with_condition(R"({"type":-1,"item":"x"})"),
       "invalid value: integer `-1`, expected variant index 0 <= i < 4", R"("type":-1)"},
      {"condition type true", with_condition(R"({"type":true,"item":"x"})"),
       "invalid type: boolean `true`, expected variant identifier", R"("type":true)"},
      // Indices.
      {"next 1.0", with_node(R"({"type":"text","speaker":"a","text":"b","next":1.0})"),
       "invalid type: floating point `1.0`, expected a node index", R"("next":1.0)"},
      {"next -1", with_node(R"({"type":"text","speaker":"a","text":"b","next":-1})"),
       "invalid value: integer `-1`, expected a node index", R"("next":-1)"},
      {"next as text", with_node(R"({"type":"text","speaker":"a","text":"b","next":"1"})"),
       "invalid type: string \"1\", expected a node index", R"("next":"1")"},
      {"start beyond 64 bits", R"({"start":18446744073709551616,"nodes":[]})",
       "invalid type: floating point `18446744073709551616`, expected a node index", "18446744073709551616"},
      {"exit -1", with_node(R"({"type":"choice","speaker":"S","prompt":"P","options":[],"exit":-1})"),
       "invalid value: integer `-1`, expected a node index or null", R"("exit":-1)"},
      {"option next 2.5",
       with_node(R"({"type":"choice","speaker":"S","prompt":"P","options":[{"label":"L","next":2.5}]})"),
       "invalid type: floating point `2.5`, expected a node index", "2.5"},
      // Duplicate and missing keys.
      {"duplicate next", text_node_dup, "duplicate field `next` in struct variant DialogueNode::Text",
       R"("next":1,"next")"},
      {"duplicate type", with_node(R"({"type":"exit","type":"exit"})"),
       "duplicate field `type` in internally tagged enum DialogueNode", R"("type":"exit","type")"},
      {"duplicate start", R"({"start":0,"start":1,"nodes":[]})", "duplicate field `start` in struct DialogueTree",
       R"("start":0,"start")"},
      {"duplicate label",
       with_node(R"({"type":"choice","speaker":"S","prompt":"P","options":[{"label":"a","label":"b","next":0}]})"),
       "duplicate field `label` in struct ChoiceOption", R"("label":"a","label")"},
      {"missing speaker", with_node(R"({"type":"text","text":"b","next":1})"),
       "missing field `speaker` in struct variant DialogueNode::Text", R"("next":1})"},
      {"missing options", with_node(R"({"type":"choice","speaker":"S","prompt":"P"})"),
       "missing field `options` in struct variant DialogueNode::Choice", R"("prompt":"P"})"},
      {"missing false_next", with_node(R"({"type":"branch","condition":[3,"x"],"true_next":0})"),
       "missing field `false_next` in struct variant DialogueNode::Branch", R"("true_next":0})"},
      {"missing node type", with_node(R"({"speaker":"a","text":"b","next":1})"),
       "missing field `type` in internally tagged enum DialogueNode", R"("next":1})"},
      {"missing condition type", with_condition(R"({"item":"x"})"),
       "missing field `type` in internally tagged enum Condition", R"({"item":"x"})"},
      {"missing quest state", with_condition(R"({"type":"quest_state","quest":"q"})"),
       "missing field `state` in struct variant Condition::QuestState", R"("quest":"q"})"},
      {"missing nodes", R"({"start":0})", "missing field `nodes` in struct DialogueTree", R"({"start":0})"},
      {"empty node array", with_node("[]"), "missing field `type` in internally tagged enum DialogueNode", "[]"},
      // Array forms of the wrong length.
      {"root of 3", "[0,[],1]", "invalid length 3, expected struct DialogueTree with 2 elements", "[0,[],1]"},
      {"root of 1", "[0]", "invalid length 1, expected struct DialogueTree with 2 elements", "[0]"},
      {"text of 2", with_node(R"(["text","a","b"])"),
       "invalid length 2, expected struct variant DialogueNode::Text with 3 elements", R"(["text","a","b"])"},
      {"choice of 3", with_node(R"(["choice","a","b",[]])"),
       "invalid length 3, expected struct variant DialogueNode::Choice with 4 elements", R"([]])"},
      {"branch of 4", with_node(R"(["branch",[3,"x"],1,2,3])"),
       "invalid length 4, expected struct variant DialogueNode::Branch with 3 elements", "1,2,3]"},
      {"exit with a value", with_node(R"(["exit",1])"), "invalid length 1, expected unit variant DialogueNode::Exit",
       R"(["exit",1])"},
      {"option of 1", with_node(R"(["choice","a","b",[["x"]],null])"),
       "invalid length 1, expected struct ChoiceOption with 2 elements", R"(["x"])"},
      {"has_item of 0", with_condition(R"(["has_item"])"),
       "invalid length 0, expected struct variant Condition::HasItem with 1 element", R"(["has_item"])"},
      {"has_character of 2", with_condition(R"([1,"a","b"])"),
       "invalid length 2, expected struct variant Condition::HasCharacter with 1 element", R"([1,"a","b"])"},
      {"quest_state of 1", with_condition(R"([2,"q"])"),
       "invalid length 1, expected struct variant Condition::QuestState with 2 elements", R"([2,"q"])"},
      {"visited_level of 2", with_condition(R"(["visited_level","a","b"])"),
       "invalid length 2, expected struct variant Condition::VisitedLevel with 1 element", R"("a","b"])"},
      // Values of the wrong JSON type.
      {"root string", R"("tree")", "invalid type: string \"tree\", expected struct DialogueTree", R"("tree")"},
      {"node number", with_node("5"), "invalid type: integer `5`, expected internally tagged enum DialogueNode", "5"},
      {"condition null", with_condition("null"), "invalid type: null, expected internally tagged enum Condition",
       "null"},
      {"option true", with_node(R"({"type":"choice","speaker":"S","prompt":"P","options":[true]})"),
       "invalid type: boolean `true`, expected struct ChoiceOption", "true"},
      {"nodes object", R"({"start":0,"nodes":{}})", "invalid type: object, expected an array of nodes", "{}"},
      {"options string", with_node(R"({"type":"choice","speaker":"S","prompt":"P","options":"abc"})"),
       "invalid type: string \"abc\", expected an array of options", R"("abc")"},
      {"speaker number", with_node(R"({"type":"text","speaker":7,"text":"b","next":1})"),
       "invalid type: integer `7`, expected a string", R"("speaker":7)"},
      {"prompt array", with_node(R"({"type":"choice","speaker":"S","prompt":[1],"options":[]})"),
       "invalid type: array, expected a string", "[1]"},
      // Text after the root value.
      {"trailing text", R"({"start":0,"nodes":[]} x)", "trailing characters", R"(} x)"},
      {"second root", R"({"start":0,"nodes":[]}{"start":0,"nodes":[]})", "trailing characters", R"(]}{)"},
  };
  // Each error must equal reason plus the computed position exactly, so both the wording and the
  // line and column are pinned down.
  for (const FailureCase& c : cases) {
    EXPECT_EQ(parse_error(c.text), c.reason + position_after(c.text, c.marker)) << c.name << ": " << c.text;
  }
}

TEST(DialogueFile, PositionsCountLinesAndCharacters) {
  const std::string text =
      "{\n  \"start\": 0,\n  \"nodes\": [\n    {\"type\": \"text\", \"speaker\": \"Ünë ¡olé!\", \"text\": \"b\", "
      "\"next\": -1}\n  ]\n}\n";
  const std::string error = parse_error(text);
  // Line 4; the column counts the two-byte letters once each.
  EXPECT_EQ(error, "invalid value: integer `-1`, expected a node index at line 4 column 68");
  // The same error is checked through position_after too, so the helper's character count agrees
  // with the parser's.
  EXPECT_EQ(error, "invalid value: integer `-1`, expected a node index" + position_after(text, "-1"));
}

// Malformed JSON must still give a one-line message that ends in a position and carries none of
// the JSON library's exception text.
TEST(DialogueFile, SyntaxErrorsCarryAPosition) {
  struct Case {
    std::string text;
    std::string position;
  };
  const Case cases[] = {
      {"", " at line 1 column 0"},
      {"{\"start\": 0,,}", " at line 1 column 13"},
      {"{\"start\": 0,\n \"nodes\": [tru]}", " at line 2 column 15"},
      {"{\"start\": 0, \"nodes\": [", " at line 1 column 23"},
      {"{\"start\": \"\xC3\x28\"}", " at line 1 column 13"},
  };
  for (const Case& c : cases) {
    const std::string error = parse_error(c.text);
    // Only the position ending is pinned here; the wording of syntax errors is left free.
    EXPECT_THAT(error, testing::EndsWith(c.position)) << c.text;
    EXPECT_THAT(error, testing::Not(testing::HasSubstr("json.exception"))) << error;
    // A newline inside the message would break the single line the game prints.
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

TEST(DialogueFile, DeepNestingIsRefusedWithoutCrashing) {
  // 10000 levels is far past the limit. The parser must refuse them with a message instead of
  // overflowing the stack.
  const std::size_t depth = 10000;
  const std::string closed = std::string(depth, '[') + std::string(depth, ']');
  // The root counts as level 1, so the 129th '[' (column 129) is the first one refused. This holds
  // whether or not the brackets are ever closed.
  EXPECT_EQ(parse_error(closed), "recursion limit exceeded at line 1 column 129");
  const std::string unclosed = std::string(depth, '[');
  EXPECT_EQ(parse_error(unclosed), "recursion limit exceeded at line 1 column 129");
  // Objects nested under "note", a key the tree ignores, still count toward the limit, so skipped
  // values are bounded too.
  std::string objects = R"({"start":0,"nodes":[],"note":)";
  for (std::size_t i = 0; i < depth; ++i) objects += R"({"a":)";
  objects += "1" + std::string(depth, '}') + "}";
  EXPECT_THAT(parse_error(objects), testing::StartsWith("recursion limit exceeded at line 1 column "));

  // The limit counts the root: 128 levels read, 129 do not.
  const auto nested_note = [](std::size_t arrays) {
    // The root object is one level, so n arrays make n + 1 levels: 127 arrays give 128 and are
    // read, 128 arrays give 129 and are refused.
    return R"({"start":0,"nodes":[],"note":)" + std::string(arrays, '[') + std::string(arrays, ']') + "}";
  };
  EXPECT_TRUE(parse_dialogue_tree(nested_note(127)).tree.has_value());
  EXPECT_FALSE(parse_dialogue_tree(nested_note(128)).tree.has_value());
}

// Runs each test in a fresh working directory, since the game reads dialogue paths relative to it.
class DialogueLoadTest : public testing::Test {
 protected:
  // mkdtemp replaces the XXXXXX in pattern in place with a unique name and creates that directory.
  // ASSERT_NE stops SetUp before the working directory is changed if that fails.
  void SetUp() override {
    old_cwd_ = std::filesystem::current_path();
    char pattern[] = "/tmp/dialogue-load-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    std::filesystem::current_path(dir_);
    std::filesystem::create_directories("assets/dialogue");
  }
  // The old directory is restored before the removal, so the process never sits in a directory
  // that is being deleted.
  void TearDown() override {
    std::filesystem::current_path(old_cwd_);
    std::filesystem::remove_all(dir_);
  }
  // Binary mode writes the bytes unchanged, including the non-UTF-8 ones. The temporary stream is
  // flushed and closed at the end of the statement, before any load reads the file.
  static void write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }

  // Restored in TearDown so that later tests run from where the suite started.
  std::filesystem::path old_cwd_;
  std::filesystem::path dir_;
};

// A text line by Ivo that leads to an exit node: a tree of two nodes.
const char kTwoLines[] =
    R"({"start":0,"nodes":[{"type":"text","speaker":"Ivo","text":"Hi.","next":1},{"type":"exit"}]})";

// A fallback that serves bytes only for the exact path given and nothing for any other. When calls
// is set, it counts every call, misses included. The lambda holds its own copies of path and
// bytes.
DialogueFallback table_with(std::string path, std::string bytes, int* calls = nullptr) {
  return [path, bytes, calls](std::string_view asked) -> std::optional<std::vector<uint8_t>> {
    if (calls) ++*calls;
    if (asked != path) return std::nullopt;
    return std::vector<uint8_t>(bytes.begin(), bytes.end());
  };
}

// The id "ivo" maps to assets/dialogue/ivo.json under the working directory. A load that succeeds
// leaves the message empty.
TEST_F(DialogueLoadTest, ReadsTheNpcsFileFromTheWorkingDirectory) {
  write("assets/dialogue/ivo.json", kTwoLines);
  const DialogueLoad load = load_npc_dialogue("ivo");
  ASSERT_TRUE(load.tree.has_value()) << load.message;
  EXPECT_EQ(load.message, "");
  EXPECT_EQ(load.tree->nodes.size(), 2u);
}

// One file per kind of failure. Read and encoding faults say "Failed to read", format faults say
// "Failed to parse" with the parser's text and position, and an empty node list has a message of
// its own.
TEST_F(DialogueLoadTest, MessagesOfTheGame) {
  write("assets/dialogue/broken.json", R"({"start":0,"nodes":[{"type":"TEXT"}]})");
  write("assets/dialogue/empty.json", R"({"start":0,"nodes":[]})");
  write("assets/dialogue/latin1.json", "{\"start\":0,\"nodes\":[[\"text\",\"Ol\xE1\",\"x\",1]]}");
  // A directory with a dialogue file's name, so that opening it fails with "Is a directory".
  std::filesystem::create_directories("assets/dialogue/folder.json");
  // The padding alone is 16 MiB plus one byte, so the file is larger than 16 MiB and is refused
  // for its size.
  write("assets/dialogue/huge.json", "[0, [" + std::string((16u << 20) + 1, ' ') + "]]");
  struct Case {
    const char* id;
    std::string message;
  };
  const Case cases[] = {
      {"tavrin", "Failed to read dialogue assets/dialogue/tavrin.json: No such file or directory"},
      {"folder", "Failed to read dialogue assets/dialogue/folder.json: Is a directory"},
      {"latin1", "Failed to read dialogue assets/dialogue/latin1.json: stream did not contain valid UTF-8"},
      {"broken",
       "Failed to parse dialogue assets/dialogue/broken.json: unknown variant `TEXT`, expected one of `text`, "
       "`choice`, `branch`, `exit` at line 1 column 34"},
      {"empty", "Empty dialogue tree in assets/dialogue/empty.json"},
      {"huge", "Failed to read dialogue assets/dialogue/huge.json: File too large"},
      {"../../etc/passwd", "Failed to read dialogue assets/dialogue/../../etc/passwd.json: No such file or directory"},
  };
  // Every case must fail with no tree and exactly the message shown.
  for (const Case& c : cases) {
    const DialogueLoad load = load_npc_dialogue(c.id);
    EXPECT_FALSE(load.tree.has_value()) << c.id;
    EXPECT_EQ(load.message, c.message);
  }
}

TEST_F(DialogueLoadTest, TheTablesCopyServesOnlyWhenTheFileIsMissing) {
  int calls = 0;
  // Missing on disk: the table's copy is read, and read with the same rules.
  DialogueLoad load = load_npc_dialogue("merith", table_with("assets/dialogue/merith.json", kTwoLines, &calls));
  ASSERT_TRUE(load.tree.has_value()) << load.message;
  // The disk file was missing, so the fallback was asked exactly once.
  EXPECT_EQ(calls, 1);
  // The fallback's bytes go through the same checks as a disk file, so an empty tree is refused
  // with the same message and the same path.
  load = load_npc_dialogue("merith", table_with("assets/dialogue/merith.json", R"({"start":0,"nodes":[]})"));
  EXPECT_EQ(load.message, "Empty dialogue tree in assets/dialogue/merith.json");

  // Not in the table either: the disk's reason is printed.
  load = load_npc_dialogue("tavrin", table_with("assets/dialogue/merith.json", kTwoLines));
  EXPECT_EQ(load.message, "Failed to read dialogue assets/dialogue/tavrin.json: No such file or directory");

  // A file on disk wins, even a broken one.
  write("assets/dialogue/merith.json", "{");
  // Reset so that the next checks prove the fallback is not asked at all.
  calls = 0;
  load = load_npc_dialogue("merith", table_with("assets/dialogue/merith.json", kTwoLines, &calls));
  EXPECT_FALSE(load.tree.has_value());
  EXPECT_THAT(load.message, testing::StartsWith("Failed to parse dialogue assets/dialogue/merith.json: "));
  // The broken file on disk is parsed and its error returned; the fallback's good copy is never
  // consulted.
  EXPECT_EQ(calls, 0);

  // So does an unreadable one: the table does not hide a real fault.
  std::filesystem::create_directories("assets/dialogue/yelmi.json");
  load = load_npc_dialogue("yelmi", table_with("assets/dialogue/yelmi.json", kTwoLines, &calls));
  EXPECT_EQ(load.message, "Failed to read dialogue assets/dialogue/yelmi.json: Is a directory");
  EXPECT_EQ(calls, 0);

  // An id that could lead out of the dialogue folder is never looked up anywhere.
  load = load_npc_dialogue("../merith", table_with("assets/dialogue/../merith.json", kTwoLines, &calls));
  EXPECT_FALSE(load.tree.has_value());
  EXPECT_EQ(calls, 0);
}

TEST(DialogueFile, PathAndIds) {
  // The path is the id placed between "assets/dialogue/" and ".json", relative to the working
  // directory.
  EXPECT_EQ(dialogue_path("brannoc"), "assets/dialogue/brannoc.json");
  EXPECT_TRUE(is_valid_dialogue_id("brannoc"));
  // Letters, digits, '_' and '-' are accepted.
  EXPECT_TRUE(is_valid_dialogue_id("npc_2-b"));
  // Empty ids and ids with a slash, dot, space or non-ASCII byte are refused.
  for (const char* bad : {"", "../x", "a/b", "a.b", "a b", "\xC3\xA9"}) EXPECT_FALSE(is_valid_dialogue_id(bad)) << bad;
  // 65 characters is too long.
  EXPECT_FALSE(is_valid_dialogue_id(std::string(65, 'a')));
}

}  // namespace
}  // namespace ulvena
