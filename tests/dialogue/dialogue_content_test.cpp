// The game's dialogue trees and story files: four trees of the shape the game ships (seven or eight nodes, one
// choice of three options as the second or third node, the exit node last, no branches), every node can be
// reached and is heard in play, the speakers are the NPCs' display names, every registered NPC stands in its
// level once, and the story files agree with the NPC registry and with the trees.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "src/base/assets.h"
#include "src/dialogue/dialogue_file.h"
#include "src/dialogue/dialogue_runner.h"
#include "src/game/level.h"
#include "src/game/npc.h"
#include "tessik/tessik.h"

namespace ulvena {
namespace {

const std::string kSource = ULVENA_SOURCE_DIR;

// The NPC registry's ids and display names.
const std::map<std::string, std::string> kRegistry = {
    {"brannoc", "Brannoc"}, {"yelmi", "Yelmi"}, {"merith", "Merith"}, {"ivo", "Ivo"}, {"tavrin", "DJ Tavrin"}};
const std::vector<std::string> kTalkers = {"merith", "ivo", "yelmi", "brannoc"};
// Where each NPC stands; the other three kingdoms have nobody to talk to.
const std::map<std::string, std::string> kHome = {{"merith", "ulvena"},
                                                  {"ivo", "leaf_kingdom"},
                                                  {"tavrin", "sweet_kingdom"},
                                                  {"brannoc", "shiver_kingdom"},
                                                  {"yelmi", "sand_kingdom"}};
const std::set<std::string> kLevels = {"ulvena",         "leaf_kingdom", "twilight_kingdom", "sweet_kingdom",
                                       "shiver_kingdom", "sand_kingdom", "heat_kingdom",     "aqua_kingdom"};
// Wide enough for the dialogue box's one line at 1280 pixels.
const std::size_t kMaxLineCharacters = 100;

DialogueTree content_tree(const std::string& id) {
  const DialogueLoad load = load_dialogue_file(kSource + "/assets/dialogue/" + id + ".json");
  EXPECT_TRUE(load.tree.has_value()) << load.message;
  return load.tree.value_or(DialogueTree{});
}

std::vector<uint64_t> successors(const DialogueNode& node) {
  std::vector<uint64_t> out;
  if (const auto* t = std::get_if<TextNode>(&node)) out.push_back(t->next);
  if (const auto* c = std::get_if<ChoiceNode>(&node)) {
    for (const ChoiceOption& o : c->options) out.push_back(o.next);
    if (c->exit) out.push_back(*c->exit);
  }
  if (const auto* b = std::get_if<BranchNode>(&node)) {
    out.push_back(b->true_next);
    out.push_back(b->false_next);
  }
  return out;
}

// The condition in the words of the wiring file: "visited_level leaf_kingdom".
std::string condition_words(const Condition& condition) {
  return std::visit(
      [](const auto& c) -> std::string {
        using C = std::decay_t<decltype(c)>;
        if constexpr (std::is_same_v<C, HasItem>) {
          return "has_item " + c.item;
        } else if constexpr (std::is_same_v<C, HasCharacter>) {
          return "has_character " + c.character;
        } else if constexpr (std::is_same_v<C, QuestState>) {
          return "quest_state " + c.quest + " " + c.state;
        } else {
          return "visited_level " + c.level;
        }
      },
      condition);
}

TEST(DialogueContent, TheTalkersAreTheRegistrysNpcsWithAFile) {
  std::map<std::string, std::string> registered;
  for (const auto& [id, info] : npc_registry()) registered[id] = info.name;
  EXPECT_EQ(registered, kRegistry);
  // Every file under assets/dialogue is the tree of one registered NPC; tavrin has none on purpose.
  std::set<std::string> files;
  for (const auto& entry : std::filesystem::directory_iterator(kSource + "/assets/dialogue")) {
    EXPECT_EQ(entry.path().extension(), ".json") << entry.path();
    files.insert(entry.path().stem().string());
  }
  EXPECT_EQ(files, std::set<std::string>(kTalkers.begin(), kTalkers.end()));
  // The game finds each tree wherever it runs from: the embedded table carries them all.
  for (const std::string& id : kTalkers) {
    bool embedded = false;
    for (const EmbeddedAsset& a : embedded_assets()) embedded = embedded || a.path == dialogue_path(id);
    EXPECT_TRUE(embedded) << id;
  }
}

// Every registered NPC stands in exactly one of the shipped levels, its own; twilight, heat and aqua hold nobody.
TEST(DialogueContent, EveryNpcIsPlacedOnceInItsLevel) {
  std::map<std::string, std::vector<std::string>> placed;
  for (const std::string& level_id : kLevels) {
    ::testing::internal::CaptureStderr();
    const std::optional<Level> level = load_level(level_id, load_asset);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(level.has_value()) << level_id;
    const std::vector<Npc> npcs = spawn_npcs(level->npcs, npc_registry());
    EXPECT_EQ(npcs.size(), level->npcs.size()) << level_id << " places an NPC the registry does not know";
    for (const Npc& npc : npcs) placed[npc.id].push_back(level_id);
  }
  std::map<std::string, std::vector<std::string>> expected;
  for (const auto& [id, home] : kHome) expected[id] = {home};
  EXPECT_EQ(placed, expected);
}

// The shape of each shipped tree, node by node: T a text line, C the choice, X the exit node.
TEST(DialogueContent, EveryTreeHasTheShippedShape) {
  struct Shape {
    const char* id;
    const char* nodes;
    bool choice_has_exit;  // when it has, "exit" is the last option's "next"
  } shapes[] = {
      {"merith", "TCTTTTTX", true},
      {"ivo", "TTCTTTX", true},
      {"yelmi", "TCTTTTTX", false},
      {"brannoc", "TTCTTTX", true},
  };
  ASSERT_EQ(std::size(shapes), kTalkers.size());
  int with_exit = 0;
  for (const Shape& shape : shapes) {
    SCOPED_TRACE(shape.id);
    const DialogueTree tree = content_tree(shape.id);
    std::string kinds;
    for (const DialogueNode& node : tree.nodes) kinds += "TCBX"[node.index()];
    EXPECT_EQ(kinds, shape.nodes);
    EXPECT_TRUE(kinds.size() == 7 || kinds.size() == 8) << kinds;
    EXPECT_EQ(tree.start, 0u);
    const std::size_t at = kinds.find('C');
    ASSERT_TRUE(at == 1 || at == 2) << kinds;
    EXPECT_EQ(kinds.find('C', at + 1), std::string::npos) << "one choice";
    EXPECT_EQ(kinds.find('B'), std::string::npos) << "no branch nodes";
    EXPECT_EQ(kinds.find('X'), kinds.size() - 1) << "the exit node comes last, and only there";
    const auto& choice = std::get<ChoiceNode>(tree.nodes[at]);
    EXPECT_EQ(choice.options.size(), 3u);
    EXPECT_EQ(choice.exit.has_value(), shape.choice_has_exit);
    if (choice.exit) {
      ++with_exit;
      ASSERT_FALSE(choice.options.empty());
      EXPECT_EQ(*choice.exit, choice.options.back().next) << "the last option is the way out";
    }
    // The three options lead three different ways.
    std::set<uint64_t> targets;
    for (const ChoiceOption& o : choice.options) targets.insert(o.next);
    EXPECT_EQ(targets.size(), 3u);
  }
  EXPECT_EQ(with_exit, 3);
  EXPECT_FALSE(std::filesystem::exists(kSource + "/assets/dialogue/tavrin.json"));
}

TEST(DialogueContent, EveryTreeReadsAndHoldsTogether) {
  for (const std::string& id : kTalkers) {
    SCOPED_TRACE(id);
    const DialogueTree tree = content_tree(id);
    ASSERT_FALSE(tree.nodes.empty());

    // Every index names a node, and every node can be reached from the start.
    std::vector<bool> reached(tree.nodes.size(), false);
    std::vector<uint64_t> todo{tree.start};
    while (!todo.empty()) {
      const uint64_t i = todo.back();
      todo.pop_back();
      ASSERT_LT(i, tree.nodes.size());
      if (reached[i]) continue;
      reached[i] = true;
      for (uint64_t next : successors(tree.nodes[i])) todo.push_back(next);
    }
    for (std::size_t i = 0; i < reached.size(); ++i) EXPECT_TRUE(reached[i]) << "node " << i << " unreachable";

    for (const DialogueNode& node : tree.nodes) {
      if (const auto* t = std::get_if<TextNode>(&node)) {
        EXPECT_EQ(t->speaker, kRegistry.at(id));
        EXPECT_FALSE(t->text.empty());
        EXPECT_LE(tessik::utf8_char_count(t->text), kMaxLineCharacters) << t->text;
      }
      if (const auto* c = std::get_if<ChoiceNode>(&node)) {
        EXPECT_EQ(c->speaker, kRegistry.at(id));
        EXPECT_FALSE(c->prompt.empty());
      }
    }
  }
}

// Plays a conversation through every option of its choices and records which nodes were shown.
void play_all(const DialogueTree& tree, const DialogueFacts& facts, std::vector<uint32_t> picks,
              std::set<uint64_t>& shown) {
  DialogueRunner runner;
  begin_dialogue(runner, tree, facts);
  std::size_t pick = 0;
  for (int confirms = 0; confirms < 100; ++confirms) {
    const DialogueNode* node = current_dialogue_node(runner);
    ASSERT_NE(node, nullptr);
    shown.insert(runner.current);
    if (const auto* choice = std::get_if<ChoiceNode>(node)) {
      if (pick == picks.size()) {
        // Branch out: one play-through for each option.
        for (uint32_t option = 0; option < choice->options.size(); ++option) {
          std::vector<uint32_t> more = picks;
          more.push_back(option);
          play_all(tree, facts, more, shown);
        }
        return;
      }
      for (uint32_t i = 0; i < picks[pick]; ++i) dialogue_input(runner, DialogueInput::CursorDown, facts);
      ++pick;
    }
    if (!is_line_revealed(runner)) dialogue_input(runner, DialogueInput::Confirm, facts);
    if (dialogue_input(runner, DialogueInput::Confirm, facts) == DialogueOutcome::Closed) return;
  }
  FAIL() << "conversation did not end";
}

// Each conversation played through every option: every text line and the choice are shown on some way through.
TEST(DialogueContent, EveryLineIsHeardInPlay) {
  for (const std::string& id : kTalkers) {
    SCOPED_TRACE(id);
    const DialogueTree tree = content_tree(id);
    std::set<uint64_t> shown;
    play_all(tree, DialogueFacts{}, {}, shown);
    for (uint64_t i = 0; i < tree.nodes.size(); ++i) {
      if (std::holds_alternative<ExitNode>(tree.nodes[i])) continue;
      EXPECT_TRUE(shown.contains(i)) << "node " << i;
    }
  }
}

std::vector<std::vector<std::string>> statements(const std::string& path) {
  std::ifstream in(path);
  EXPECT_TRUE(in.good()) << path;
  std::vector<std::vector<std::string>> out;
  std::string line;
  while (std::getline(in, line)) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::vector<std::string> parts;
    for (std::string w; words >> w;) parts.push_back(w);
    if (!parts.empty()) out.push_back(parts);
  }
  return out;
}

TEST(DialogueContent, StoryFilesAgreeWithTheRegistryAndTheTrees) {
  // story.mld: one block per registry NPC with its display name, its moods and a start mood.
  std::map<std::string, std::set<std::string>> moods;
  std::map<std::string, std::string> names;
  std::set<std::string> started;
  std::string npc;
  const std::string story_text = [] {
    std::ifstream in(kSource + "/assets/story/story.mld");
    return std::string(std::istreambuf_iterator<char>(in), {});
  }();
  EXPECT_TRUE(tessik::is_valid_utf8(story_text));
  for (const auto& s : statements(kSource + "/assets/story/story.mld")) {
    if (s[0] == "npc") {
      ASSERT_GE(s.size(), 3u);
      npc = s[1];
      EXPECT_FALSE(names.contains(npc)) << npc;
      const std::size_t open = story_text.find("npc " + npc + " \"");
      ASSERT_NE(open, std::string::npos);
      const std::size_t begin = open + npc.size() + 6;
      names[npc] = story_text.substr(begin, story_text.find('"', begin) - begin);
    } else if (s[0] == "mood") {
      ASSERT_GE(s.size(), 3u) << "a mood has a description";
      ASSERT_FALSE(npc.empty());
      EXPECT_TRUE(moods[npc].insert(s[1]).second);
    } else if (s[0] == "start") {
      ASSERT_EQ(s.size(), 2u);
      EXPECT_TRUE(moods[npc].contains(s[1])) << npc << " starts in an unknown mood";
      EXPECT_TRUE(started.insert(npc).second);
    } else {
      ADD_FAILURE() << "unknown statement " << s[0];
    }
  }
  EXPECT_EQ(names, kRegistry);
  EXPECT_EQ(started.size(), kRegistry.size());

  // wiring: one dialogue rule per NPC, and mood rules that are exactly the conditions of the NPC's tree.
  std::map<std::string, std::string> dialogue;
  std::map<std::string, std::set<std::string>> events;
  for (const auto& s : statements(kSource + "/assets/story/wiring")) {
    ASSERT_GE(s.size(), 3u);
    ASSERT_TRUE(kRegistry.contains(s[0])) << s[0];
    if (s[1] == "dialogue") {
      ASSERT_EQ(s.size(), 3u);
      EXPECT_TRUE(dialogue.emplace(s[0], s[2]).second) << s[0] << " has two dialogue rules";
    } else if (s[1] == "on") {
      ASSERT_GE(s.size(), 6u);
      ASSERT_EQ(s[s.size() - 2], "mood");
      EXPECT_TRUE(moods[s[0]].contains(s.back())) << s[0] << " has no mood " << s.back();
      std::string event = s[2];
      for (std::size_t i = 3; i + 2 < s.size(); ++i) event += " " + s[i];
      EXPECT_TRUE(events[s[0]].insert(event).second);
    } else {
      ADD_FAILURE() << "unknown rule " << s[1];
    }
  }
  EXPECT_EQ(dialogue.size(), kRegistry.size());
  for (const auto& [id, name] : kRegistry) {
    SCOPED_TRACE(id);
    const bool talks = std::find(kTalkers.begin(), kTalkers.end(), id) != kTalkers.end();
    EXPECT_EQ(dialogue[id], talks ? dialogue_path(id) : "none");
    std::set<std::string> tested;
    if (talks) {
      for (const DialogueNode& node : content_tree(id).nodes) {
        if (const auto* b = std::get_if<BranchNode>(&node)) tested.insert(condition_words(b->condition));
      }
    }
    EXPECT_EQ(events[id], tested);
  }
}

}  // namespace
}  // namespace ulvena
