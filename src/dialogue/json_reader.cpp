// A JSON document read with the JSON library's event (SAX) parser into values that remember their end
// positions; a byte counter on the input gives every event its place in the text.
#include "src/dialogue/json_reader.h"

#include <iterator>
#include <nlohmann/json.hpp>

#include "tessik/tessik.h"

namespace ulvena {
namespace {

// Walks the text for the parser and counts every byte the parser has taken so far.
struct CountingIterator {
  using iterator_category = std::input_iterator_tag;
  using value_type = char;
  using difference_type = std::ptrdiff_t;
  using pointer = const char*;
  using reference = const char&;

  // Only this pointer decides equality, so the end iterator's counter is never touched.
  const char* at = nullptr;
  // Points at the counter local to read_json_document; every copy the parser makes increments the
  // same count.
  std::size_t* consumed = nullptr;

  reference operator*() const { return *at; }
  CountingIterator& operator++() {
    ++at;
    // One increment per byte stepped over, so after any event the count is the offset just past
    // what the parser has read.
    ++*consumed;
    return *this;
  }
  CountingIterator operator++(int) {
    CountingIterator old = *this;
    ++*this;
    return old;
  }
  bool operator==(const CountingIterator& other) const { return at == other.at; }
  bool operator!=(const CountingIterator& other) const { return at != other.at; }
};

// The library's message without its "[json.exception...] parse error at line L, column C: " prefix,
// since we add our own position.
std::string library_reason(const std::string& what) {
  std::string reason = what;
  if (!reason.empty() && reason[0] == '[') {
    const auto close = reason.find("] ");
    if (close != std::string::npos) reason = reason.substr(close + 2);
  }
  // rfind at position 0 is a prefix test; text without the prefix passes unchanged.
  if (reason.rfind("parse error", 0) == 0) {
    const auto colon = reason.find(": ");
    if (colon != std::string::npos) reason = reason.substr(colon + 2);
  }
  return reason;
}

class Builder {
 public:
  using json = nlohmann::json;

  // consumed changes under the builder as the parser walks; max_depth bounds how many arrays and
  // objects may be open at once.
  Builder(std::string_view text, const std::size_t& consumed, std::size_t max_depth)
      : text_(text), consumed_(consumed), max_depth_(max_depth) {}

  bool null() { return scalar(JsonValue{}); }
  bool boolean(bool value) {
    JsonValue v;
    v.kind = JsonKind::Boolean;
    v.boolean = value;
    return scalar(std::move(v));
  }
  // Non-negative values become Unsigned whichever callback the parser uses, so only negative whole
  // numbers are ever Integer.
  bool number_integer(json::number_integer_t value) {
    JsonValue v;
    if (value >= 0) {
      v.kind = JsonKind::Unsigned;
      v.unsigned_value = static_cast<uint64_t>(value);
    } else {
      v.kind = JsonKind::Integer;
      v.integer = value;
    }
    return number(std::move(v));
  }
  bool number_unsigned(json::number_unsigned_t value) {
    JsonValue v;
    v.kind = JsonKind::Unsigned;
    v.unsigned_value = value;
    return number(std::move(v));
  }
  bool number_float(json::number_float_t value, const std::string& written) {
    JsonValue v;
    v.kind = JsonKind::Float;
    v.number = value;
    // The text as written is kept so error messages can show the number exactly as it appears in
    // the file.
    v.text = written;
    return number(std::move(v));
  }
  bool string(std::string& value) {
    JsonValue v;
    v.kind = JsonKind::String;
    v.text = std::move(value);
    return scalar(std::move(v));
  }
  bool binary(json::binary_t&) { return fail("unexpected binary value", consumed_); }
  bool start_object(std::size_t) { return open(JsonKind::Object); }
  bool key(std::string& name) {
    // Keys arrive only inside an open object; each key waits in the frame until its value is
    // attached.
    Frame& top = stack_.back();
    top.key = std::move(name);
    // The parser has just consumed the closing quote, so this is the offset just past it.
    top.key_end = consumed_;
    return true;
  }
  bool end_object() { return close(); }
  bool start_array(std::size_t) { return open(JsonKind::Array); }
  bool end_array() { return close(); }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception& ex) {
    // A finished root with no container open means something followed the single value.
    if (root_ && stack_.empty()) return fail("trailing characters", consumed_);
    // A number too large for a double is reported after the parser looked one byte past it.
    return fail(library_reason(ex.what()), ex.id == 406 ? number_end() : consumed_);
  }

  std::optional<JsonValue> take_root() { return std::move(root_); }
  const std::string& error() const { return error_; }
  bool failed() const { return !error_.empty(); }

 private:
  struct Frame {
    JsonValue value;
    std::string key;
    std::size_t key_end = 0;
  };

  bool fail(std::string reason, std::size_t at) {
    // Only the first failure is kept; later calls leave its text unchanged but still return false.
    if (error_.empty()) error_ = reason + json_position_text(text_, at);
    return false;
  }

