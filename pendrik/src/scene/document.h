// The one glTF import of levels and character models: JSON limits, the typed document, buffers and images.
#pragma once
#include <tiny_gltf.h>

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pendrik {

// The JSON document read with the size and nesting limits; tinygltf gets it without "images" and "buffers",
// which the caller reads itself, so that tinygltf never opens a file or decodes a URI on its own.
struct Document {
  nlohmann::json root;     // the whole document as parsed (without "extensionsRequired")
  nlohmann::json images;   // the "images" array as written, or null
  nlohmann::json buffers;  // the "buffers" array as written, or null
  tinygltf::Model model;   // the typed document (no buffers, no images)
};

// The error is one line: "failed to parse glTF JSON: {}", "failed to re-encode JSON: {}" or
// "failed to parse glTF root: {}".
std::variant<Document, std::string> parse_document(std::span<const uint8_t> json);

// tinygltf's messages come as several lines; the game prints one.
std::string one_line(std::string text);

// Runs a reader and turns an exception that escapes it (memory running out on a hostile file, a library's
// throw) into its one-line error.
template <typename Result, typename Read>
std::variant<Result, std::string> guarded_read(Read&& read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    return std::string("failed to parse glTF root: out of memory");
  } catch (const std::exception& e) {
    return "failed to parse glTF root: " + one_line(e.what());
  }
}

// The bytes of a "data:[<mime>][;base64],<data>" URI and its mime type, or nothing when it is not one or the
// base64 text is broken.
struct DataUri {
  std::string mime;
  std::vector<uint8_t> bytes;
};
std::optional<DataUri> decode_data_uri(std::string_view uri);

}  // namespace pendrik
