// The game's dialogue trees and story files: they read, every node can be reached, every choice has a way out, the
// speakers are the NPCs' display names, branches test what changes in play, every NPC who talks stands in its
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
    {"brannoc", "Brannoc"},  {"yelmi", "Yelmi"}, {"merith", "Merith"}, {"ivo", "Ivo"},
    {"tavrin", "DJ Tavrin"}, {"sefa", "Sefa"},   {"vesk", "Vesk"},     {"pell", "Pell"}};
const std::vector<std::string> kTalkers = {"merith", "ivo", "yelmi", "brannoc", "sefa", "vesk", "pell"};
// The levels on the one road from the hub to where each NPC stands, ending with its own: a visited_level branch
// on one of them is settled before the player can say a word, and its other side is never heard.
const std::map<std::string, std::vector<std::string>> kRoadHome = {
    {"merith", {"ulvena"}},
    {"ivo", {"ulvena", "leaf_kingdom"}},
    {"sefa", {"ulvena", "leaf_kingdom", "twilight_kingdom"}},
    {"tavrin", {"ulvena", "sweet_kingdom"}},
    {"brannoc", {"ulvena", "shiver_kingdom"}},
    {"yelmi", {"ulvena", "sand_kingdom"}},
    {"vesk", {"ulvena", "sand_kingdom", "heat_kingdom"}},
    {"pell", {"ulvena", "sand_kingdom", "aqua_kingdom"}}};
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

// Every registered NPC stands in exactly one of the shipped levels, at the end of its road from the hub, and
// every level has somebody to walk up to.
TEST(DialogueContent, EveryNpcIsPlacedOnceInItsLevel) {
  std::map<std::string, std::vector<std::string>> placed;
  for (const std::string& level_id : kLevels) {
    ::testing::internal::CaptureStderr();
    const std::optional<Level> level = load_level(level_id, load_asset);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    ASSERT_TRUE(level.has_value()) << level_id;
    const std::vector<Npc> npcs = spawn_npcs(level->npcs, npc_registry());
    EXPECT_EQ(npcs.size(), level->npcs.size()) << level_id << " places an NPC the registry does not know";
    EXPECT_FALSE(npcs.empty()) << level_id << " has nobody to talk to";
    for (const Npc& npc : npcs) placed[npc.id].push_back(level_id);
  }
  for (const auto& [id, name] : kRegistry) {
    EXPECT_EQ(placed[id], std::vector<std::string>{kRoadHome.at(id).back()}) << id;
  }
}

TEST(DialogueContent, EveryTreeReadsAndHoldsTogether) {
  std::set<std::size_t> node_kinds;
  std::set<std::size_t> condition_kinds;
  // Items and quests have no state in the game: one branch on each keeps the kinds in use, no more.
  int item_branches = 0, quest_branches = 0;
  for (const std::string& id : kTalkers) {
    SCOPED_TRACE(id);
    const DialogueTree tree = content_tree(id);
    ASSERT_FALSE(tree.nodes.empty());
    EXPECT_EQ(tree.start, 0u);
    EXPECT_TRUE(std::holds_alternative<ExitNode>(tree.nodes.back())) << "the exit node comes last";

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

    int choice_count = 0;
    for (const DialogueNode& node : tree.nodes) {
      node_kinds.insert(node.index());
      if (const auto* t = std::get_if<TextNode>(&node)) {
        EXPECT_EQ(t->speaker, kRegistry.at(id));
        EXPECT_FALSE(t->text.empty());
        EXPECT_LE(tessik::utf8_char_count(t->text), kMaxLineCharacters) << t->text;
      }
      if (const auto* c = std::get_if<ChoiceNode>(&node)) {
        ++choice_count;
        EXPECT_EQ(c->speaker, kRegistry.at(id));
        EXPECT_EQ(c->options.size(), 3u);
        ASSERT_TRUE(c->exit.has_value()) << "every choice has a way out";
        EXPECT_EQ(*c->exit, c->options.back().next) << "the last option is the way out";
      }
      if (const auto* b = std::get_if<BranchNode>(&node)) {
        condition_kinds.insert(b->condition.index());
        EXPECT_NE(b->true_next, b->false_next);
        if (const auto* level = std::get_if<VisitedLevel>(&b->condition)) {
          EXPECT_TRUE(kLevels.contains(level->level)) << level->level;
          const std::vector<std::string>& road = kRoadHome.at(id);
          EXPECT_EQ(std::find(road.begin(), road.end(), level->level), road.end())
              << level->level << " is always visited before talking to " << id;
        }
        if (std::holds_alternative<HasItem>(b->condition) || std::holds_alternative<QuestState>(b->condition)) {
          item_branches += std::holds_alternative<HasItem>(b->condition);
          quest_branches += std::holds_alternative<QuestState>(b->condition);
          // The side the player always hears is a line of the NPC's own, not the end of the talk.
          ASSERT_LT(b->false_next, tree.nodes.size());
          EXPECT_TRUE(std::holds_alternative<TextNode>(tree.nodes[b->false_next]));
        }
        if (const auto* who = std::get_if<HasCharacter>(&b->condition)) {
          bool known = false;
          for (std::size_t slot = 0; slot < 4; ++slot) known = known || character_name(slot) == who->character;
          EXPECT_TRUE(known) << who->character;
        }
      }
    }
    EXPECT_EQ(choice_count, 1);
  }
  EXPECT_EQ(node_kinds.size(), std::variant_size_v<DialogueNode>) << "every node kind is used";
  EXPECT_EQ(condition_kinds.size(), std::variant_size_v<Condition>) << "every condition kind is used";
  EXPECT_EQ(item_branches, 1);
  EXPECT_EQ(quest_branches, 1);
  EXPECT_FALSE(std::filesystem::exists(kSource + "/assets/dialogue/tavrin.json"));
}

// Plays every conversation through every choice under every character and with and without visited levels,
// and records which nodes were shown.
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

TEST(DialogueContent, EveryLineIsSeenInPlayExceptThoseWaitingForItemsAndQuests) {
  for (const std::string& id : kTalkers) {
    SCOPED_TRACE(id);
    const DialogueTree tree = content_tree(id);
    std::set<uint64_t> shown;
    for (std::size_t slot = 0; slot < 4; ++slot) {
      for (const VisitedLevels& visited : {VisitedLevels{}, VisitedLevels(kLevels.begin(), kLevels.end())}) {
        play_all(tree, DialogueFacts{slot, &visited}, {}, shown);
      }
    }
    // Items and quests have no state yet, so the lines for holding an item or finishing a quest wait.
    std::set<uint64_t> waiting;
    for (const DialogueNode& node : tree.nodes) {
      if (const auto* b = std::get_if<BranchNode>(&node)) {
        if (std::holds_alternative<HasItem>(b->condition) || std::holds_alternative<QuestState>(b->condition)) {
          waiting.insert(b->true_next);
        }
      }
    }
    for (uint64_t i = 0; i < tree.nodes.size(); ++i) {
      const DialogueNode& node = tree.nodes[i];
      if (std::holds_alternative<BranchNode>(node) || std::holds_alternative<ExitNode>(node)) continue;
      EXPECT_EQ(shown.contains(i), !waiting.contains(i)) << "node " << i;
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
