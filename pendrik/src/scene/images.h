// Images of a level scene: buffer-view and relative-file images decoded to 8-bit RGBA.
#pragma once
#include <nlohmann/json.hpp>

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pendrik/src/scene/accessor.h"
#include "pendrik/src/scene/files.h"
#include "pendrik/src/scene/scene.h"


namespace pendrik {

// Image files larger than this are not read.
inline constexpr uint64_t kMaxImageFileSize = 64ull << 20;

// Where image bytes may come from: buffer views of these buffers, files named by safe relative URIs under
// `directory`, and data URIs when allowed.
struct ImageSources {
  BufferList buffers;
  std::string directory = ".";
  bool data_uris = false;
};

// Every distinct image of the document's "images" array that can be read and decoded, in document order; entries
// naming the same bytes as an earlier one are decoded once and listed in its `also`. The error, checked from each
// header before its pixels are decoded: an image is wider or taller than kMaxImageSide or holds more than
// kMaxImagePixels (the line names it), or the images of the file would hold more than kMaxFileImagePixels.
std::variant<std::vector<SceneImage>, std::string> load_images(const nlohmann::json& images,
                                                               const gltf::Model& model,
                                                               const ImageSources& sources);
// A level file's images: buffer views of the binary chunk and files under the working directory.
std::variant<std::vector<SceneImage>, std::string> load_images(const nlohmann::json& images,
                                                               const gltf::Model& model,
                                                               std::span<const uint8_t> bin);

// The label a material shows for its texture's image: a URI image's URI, a buffer-view image's name.
std::optional<std::string> image_label(const nlohmann::json& images, size_t index);

}  // namespace pendrik
