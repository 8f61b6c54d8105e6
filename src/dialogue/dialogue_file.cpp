// Reading dialogue files: the JSON text checked field by field into a DialogueTree, every record in its
// object form or its array form, with error texts that name the record and the place in the file.
#include "src/dialogue/dialogue_file.h"

#include "src/base/assets.h"

#include <array>
#include <cerrno>
#include <cstring>
#include <span>
#include <variant>

#include "platform/files/regular_file.h"
#include "src/dialogue/json_reader.h"
#include "tessik/tessik.h"

namespace ulvena {
namespace {

// How each record is named in error texts, in its object form and in its array form.
struct RecordNames {
  std::string_view object_form;
  std::string_view array_form;
};
constexpr RecordNames kTreeNames{"struct DialogueTree", "struct DialogueTree with 2 elements"};
constexpr RecordNames kTextNames{"struct variant DialogueNode::Text",
                                 "struct variant DialogueNode::Text with 3 elements"};
constexpr RecordNames kChoiceNames{"struct variant DialogueNode::Choice",
                                   "struct variant DialogueNode::Choice with 4 elements"};
constexpr RecordNames kBranchNames{"struct variant DialogueNode::Branch",
                                   "struct variant DialogueNode::Branch with 3 elements"};
constexpr RecordNames kOptionNames{"struct ChoiceOption", "struct ChoiceOption with 2 elements"};
constexpr RecordNames kHasItemNames{"struct variant Condition::HasItem",
                                    "struct variant Condition::HasItem with 1 element"};
constexpr RecordNames kHasCharacterNames{"struct variant Condition::HasCharacter",
                                         "struct variant Condition::HasCharacter with 1 element"};
constexpr RecordNames kQuestStateNames{"struct variant Condition::QuestState",
                                       "struct variant Condition::QuestState with 2 elements"};
constexpr RecordNames kVisitedLevelNames{"struct variant Condition::VisitedLevel",
                                         "struct variant Condition::VisitedLevel with 1 element"};
constexpr std::string_view kNodeEnum = "internally tagged enum DialogueNode";
constexpr std::string_view kConditionEnum = "internally tagged enum Condition";
constexpr std::string_view kExitVariant = "unit variant DialogueNode::Exit";
constexpr std::string_view kVariantIdentifier = "variant identifier";
constexpr std::string_view kConditionIndex = "variant index 0 <= i < 4";
constexpr std::string_view kTagKey = "type";

constexpr std::array<std::string_view, 4> kNodeTypes{"text", "choice", "branch", "exit"};
constexpr std::array<std::string_view, 4> kConditionTypes{"has_item", "has_character", "quest_state", "visited_level"};

std::string one_of(std::span<const std::string_view> names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += ", ";
    out.append("`").append(names[i]).append("`");
  }
  return out;
}

// The reader keeps the first error; every read function returns false once there is one.
struct Reader {
  std::string_view text;
  std::string error;

