// load_asset: the embedded table first, then a guarded read from the working directory.
#include "src/main/assets.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "tessik/src/utf8.h"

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
  std::string name = p.string();
  // Non-blocking open, so that a FIFO or device named like an asset cannot stall the game before the
  // regular-file check turns it away.
  int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  struct stat st{};
  std::optional<std::vector<uint8_t>> result;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxAssetFileSize) {
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got == bytes.size()) result = std::move(bytes);
  }
  ::close(fd);
  return result;
}

std::optional<std::vector<uint8_t>> load_asset(std::string_view path) {
  std::string text = to_valid_utf8(path);
  for (const EmbeddedAsset& asset : embedded_assets()) {
    if (asset.path.size() == text.size() && asset.path == text)
      return std::vector<uint8_t>(asset.bytes.begin(), asset.bytes.end());
  }
  return read_asset_file(path);
}

bool is_valid_asset_id(std::string_view id) {
  if (id.empty() || id.size() > 64) return false;
  for (char c : id) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
    if (!ok) return false;
  }
  return true;
}

}  // namespace ulvena
