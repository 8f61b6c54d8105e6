// Screenshot capture: copies a GPU texture into a read-back buffer and saves it as an RGBA PNG file.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/gpu/webgpu.h"

namespace quillat {

enum class CaptureErrorKind {
  Poll,               // "failed to poll device: {}"
  Map,                // "failed to map read-back buffer: {}"
  UnsupportedFormat,  // "unsupported texture format {}; use an 8-bit Rgba8 or Bgra8 format"
  Copy,               // "failed to copy texture: {}" (no copy-source use, or the GPU rejected the copy)
  Write,              // "failed to write {}: {}"
  Png,                // "png encoding failed: {}"
};

struct CaptureError {
  CaptureErrorKind kind = CaptureErrorKind::Poll;
  std::string message;                                     // the GPU API's, the system's or the encoder's text
  std::string path;                                        // Write: the file that could not be written
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;  // UnsupportedFormat: the texture's format
};

// The one-line text of the error, as printed after "Screenshot: ".
std::string to_string(const CaptureError& error);

// Bytes between the starts of two rows in the read-back buffer: width x 4 rounded up to a multiple of 256,
// the GPU's alignment for texture-to-buffer copies.
uint32_t padded_row_size(uint32_t width);

// Rgba8 and Bgra8, linear or sRGB: the formats a capture accepts.
bool is_capturable_format(WGPUTextureFormat format);

// The image rows out of a read-back buffer (rows `padded_row_size(width)` apart): the first width x 4 bytes
// of each row, in order, with blue and red exchanged in every pixel when `bgra` is set. Alpha is unchanged.
std::vector<uint8_t> unpad_rows(const uint8_t* mapped, uint32_t width, uint32_t height, bool bgra);

// Writes width x height RGBA pixels as an 8-bit, non-interlaced RGBA PNG. The file is written under a
// temporary name in the same directory and renamed into place, so a failed write leaves any earlier file at
// `path` untouched and no partial PNG behind.
std::optional<CaptureError> write_png(const std::filesystem::path& path, const std::vector<uint8_t>& rgba,
                                      uint32_t width, uint32_t height);

// Captures mip level 0 of a 2D texture of `device` into a PNG at `path`; nothing on success. The wait for the
// GPU pumps `instance` and gives up after `timeout` with a Poll error; a mapping that completes after that
// finds its state still alive. A texture without copy-source use fails with a Copy error and no GPU error.
std::optional<CaptureError> save_texture_png(WGPUInstance instance, WGPUDevice device, WGPUQueue queue,
                                             WGPUTexture texture, const std::filesystem::path& path,
                                             std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace quillat
