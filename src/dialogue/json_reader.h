// A JSON document read into values that remember where they end, for error texts with line and column.
#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace ulvena {

enum class JsonKind : uint8_t { Null, Boolean, Integer, Unsigned, Float, String, Array, Object };

struct JsonMember;

struct JsonValue {
  JsonKind kind = JsonKind::Null;
  bool boolean = false;
  int64_t integer = 0;              // Integer: a negative whole number (or -0)
  uint64_t unsigned_value = 0;      // Unsigned: a non-negative whole number
  double number = 0.0;              // Float
  std::string text;                 // String: its contents; Float: the number as written
  std::vector<JsonValue> items;     // Array
  std::vector<JsonMember> members;  // Object, in file order, duplicates kept
  std::size_t end = 0;              // byte offset just past the value's last character
};

struct JsonMember {
  std::string key;
  std::size_t key_end = 0;  // byte offset just past the key's closing quote
  JsonValue value;
};

// Deeper nesting than this is refused, so hostile files cannot exhaust the stack of anything that walks
// the values recursively.
inline constexpr std::size_t kJsonMaxDepth = 128;

struct JsonDocument {
  std::optional<JsonValue> root;  // absent on failure
  std::string error;              // on failure: the reason followed by " at line L column C"
};

// Reads exactly one JSON value (white space around it allowed, nothing else after it).
JsonDocument read_json_document(std::string_view text, std::size_t max_depth = kJsonMaxDepth);

// " at line L column C" for the character just before byte offset `end` (columns count characters from 1;
// column 0 stands before the first character of a line).
std::string json_position_text(std::string_view text, std::size_t end);

// `text` with quotes, backslashes and control characters escaped, so that an error text stays on one line.
std::string escape_for_message(std::string_view text);

// How a value is named in error texts: `integer `5``, `string "abc"`, `floating point `1.0``, `null`...
std::string describe_json_value(const JsonValue& value);

}  // namespace ulvena