  // The parser has read one byte past a number before it reports it; that byte is not the number's.
  std::size_t number_end() const {
    std::size_t end = consumed_;
    // Example: in "[12]" with a count of 4 the last byte ']' is not a digit, so the end becomes 3,
    // just past the 2; a number at the very end of the text ends on a digit and nothing is
    // dropped.
    if (end > 0 && (text_[end - 1] < '0' || text_[end - 1] > '9')) --end;
    return end;
  }
  bool number(JsonValue v) {
    v.end = number_end();
    return attach(std::move(v));
  }
  bool scalar(JsonValue v) {
    v.end = consumed_;
    return attach(std::move(v));
  }
  bool open(JsonKind kind) {
    // With the default of 128, the 129th nested bracket fails before its frame is pushed.
    if (stack_.size() >= max_depth_) return fail("recursion limit exceeded", consumed_);
    Frame frame;
    frame.value.kind = kind;
    stack_.push_back(std::move(frame));
    return true;
  }
  bool close() {
    // The parser closes only what it opened, so a top frame exists; the count now lies just past
    // the closing bracket.
    JsonValue v = std::move(stack_.back().value);
    stack_.pop_back();
    v.end = consumed_;
    return attach(std::move(v));
  }
  bool attach(JsonValue v) {
    // An empty stack means this value is the whole document.
    if (stack_.empty()) {
      root_ = std::move(v);
      return true;
    }
    Frame& top = stack_.back();
    if (top.value.kind == JsonKind::Array) {
      top.value.items.push_back(std::move(v));
    } else {
      // Members are appended in file order, duplicates included; the key is cleared for the next
      // member.
      top.value.members.push_back(JsonMember{std::move(top.key), top.key_end, std::move(v)});
      top.key.clear();
    }
    return true;
  }

  std::string_view text_;
  // This refers to a local of read_json_document, so the builder must not outlive that call.
  const std::size_t& consumed_;
  std::size_t max_depth_;
  std::vector<Frame> stack_;
  std::optional<JsonValue> root_;
  std::string error_;
};

}  // namespace

JsonDocument read_json_document(std::string_view text, std::size_t max_depth) {
  std::size_t consumed = 0;
  Builder builder(text, consumed, max_depth);
  CountingIterator first{text.data(), &consumed};
  CountingIterator last{text.data() + text.size(), &consumed};
  JsonDocument doc;
  bool ok = false;
  try {
    // This returns false when any callback returns false or the parser meets an error.
    ok = nlohmann::json::sax_parse(first, last, &builder);
  } catch (const std::exception& e) {
    // The event parser reports through parse_error; anything thrown past it (allocation) still must not
    // leave this reader.
    doc.error = std::string(e.what()) + json_position_text(text, consumed);
    return doc;
  }
  if (!ok || builder.failed()) {
    // If the parser stopped without a builder message, a generic text is placed at the current
    // count.
    doc.error = builder.failed() ? builder.error() : "invalid JSON" + json_position_text(text, consumed);
    return doc;
  }
  doc.root = builder.take_root();
  // A parse that succeeds without producing a root is still a failure.
  if (!doc.root) doc.error = "EOF while parsing a value" + json_position_text(text, consumed);
  return doc;
}

std::string json_position_text(std::string_view text, std::size_t end) {
  // Offsets past the text are clamped to its end.
  if (end > text.size()) end = text.size();
  if (end == 0) return " at line 1 column 0";
  // The byte just before end is not scanned for newlines, so a position just past '\n' stays on
  // the line that newline ends, with the newline counted as a column.
  const std::size_t last = end - 1;
  std::size_t line = 1;
  std::size_t line_start = 0;
  for (std::size_t i = 0; i < last; ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  const std::size_t column = tessik::utf8_char_count(text.substr(line_start, end - line_start));
  return " at line " + std::to_string(line) + " column " + std::to_string(column);
}

std::string escape_for_message(std::string_view text) {
  static const char kHex[] = "0123456789abcdef";
  std::string out;
  for (char c : text) {
    const auto b = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (b < 0x20 || b == 0x7f) {
      out += "\\u00";
      out += kHex[b >> 4];
      out += kHex[b & 15];
    } else {
      out += c;
    }
  }
  return out;
}

std::string describe_json_value(const JsonValue& value) {
  switch (value.kind) {
    case JsonKind::Null: return "null";
    case JsonKind::Boolean: return value.boolean ? "boolean `true`" : "boolean `false`";
    case JsonKind::Integer: return "integer `" + std::to_string(value.integer) + "`";
    // Zero and positive numbers print from unsigned_value, so 0 reads `0`.
    case JsonKind::Unsigned: return "integer `" + std::to_string(value.unsigned_value) + "`";
    // The written form is shown, so `1.50` stays as it was in the file instead of being
    // reformatted.
    case JsonKind::Float: return "floating point `" + value.text + "`";
    case JsonKind::String: return "string \"" + escape_for_message(value.text) + "\"";
    case JsonKind::Array: return "array";
    case JsonKind::Object: return "object";
  }
  // This is reached only for a kind value outside the enum.
  return "value";
}

}  // namespace ulvena