  bool fail(const std::string& reason, std::size_t at) {
    if (error.empty()) error = reason + json_position_text(text, at);
    return false;
  }
  bool invalid_type(const JsonValue& v, std::string_view expected) {
    return fail("invalid type: " + describe_json_value(v) + ", expected " + std::string(expected), v.end);
  }
};

bool read_string(Reader& r, const JsonValue& v, std::string& out) {
  if (v.kind != JsonKind::String) return r.invalid_type(v, "a string");
  out = v.text;
  return true;
}

bool read_index(Reader& r, const JsonValue& v, uint64_t& out, std::string_view expected = "a node index") {
  if (v.kind == JsonKind::Unsigned) {
    out = v.unsigned_value;
    return true;
  }
  if (v.kind == JsonKind::Integer) {
    return r.fail("invalid value: " + describe_json_value(v) + ", expected " + std::string(expected), v.end);
  }
  return r.invalid_type(v, expected);
}

bool read_optional_index(Reader& r, const JsonValue& v, std::optional<uint64_t>& out) {
  if (v.kind == JsonKind::Null) {
    out.reset();
    return true;
  }
  uint64_t index = 0;
  if (!read_index(r, v, index, "a node index or null")) return false;
  out = index;
  return true;
}

// One record's fields, read in either form. Object form: every listed key once (optional ones may be
// missing), other keys ignored. Array form: the values in the listed order, from `first` on, exactly as
// many as there are fields. `read_field(i, value)` reads field i.
template <std::size_t N, typename ReadField>
bool read_record(Reader& r, const JsonValue& v, const std::array<std::string_view, N>& keys,
                 const std::array<bool, N>& optional, const RecordNames& names, std::size_t first,
                 ReadField&& read_field) {
  if (v.kind == JsonKind::Array) {
    const std::size_t count = v.items.size() - first;
    if (count != N) {
      return r.fail("invalid length " + std::to_string(count) + ", expected " + std::string(names.array_form), v.end);
    }
    for (std::size_t i = 0; i < N; ++i) {
      if (!read_field(i, v.items[first + i])) return false;
    }
    return true;
  }
  std::array<bool, N> seen{};
  for (const JsonMember& m : v.members) {
    for (std::size_t i = 0; i < N; ++i) {
      if (m.key != keys[i]) continue;
      if (seen[i]) {
        return r.fail("duplicate field `" + m.key + "` in " + std::string(names.object_form), m.key_end);
      }
      seen[i] = true;
      if (!read_field(i, m.value)) return false;
      break;
    }
  }
  for (std::size_t i = 0; i < N; ++i) {
    if (!seen[i] && !optional[i]) {
      return r.fail("missing field `" + std::string(keys[i]) + "` in " + std::string(names.object_form), v.end);
    }
  }
  return true;
}

// The "type" of an internally tagged record: the key "type" of an object (exactly once), or the first
// value of an array. Null when the record has none (the error is then set).
const JsonValue* find_tag(Reader& r, const JsonValue& v, std::string_view enum_name) {
  if (v.kind == JsonKind::Array) {
    if (v.items.empty()) {
      r.fail("missing field `type` in " + std::string(enum_name), v.end);
      return nullptr;
    }
    return &v.items.front();
  }
  const JsonValue* tag = nullptr;
  for (const JsonMember& m : v.members) {
    if (m.key != kTagKey) continue;
    if (tag) {
      r.fail("duplicate field `type` in " + std::string(enum_name), m.key_end);
      return nullptr;
    }
    tag = &m.value;
  }
  if (!tag) r.fail("missing field `type` in " + std::string(enum_name), v.end);
  return tag;
}

// A variant name; numbers are accepted as the variant's index only where `allow_index` says so.
bool read_variant(Reader& r, const JsonValue& tag, std::span<const std::string_view> names, bool allow_index,
                  std::size_t& out) {
  if (tag.kind == JsonKind::String) {
    for (std::size_t i = 0; i < names.size(); ++i) {
      if (tag.text == names[i]) {
        out = i;
        return true;
      }
    }
    return r.fail("unknown variant `" + escape_for_message(tag.text) + "`, expected one of " + one_of(names), tag.end);
  }
  if (allow_index && (tag.kind == JsonKind::Unsigned || tag.kind == JsonKind::Integer)) {
    if (tag.kind == JsonKind::Unsigned && tag.unsigned_value < names.size()) {
      out = static_cast<std::size_t>(tag.unsigned_value);
      return true;
    }
    return r.fail("invalid value: " + describe_json_value(tag) + ", expected " + std::string(kConditionIndex), tag.end);
  }
  return r.invalid_type(tag, kVariantIdentifier);
}

bool read_condition(Reader& r, const JsonValue& v, Condition& out) {
  if (v.kind != JsonKind::Object && v.kind != JsonKind::Array) return r.invalid_type(v, kConditionEnum);
  const JsonValue* tag = find_tag(r, v, kConditionEnum);
  std::size_t variant = 0;
  if (!tag || !read_variant(r, *tag, kConditionTypes, true, variant)) return false;
  const std::size_t first = v.kind == JsonKind::Array ? 1 : 0;
  switch (variant) {
    case 0: {
      HasItem c;
      if (!read_record<1>(r, v, {"item"}, {false}, kHasItemNames, first,
                          [&](std::size_t, const JsonValue& f) { return read_string(r, f, c.item); }))
        return false;
      out = std::move(c);
      return true;
    }
    case 1: {
      HasCharacter c;
      if (!read_record<1>(r, v, {"character"}, {false}, kHasCharacterNames, first,
                          [&](std::size_t, const JsonValue& f) { return read_string(r, f, c.character); }))
        return false;
      out = std::move(c);
      return true;
    }
    case 2: {
      QuestState c;
      if (!read_record<2>(
              r, v, {"quest", "state"}, {false, false}, kQuestStateNames, first,
              [&](std::size_t i, const JsonValue& f) { return read_string(r, f, i == 0 ? c.quest : c.state); }))
        return false;
      out = std::move(c);
      return true;
    }
    default: {
      VisitedLevel c;
      if (!read_record<1>(r, v, {"level"}, {false}, kVisitedLevelNames, first,
                          [&](std::size_t, const JsonValue& f) { return read_string(r, f, c.level); }))
        return false;
      out = std::move(c);
      return true;
    }
  }
}

bool read_option(Reader& r, const JsonValue& v, ChoiceOption& out) {
  if (v.kind != JsonKind::Object && v.kind != JsonKind::Array) return r.invalid_type(v, kOptionNames.object_form);
  return read_record<2>(r, v, {"label", "next"}, {false, false}, kOptionNames, 0,
                        [&](std::size_t i, const JsonValue& f) {
                          return i == 0 ? read_string(r, f, out.label) : read_index(r, f, out.next);
                        });
}

bool read_options(Reader& r, const JsonValue& v, std::vector<ChoiceOption>& out) {
  if (v.kind != JsonKind::Array) return r.invalid_type(v, "an array of options");
  out.clear();
  out.reserve(v.items.size());
  for (const JsonValue& item : v.items) {
    ChoiceOption option;
    if (!read_option(r, item, option)) return false;
    out.push_back(std::move(option));
  }
  return true;
}

bool read_node(Reader& r, const JsonValue& v, DialogueNode& out) {
  if (v.kind != JsonKind::Object && v.kind != JsonKind::Array) return r.invalid_type(v, kNodeEnum);
  const JsonValue* tag = find_tag(r, v, kNodeEnum);
  std::size_t variant = 0;
  if (!tag || !read_variant(r, *tag, kNodeTypes, false, variant)) return false;
  const std::size_t first = v.kind == JsonKind::Array ? 1 : 0;
  switch (variant) {
    case 0: {
      TextNode n;
      if (!read_record<3>(r, v, {"speaker", "text", "next"}, {false, false, false}, kTextNames, first,
                          [&](std::size_t i, const JsonValue& f) {
                            if (i == 2) return read_index(r, f, n.next);
                            return read_string(r, f, i == 0 ? n.speaker : n.text);
                          }))
        return false;
      out = std::move(n);
      return true;
    }
    case 1: {
      ChoiceNode n;
      if (!read_record<4>(r, v, {"speaker", "prompt", "options", "exit"}, {false, false, false, true}, kChoiceNames,
                          first, [&](std::size_t i, const JsonValue& f) {
                            switch (i) {
                              case 0: return read_string(r, f, n.speaker);
                              case 1: return read_string(r, f, n.prompt);
                              case 2: return read_options(r, f, n.options);
                              default: return read_optional_index(r, f, n.exit);
                            }
                          }))
        return false;
      out = std::move(n);
      return true;
    }
    case 2: {
      BranchNode n;
      if (!read_record<3>(r, v, {"condition", "true_next", "false_next"}, {false, false, false}, kBranchNames, first,
                          [&](std::size_t i, const JsonValue& f) {
                            if (i == 0) return read_condition(r, f, n.condition);
                            return read_index(r, f, i == 1 ? n.true_next : n.false_next);
                          }))
        return false;
      out = std::move(n);
      return true;
    }
    default:
      // The exit node has no fields: its object form ignores every other key, its array form is the
      // type name alone.
      if (v.kind == JsonKind::Array && v.items.size() != 1) {
        return r.fail(
            "invalid length " + std::to_string(v.items.size() - 1) + ", expected " + std::string(kExitVariant), v.end);
      }
      out = ExitNode{};
      return true;
  }
}

bool read_nodes(Reader& r, const JsonValue& v, std::vector<DialogueNode>& out) {
  if (v.kind != JsonKind::Array) return r.invalid_type(v, "an array of nodes");
  out.clear();
  out.reserve(v.items.size());
  for (const JsonValue& item : v.items) {
    DialogueNode node;
    if (!read_node(r, item, node)) return false;
    out.push_back(std::move(node));
  }
  return true;
}

bool read_tree(Reader& r, const JsonValue& v, DialogueTree& out) {
  if (v.kind != JsonKind::Object && v.kind != JsonKind::Array) return r.invalid_type(v, kTreeNames.object_form);
  return read_record<2>(r, v, {"start", "nodes"}, {false, false}, kTreeNames, 0,
                        [&](std::size_t i, const JsonValue& f) {
                          return i == 0 ? read_index(r, f, out.start) : read_nodes(r, f, out.nodes);
                        });
}

// Far beyond any conversation (the game's are two or three kilobytes); a larger file is refused unread. The read
// values take some sixty times the bytes of a file of short ones, and the conversation starts on the main
// thread, so this bound is what keeps a hostile file to a fraction of a second and some 64 MB.
constexpr std::size_t kMaxDialogueFileSize = 1u << 20;

// The whole file, or the system's reason why not, through the guarded reader: a FIFO, socket or device under
// the name fails at once instead of blocking the game. `missing` tells a file that does not exist apart from one
// that could not be read.
struct FileRead {
  std::optional<std::string> bytes;
  std::string reason;
  bool missing = false;
};

FileRead read_whole_file(const std::string& path) {
  FileRead result;
  auto read = platform::read_regular_file(path, kMaxDialogueFileSize);
  if (const auto* failure = std::get_if<platform::FileReadFailure>(&read)) {
    // The system's own text where there is one ("Is a directory", "File too large"), else the reader's phrase.
    result.reason = failure->error != 0 ? std::strerror(failure->error) : failure->reason;
    result.missing = failure->error == ENOENT || failure->error == ENOTDIR;
    return result;
  }
  const std::vector<uint8_t>& bytes = std::get<std::vector<uint8_t>>(read);
  result.bytes = std::string(bytes.begin(), bytes.end());
  return result;
}

}  // namespace

