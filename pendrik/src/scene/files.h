// Files and images a scene names: the guarded regular-file reader, URI checks and PNG/JPEG decoding.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "pendrik/src/scene/scene.h"

namespace pendrik {

// The bytes of a regular file of at most `max_size` bytes; nothing for anything else (missing, unreadable, a
// directory, FIFO or device, too large). Opened without blocking, so a FIFO under the name cannot stall the caller.
std::optional<std::vector<uint8_t>> read_regular_file(const std::string& path, uint64_t max_size);

// Files named by image URIs must stay under the working directory: relative, no "..", no scheme or drive letter.
bool is_safe_image_uri(std::string_view uri);

// The file a safe relative URI names under `directory`, when no component of the URI is a symbolic link (a link
// could lead outside the directory, which the URI rules forbid), it is a regular file and at most `max_size` bytes.
std::optional<std::vector<uint8_t>> read_uri_file(const std::string& directory, std::string_view uri,
                                                 uint64_t max_size);

// "png", "jpg" or "jpeg" after the last "." of the last path component (case-sensitive), else nothing.
std::optional<std::string> image_extension(std::string_view path);

// The decoded pixels one file's images may hold together, and why an image was refused for its size.
struct PixelBudget {
  enum class Refusal : uint8_t {
    None,
    Side,    // wider or taller than kMaxImageSide
    Pixels,  // more than kMaxImagePixels on its own
    Budget,  // more pixels than were left of the file's
  };
  uint64_t left = kMaxFileImagePixels;
  Refusal refused = Refusal::None;
};

// Decodes PNG (libpng) or JPEG (libjpeg-turbo) bytes to RGBA8, `jpeg` saying which; bytes of the other format,
// images beyond the size limits and broken data give nothing. With a budget, the image's size is checked from the
// header before any pixel is decoded: an image beyond the limits, or one that does not fit in what is left, gives
// nothing and says why in `refused`; one that fits takes its pixels from the budget.
std::optional<SceneImage> decode_image(std::span<const uint8_t> bytes, bool jpeg, PixelBudget* budget = nullptr);

}  // namespace pendrik
