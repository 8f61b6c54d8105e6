// Reading and decoding the images of a level scene; an image that breaks a rule is left out silently.
#include "pendrik/src/scene/images.h"

#include <stb_image.h>
#include <sys/stat.h>
#include <tiny_gltf.h>

#include <cstdio>
#include <cstring>

#include "pendrik/src/scene/accessor.h"

namespace pendrik {
namespace {

// Image files larger than this are not read.
constexpr uint64_t kMaxImageFileSize = 64ull << 20;

std::optional<std::vector<uint8_t>> read_regular_file(const std::string& path) {
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return std::nullopt;
  std::optional<std::vector<uint8_t>> result;
  struct stat st {};
  if (fstat(fileno(f), &st) == 0 && S_ISREG(st.st_mode) && static_cast<uint64_t>(st.st_size) <= kMaxImageFileSize) {
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    if (std::fread(bytes.data(), 1, bytes.size(), f) == bytes.size()) result = std::move(bytes);
  }
  std::fclose(f);
  return result;
}

std::optional<std::string> string_member(const nlohmann::ordered_json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

bool is_safe_image_uri(std::string_view uri) {
  if (uri.empty() || uri.front() == '/' || uri.front() == '\\') return false;
  // A colon marks a scheme ("data:", "file:", "http:") or a drive letter ("C:").
  if (uri.find(':') != std::string_view::npos || uri.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= uri.size()) {
    const size_t end = uri.find_first_of("/\\", start);
    const std::string_view part = uri.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::optional<std::string> image_extension(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = name.find_last_of('.');
  // "name", ".hidden" and ".." have no extension.
  if (dot == std::string_view::npos || dot == 0 || name == "..") return std::nullopt;
  const std::string_view ext = name.substr(dot + 1);
  if (ext == "png" || ext == "jpg" || ext == "jpeg") return std::string(ext);
  return std::nullopt;
}

std::optional<SceneImage> decode_image(std::span<const uint8_t> bytes, bool jpeg) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  const std::span<const uint8_t> magic = jpeg ? std::span<const uint8_t>(kJpeg) : std::span<const uint8_t>(kPng);
  if (bytes.size() < magic.size() || std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) return std::nullopt;
  if (bytes.size() > static_cast<size_t>(INT32_MAX)) return std::nullopt;
  const int length = static_cast<int>(bytes.size());

  // Check the stated size before decoding: the GPU cannot take more than kMaxImageSide on a side.
  int w = 0, h = 0, channels = 0;
  if (!stbi_info_from_memory(bytes.data(), length, &w, &h, &channels)) return std::nullopt;
  if (w < 1 || h < 1 || uint32_t(w) > kMaxImageSide || uint32_t(h) > kMaxImageSide) return std::nullopt;

  int dw = 0, dh = 0;
  stbi_uc* pixels = stbi_load_from_memory(bytes.data(), length, &dw, &dh, &channels, 4);
  if (!pixels) return std::nullopt;
  std::optional<SceneImage> image;
  if (dw == w && dh == h) {
    image.emplace();
    image->width = uint32_t(w);
    image->height = uint32_t(h);
    image->pixels.assign(pixels, pixels + size_t(w) * size_t(h) * 4);
  }
  stbi_image_free(pixels);
  return image;
}

std::optional<std::string> image_label(const nlohmann::ordered_json& images, size_t index) {
  if (!images.is_array() || index >= images.size() || !images[index].is_object()) return std::nullopt;
  const auto& image = images[index];
  if (auto uri = string_member(image, "uri")) return uri;
  if (image.contains("bufferView")) return string_member(image, "name");
  return std::nullopt;
}

std::vector<SceneImage> load_images(const nlohmann::ordered_json& images, const tinygltf::Model& model,
                                    std::span<const uint8_t> bin) {
  std::vector<SceneImage> out;
  if (!images.is_array()) return out;
  for (size_t i = 0; i < images.size(); ++i) {
    const auto& entry = images[i];
    if (!entry.is_object()) continue;
    const auto mime = string_member(entry, "mimeType");
    const auto view = entry.find("bufferView");
    const auto uri_member = entry.find("uri");
    std::optional<SceneImage> image;
    if (view != entry.end() && uri_member == entry.end()) {
      if (!view->is_number_unsigned() || view->get<uint64_t>() > INT32_MAX) continue;
      if (mime != "image/png" && mime != "image/jpeg") continue;
      auto bytes = buffer_view_bytes(model, view->get<int>(), bin);
      if (!bytes) continue;
      image = decode_image(*bytes, *mime == "image/jpeg");
    } else if (uri_member != entry.end() && view == entry.end() && uri_member->is_string()) {
      const std::string uri = uri_member->get<std::string>();
      if (!is_safe_image_uri(uri)) continue;
      bool jpeg;
      if (mime == "image/png" || mime == "image/jpeg") {
        jpeg = *mime == "image/jpeg";
      } else if (auto ext = image_extension(uri)) {
        jpeg = *ext != "png";
      } else {
        continue;
      }
      auto bytes = read_regular_file("./" + uri);
      if (!bytes) continue;
      image = decode_image(*bytes, jpeg);
    }
    if (image) {
      image->index = static_cast<uint32_t>(i);
      out.push_back(std::move(*image));
    }
  }
  return out;
}

}  // namespace pendrik