std::string dialogue_path(std::string_view npc_id) { return "assets/dialogue/" + std::string(npc_id) + ".json"; }

bool is_valid_dialogue_id(std::string_view npc_id) { return is_valid_asset_id(npc_id); }

DialogueParse parse_dialogue_tree(std::string_view text) {
  DialogueParse result;
  JsonDocument doc = read_json_document(text);
  if (!doc.root) {
    result.error = std::move(doc.error);
    return result;
  }
  Reader r{text, {}};
  DialogueTree tree;
  if (!read_tree(r, *doc.root, tree)) {
    result.error = std::move(r.error);
    return result;
  }
  result.tree = std::move(tree);
  return result;
}

DialogueLoad load_dialogue_file(const std::string& path, const DialogueFallback& fallback) {
  DialogueLoad load;
  FileRead file = read_whole_file(path);
  if (!file.bytes && file.missing && fallback) {
    if (auto copy = fallback(path)) file.bytes = std::string(copy->begin(), copy->end());
  }
  if (!file.bytes) {
    load.message = "Failed to read dialogue " + path + ": " + file.reason;
    return load;
  }
  if (!tessik::is_valid_utf8(*file.bytes)) {
    load.message = "Failed to read dialogue " + path + ": stream did not contain valid UTF-8";
    return load;
  }
  DialogueParse parse = parse_dialogue_tree(*file.bytes);
  if (!parse.tree) {
    load.message = "Failed to parse dialogue " + path + ": " + parse.error;
    return load;
  }
  if (parse.tree->nodes.empty()) {
    load.message = "Empty dialogue tree in " + path;
    return load;
  }
  load.tree = std::move(parse.tree);
  return load;
}

DialogueLoad load_npc_dialogue(std::string_view npc_id, const DialogueFallback& fallback) {
  const std::string path = dialogue_path(npc_id);
  if (!is_valid_dialogue_id(npc_id)) {
    DialogueLoad load;
    load.message = "Failed to read dialogue " + escape_for_message(path) + ": " + std::strerror(ENOENT);
    return load;
  }
  return load_dialogue_file(path, fallback);
}

}  // namespace ulvena
