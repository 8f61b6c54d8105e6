// Images of a level scene: buffer-view and relative-file images decoded to 8-bit RGBA.
#pragma once
#include <nlohmann/json.hpp>

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pendrik/src/scene/accessor.h"
#include "pendrik/src/scene/scene.h"

namespace tinygltf {
class Model;
}

namespace pendrik {

// Image files larger than this are not read.
inline constexpr uint64_t kMaxImageFileSize = 64ull << 20;

// The bytes of a regular file of at most `max_size` bytes; nothing for anything else (missing, unreadable, a
// directory, FIFO or device, too large). Opened without blocking, so a FIFO under the name cannot stall the caller.
std::optional<std::vector<uint8_t>> read_regular_file(const std::string& path, uint64_t max_size);

// Files named by image URIs must stay under the working directory: relative, no "..", no scheme or drive letter.
bool is_safe_image_uri(std::string_view uri);

// "png", "jpg" or "jpeg" after the last "." of the last path component (case-sensitive), else nothing.
std::optional<std::string> image_extension(std::string_view path);

// Decodes PNG (libpng) or JPEG (libjpeg-turbo) bytes to RGBA8, `jpeg` saying which; bytes of the other format,
// images beyond the size limits and broken data give nothing. Character textures can be decoded with it as well.
std::optional<SceneImage> decode_image(std::span<const uint8_t> bytes, bool jpeg);

// Where image bytes may come from: buffer views of these buffers, files named by safe relative URIs under
// `directory`, and data URIs when allowed.
struct ImageSources {
  BufferList buffers;
  std::string directory = ".";
  bool data_uris = false;
};

// Every image of the document's "images" array that can be read and decoded, in document order.
std::vector<SceneImage> load_images(const nlohmann::json& images, const tinygltf::Model& model,
                                    const ImageSources& sources);
// A level file's images: buffer views of the binary chunk and files under the working directory.
std::vector<SceneImage> load_images(const nlohmann::json& images, const tinygltf::Model& model,
                                    std::span<const uint8_t> bin);

// The label a material shows for its texture's image: a URI image's URI, a buffer-view image's name.
std::optional<std::string> image_label(const nlohmann::json& images, size_t index);

}  // namespace pendrik
