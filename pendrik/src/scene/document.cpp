// parse_document: the glTF JSON under the nesting limit, split into the typed document, buffers and images.
#include "pendrik/src/scene/document.h"

#include "pendrik/src/scene/reader.h"
#include "pendrik/src/scene/scene.h"

namespace pendrik {

using json = nlohmann::json;

namespace {

// tinygltf must never read a file or a data URI on its own: deny every file access.
tinygltf::FsCallbacks no_files() {
  tinygltf::FsCallbacks fs{};
  fs.FileExists = [](const std::string&, void*) { return false; };
  fs.ExpandFilePath = [](const std::string& path, void*) { return path; };
  fs.ReadWholeFile = [](std::vector<unsigned char>*, std::string* err, const std::string&, void*) {
    if (err) *err += "file access is disabled";
    return false;
  };
  fs.WriteWholeFile = [](std::string* err, const std::string&, const std::vector<unsigned char>&, void*) {
    if (err) *err += "file access is disabled";
    return false;
  };
  return fs;
}

int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

}  // namespace

std::string one_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

std::optional<DataUri> decode_data_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "data:";
  if (uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  const size_t comma = uri.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  std::string_view header = uri.substr(kScheme.size(), comma - kScheme.size());
  constexpr std::string_view kBase64 = ";base64";
  if (header.size() < kBase64.size() || header.substr(header.size() - kBase64.size()) != kBase64)
    return std::nullopt;  // percent-encoded data is not used by glTF files
  DataUri out;
  out.mime = std::string(header.substr(0, header.size() - kBase64.size()));
  const std::string_view text = uri.substr(comma + 1);
  out.bytes.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = base64_value(c);
    if (v < 0 || padding > 0) return std::nullopt;
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.bytes.push_back(static_cast<uint8_t>(bits >> 16));
      out.bytes.push_back(static_cast<uint8_t>(bits >> 8));
      out.bytes.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  if (count == 1 || padding > 2) return std::nullopt;
  if (count == 2) out.bytes.push_back(static_cast<uint8_t>(bits >> 4));
  if (count == 3) {
    out.bytes.push_back(static_cast<uint8_t>(bits >> 10));
    out.bytes.push_back(static_cast<uint8_t>(bits >> 2));
  }
  return out;
}

std::variant<Document, std::string> parse_document(std::span<const uint8_t> json_text) {
  // Deep nesting is refused before any recursive code sees it.
  if (json_nesting_depth(json_text) > kMaxJsonDepth)
    return "failed to parse glTF JSON: nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  Document doc;
  try {
    doc.root = json::parse(json_text.begin(), json_text.end());
  } catch (const json::exception& e) {
    return "failed to parse glTF JSON: " + std::string(e.what());
  }
  if (doc.root.is_object()) {
    doc.root.erase("extensionsRequired");
    if (auto it = doc.root.find("images"); it != doc.root.end()) doc.images = std::move(*it);
    if (auto it = doc.root.find("buffers"); it != doc.root.end()) doc.buffers = std::move(*it);
    doc.root.erase("images");
    doc.root.erase("buffers");
  }
  std::string text;
  try {
    text = doc.root.dump();
  } catch (const json::exception& e) {
    return "failed to re-encode JSON: " + std::string(e.what());
  }

  tinygltf::TinyGLTF reader;
  reader.SetFsCallbacks(no_files());
  reader.SetImageLoader([](tinygltf::Image*, const int, std::string*, std::string*, int, int, const unsigned char*, int,
                           void*) { return true; },
                        nullptr);
  std::string err, warn;
  if (!reader.LoadASCIIFromString(&doc.model, &err, &warn, text.c_str(), static_cast<unsigned>(text.size()), ""))
    return "failed to parse glTF root: " + one_line(err.empty() ? "not a glTF document" : err);
  return doc;
}

}  // namespace pendrik
