// Reading and decoding the images of a level scene or a model: an image that cannot be read or decoded is left
// out silently; one too large for the limits refuses the file with a line naming it.
#include "pendrik/src/scene/images.h"
#include "pendrik/src/scene/reader.h"

#include <png.h>
#include <sys/stat.h>
#include <turbojpeg.h>

#include <climits>
#include <cstring>
#include <map>
#include <tuple>

#include "pendrik/src/scene/accessor.h"
#include "pendrik/src/scene/document.h"
#include "platform/files/regular_file.h"

namespace pendrik {

std::optional<std::vector<uint8_t>> read_regular_file(const std::string& path, uint64_t max_size) {
  auto read = platform::read_regular_file(path, max_size);
  if (auto* bytes = std::get_if<std::vector<uint8_t>>(&read)) return std::move(*bytes);
  return std::nullopt;
}

bool is_safe_image_uri(std::string_view uri) {
  if (uri.empty() || uri.front() == '/' || uri.front() == '\\') return false;
  // A colon marks a scheme ("data:", "file:", "http:") or a drive letter ("C:").
  if (uri.find(':') != std::string_view::npos || uri.find('\0') != std::string_view::npos) return false;
  size_t start = 0;
  while (start <= uri.size()) {
    const size_t end = uri.find_first_of("/\\", start);
    const std::string_view part =
        uri.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (part == "..") return false;
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return true;
}

std::optional<std::vector<uint8_t>> read_uri_file(const std::string& directory, std::string_view uri,
                                                 uint64_t max_size) {
  if (!is_safe_image_uri(uri)) return std::nullopt;
  // A link anywhere under the directory could lead outside it: no component of the URI may be one.
  std::string path = directory;
  size_t start = 0;
  while (start <= uri.size()) {
    const size_t end = uri.find('/', start);
    const std::string_view part =
        uri.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    if (!part.empty()) {
      path += "/";
      path += part;
      struct stat st {};
      if (::lstat(path.c_str(), &st) != 0 || S_ISLNK(st.st_mode)) return std::nullopt;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return read_regular_file(directory + "/" + std::string(uri), max_size);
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

namespace {

// Checks an image's size from its header, before any pixel memory is taken: the limits of one image, then (when
// there is a budget) the pixels left of the file's, which the image takes.
bool take_pixels(PixelBudget* budget, uint64_t w, uint64_t h) {
  using Refusal = PixelBudget::Refusal;
  Refusal refusal = Refusal::None;
  if (w < 1 || h < 1) return false;  // no image at all: broken data, not a size
  if (w > kMaxImageSide || h > kMaxImageSide)
    refusal = Refusal::Side;
  else if (w * h > kMaxImagePixels)
    refusal = Refusal::Pixels;
  else if (budget && w * h > budget->left)
    refusal = Refusal::Budget;
  if (refusal != Refusal::None) {
    if (budget) budget->refused = refusal;
    return false;
  }
  if (budget) budget->left -= w * h;
  return true;
}

std::optional<SceneImage> decode_png(std::span<const uint8_t> bytes, PixelBudget* budget) {
  png_image png{};
  png.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&png, bytes.data(), bytes.size())) return std::nullopt;
  // The header's size is checked before any pixel memory is taken.
  if (!take_pixels(budget, png.width, png.height)) {
    png_image_free(&png);
    return std::nullopt;
  }
  png.format = PNG_FORMAT_RGBA;  // grey, palette, 16-bit and alpha-less images all come out as 8-bit RGBA
  SceneImage image;
  image.width = png.width;
  image.height = png.height;
  image.pixels.resize(size_t(png.width) * png.height * 4);
  if (!png_image_finish_read(&png, nullptr, image.pixels.data(), 0, nullptr)) {
    png_image_free(&png);
    return std::nullopt;
  }
  return image;
}

std::optional<SceneImage> decode_jpeg(std::span<const uint8_t> bytes, PixelBudget* budget) {
  tjhandle tj = tjInitDecompress();
  if (!tj) return std::nullopt;
  std::optional<SceneImage> result;
  int w = 0, h = 0, subsampling = 0, colorspace = 0;
  if (bytes.size() <= ULONG_MAX &&
      tjDecompressHeader3(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), &w, &h, &subsampling,
                          &colorspace) == 0 &&
      w > 0 && h > 0 && take_pixels(budget, uint64_t(w), uint64_t(h))) {
    SceneImage image;
    image.width = uint32_t(w);
    image.height = uint32_t(h);
    image.pixels.resize(size_t(w) * size_t(h) * 4);
    if (tjDecompress2(tj, bytes.data(), static_cast<unsigned long>(bytes.size()), image.pixels.data(), w, w * 4, h,
                      TJPF_RGBA, TJFLAG_ACCURATEDCT) == 0)
      result = std::move(image);
  }
  tjDestroy(tj);
  return result;
}

}  // namespace

std::optional<SceneImage> decode_image(std::span<const uint8_t> bytes, bool jpeg, PixelBudget* budget) {
  static constexpr uint8_t kPng[] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  static constexpr uint8_t kJpeg[] = {0xFF, 0xD8, 0xFF};
  const std::span<const uint8_t> magic = jpeg ? std::span<const uint8_t>(kJpeg) : std::span<const uint8_t>(kPng);
  if (bytes.size() < magic.size() || std::memcmp(bytes.data(), magic.data(), magic.size()) != 0) return std::nullopt;
  auto image = jpeg ? decode_jpeg(bytes, budget) : decode_png(bytes, budget);
  if (image && image->pixels.size() != size_t(image->width) * image->height * 4) return std::nullopt;
  return image;
}

std::optional<std::string> image_label(const nlohmann::json& images, size_t index) {
  if (!images.is_array() || index >= images.size() || !images[index].is_object()) return std::nullopt;
  const auto& image = images[index];
  if (auto uri = json_string_field(image, "uri")) return uri;
  if (image.contains("bufferView")) return json_string_field(image, "name");
  return std::nullopt;
}

std::variant<std::vector<SceneImage>, std::string> load_images(const nlohmann::json& images,
                                                               const gltf::Model& model,
                                                               const ImageSources& sources) {
  std::vector<SceneImage> out;
  if (!images.is_array()) return out;
  PixelBudget budget;
  // Entries naming the same bytes (one buffer range, one file or data URI, one format) are decoded once.
  std::map<std::tuple<const uint8_t*, size_t, std::string, bool>, size_t> decoded;
  constexpr size_t kFailed = SIZE_MAX;
  for (size_t i = 0; i < images.size(); ++i) {
    const auto& entry = images[i];
    if (!entry.is_object()) continue;
    const auto mime = json_string_field(entry, "mimeType");
    const auto view = entry.find("bufferView");
    const auto uri_member = entry.find("uri");
    std::optional<std::vector<uint8_t>> owned;
    std::span<const uint8_t> bytes;
    std::string uri;
    bool jpeg = false;
    if (view != entry.end() && uri_member == entry.end()) {
      if (!view->is_number_unsigned() || view->get<uint64_t>() > INT32_MAX) continue;
      if (mime != "image/png" && mime != "image/jpeg") continue;
      auto range = buffer_view_bytes(model, view->get<int>(), sources.buffers);
      if (!range) continue;
      bytes = *range;
      jpeg = *mime == "image/jpeg";
    } else if (uri_member != entry.end() && view == entry.end() && uri_member->is_string()) {
      uri = uri_member->get<std::string>();
      if (sources.data_uris && uri.rfind("data:", 0) == 0) {
        jpeg = uri.rfind("data:image/jpeg", 0) == 0;
      } else {
        if (!is_safe_image_uri(uri)) continue;
        if (mime == "image/png" || mime == "image/jpeg") {
          jpeg = *mime == "image/jpeg";
        } else if (auto ext = image_extension(uri)) {
          jpeg = *ext != "png";
        } else {
          continue;
        }
      }
    } else {
      continue;
    }
    const auto key = std::make_tuple(bytes.data(), bytes.size(), uri, jpeg);
    if (auto it = decoded.find(key); it != decoded.end()) {
      // The same bytes again: they were decoded (or failed to) once already.
      if (it->second != kFailed) out[it->second].also.push_back(static_cast<uint32_t>(i));
      continue;
    }
    if (!uri.empty()) {
      if (sources.data_uris && uri.rfind("data:", 0) == 0) {
        auto data = decode_data_uri(uri);
        if (!data || (data->mime != "image/png" && data->mime != "image/jpeg")) continue;
        jpeg = data->mime == "image/jpeg";
        owned = std::move(data->bytes);
      } else {
        owned = read_uri_file(sources.directory, uri, kMaxImageFileSize);
        if (!owned) continue;
      }
      bytes = *owned;
    }
    std::optional<SceneImage> image = decode_image(bytes, jpeg, &budget);
    // A refused size refuses the file, as the whole file's budget does: a model never goes untextured unsaid.
    switch (budget.refused) {
      case PixelBudget::Refusal::None: break;
      case PixelBudget::Refusal::Side:
        return "image " + std::to_string(i) + " is wider or taller than " + std::to_string(kMaxImageSide) +
               " pixels";
      case PixelBudget::Refusal::Pixels:
        return "image " + std::to_string(i) + " holds more than " + std::to_string(kMaxImagePixels) + " pixels";
      case PixelBudget::Refusal::Budget:
        return "images hold more than " + std::to_string(kMaxFileImagePixels) + " pixels";
    }
    decoded[key] = image ? out.size() : kFailed;
    if (image) {
      image->index = static_cast<uint32_t>(i);
      out.push_back(std::move(*image));
    }
  }
  return out;
}

std::variant<std::vector<SceneImage>, std::string> load_images(const nlohmann::json& images,
                                                               const gltf::Model& model,
                                                               std::span<const uint8_t> bin) {
  return load_images(images, model, ImageSources{.buffers = BufferList(&bin, 1)});
}

}  // namespace pendrik
