// Test helper: a PNG file read back into RGBA bytes with libpng's simplified API.
#pragma once
#include <png.h>

#include <cstdint>
#include <filesystem>
#include <vector>

namespace quillat_test {

// Reads a PNG file into tightly packed 8-bit RGBA bytes with libpng's simplified API; ok stays
// false, with width and height 0, when reading or decoding fails. at(x, y) points at a pixel's
// four bytes, row-major.
struct Decoded {
  bool ok = false;
  uint32_t width = 0;
  uint32_t height = 0;
  std::vector<uint8_t> rgba;
  const uint8_t* at(uint32_t x, uint32_t y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

inline Decoded decode_png(const std::filesystem::path& path) {
  Decoded out;
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return out;
  // Set after the header read, so libpng converts any stored colour type to RGBA and
  // PNG_IMAGE_SIZE sizes the buffer for it.
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr)) return out;
  out.ok = true;
  out.width = image.width;
  out.height = image.height;
  return out;
}

}  // namespace quillat_test
