// load_asset: the embedded table first, then a guarded read from the working directory.
#include "src/base/assets.h"

#include <filesystem>

#include "pendrik/pendrik.h"
#include "tessik/tessik.h"

namespace ulvena {

std::span<const EmbeddedAsset> embedded_assets() {
  static const std::vector<EmbeddedAsset> table = [] {
    std::vector<EmbeddedAsset> rows;
    for (const EmbeddedAssetRow* row = kEmbeddedAssetRows; row->path; ++row)
      rows.push_back({row->path, {row->begin, static_cast<size_t>(row->end - row->begin)}});
    return rows;
  }();
  return table;
}

namespace {

// Replaces every byte that does not begin a valid UTF-8 character by U+FFFD, as the table lookup compares texts.
std::string to_valid_utf8(std::string_view in) {
  std::string out;
  out.reserve(in.size());
  size_t i = 0;
  while (i < in.size()) {
    size_t len = tessik::utf8_char_length(static_cast<unsigned char>(in[i]));
    if (i + len <= in.size() && tessik::is_valid_utf8(in.substr(i, len))) {
      out.append(in.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

}  // namespace

std::optional<std::vector<uint8_t>> read_asset_file(std::string_view path) {
  if (path.empty() || path.find('\0') != std::string_view::npos) return std::nullopt;
  std::filesystem::path p{std::string(path)};
  if (p.is_absolute() || p.has_root_name()) return std::nullopt;
  for (const auto& part : p)
    if (part == "..") return std::nullopt;
  return pendrik::read_regular_file(p.string(), kMaxAssetFileSize);
}

std::optional<std::vector<uint8_t>> load_asset(std::string_view path) {
  std::string text = to_valid_utf8(path);
  for (const EmbeddedAsset& asset : embedded_assets()) {
    if (asset.path.size() == text.size() && asset.path == text)
      return std::vector<uint8_t>(asset.bytes.begin(), asset.bytes.end());
  }
  return read_asset_file(path);
}

}  // namespace ulvena
