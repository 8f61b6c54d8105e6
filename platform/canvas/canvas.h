// The 2D vector canvas (Cairo image surface + FreeType fonts loaded from memory) behind the game's overlay.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

struct CanvasColor {
  float r = 0, g = 0, b = 0, a = 1;  // 0 to 1, straight (not premultiplied)
};

enum class CanvasAlign : uint8_t { Left = 0, Center = 1, Right = 2 };

// A raster canvas of a fixed pixel size. Coordinates go through one translation (set_translation); paths are
// filled and stroked anti-aliased. The pixels are premultiplied BGRA bytes in rows of stride() bytes (Cairo's
// ARGB32 on a little-endian machine), ready for a Bgra8Unorm texture.
class Canvas {
 public:
  Canvas();
  ~Canvas();
  Canvas(Canvas&&) noexcept;
  Canvas& operator=(Canvas&&) noexcept;
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  // Sizes the canvas to width x height logical pixels at `pixel_ratio` device pixels each (each side at least
  // 1) and clears it to transparent. Keeps the surface when the size is unchanged.
  void resize(uint32_t width, uint32_t height, float pixel_ratio);
  void clear();
  // Replaces the transform by a translation (in logical pixels), scaled by the pixel ratio.
  void set_translation(float x, float y);

  void fill_polygon(std::span<const float> xy, CanvasColor color);  // x0, y0, x1, y1, ... closed
  // A rectangle with rounded corners of radius `radius` (a plain rectangle when the radius is 0).
  void fill_rounded_rect(float x, float y, float w, float h, float radius, CanvasColor color);
  void stroke_rounded_rect(float x, float y, float w, float h, float radius, float line_width, CanvasColor color);
  // One line of UTF-8 text in a loaded font at `size` pixels, aligned horizontally at x and with the middle of
  // its em box at y. Does nothing for an unknown font.
  void fill_text(uint32_t font, std::string_view text, float size, float x, float y, CanvasAlign align,
                 CanvasColor color);
  // The advance width of one line of UTF-8 text in a loaded font at `size` pixels (0 for an unknown font).
  float text_width(uint32_t font, std::string_view text, float size);

  // Parses a TrueType font from a copy of `bytes`. The font's id, or nothing with `error` set.
  std::optional<uint32_t> load_font(std::span<const uint8_t> bytes, std::string& error);

  uint32_t width() const;  // device pixels
  uint32_t height() const;
  uint32_t stride() const;  // bytes per row
  const uint8_t* pixels();  // premultiplied BGRA, after finishing all drawing
  // The pixels as straight-alpha RGBA bytes, rows packed (width x 4 bytes).
  std::vector<uint8_t> rgba();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace platform
