// The 2D overlay's drawing: title screen, pause screen, dialogue box and menu buttons, recorded as canvas ops.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "src/base/game_mode.h"
#include "src/base/menu_view.h"
#include "src/dialogue/dialogue_runner.h"

namespace ulvena {

struct Rgba {
  float r = 0, g = 0, b = 0, a = 1;  // 0 to 1
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class TextAlign : uint8_t { Left = 0, Center = 1, Right = 2 };

// The overlay's fonts: `primary` is the embedded font once loaded; `heading` is never set, so headings fall back
// to `primary`; `scale` is the UI scale applied to the menus.
struct UiFonts {
  std::optional<uint32_t> primary;
  std::optional<uint32_t> heading;
  float scale = 1.0f;
};

// One recorded drawing operation, in canvas coordinates (y downward, after the frame's translation).
struct CanvasOp {
  enum class Kind : uint8_t { FillPolygon, FillRoundedRect, StrokeRoundedRect, Text };
  Kind kind = Kind::FillPolygon;
  std::array<float, 8> points{};  // polygon: four corners (x, y); rounded rect: x, y, w, h, radius, line width
  Rgba color;
  std::string text;   // Text: the line, its font, size and alignment; (points[0], points[1]) is
  uint32_t font = 0;  // the anchor, y being the line's vertical middle
  float size = 0.0f;
  TextAlign align = TextAlign::Left;
  friend bool operator==(const CanvasOp&, const CanvasOp&) = default;
};

// The recording canvas: what one frame's overlay draws. The game compares it with the last frame's and
// rasterises only when it changed; the tests read its geometry.
struct OverlayFrame {
  uint32_t width = 0, height = 0;          // surface size in pixels (pixel ratio 1)
  float origin_x = 0.0f, origin_y = 0.0f;  // translation of the canvas origin: the surface centre
  std::vector<CanvasOp> ops;
  friend bool operator==(const OverlayFrame&, const OverlayFrame&) = default;
};

// Fills the rectangle x..x+w, y..y+h with y upward (negated onto the canvas). Nothing without a canvas.
void fill_rect(OverlayFrame* canvas, float x, float y, float w, float h, Rgba color);
// One line of text with the primary font, y upward: the line's middle at canvas y = -(y + size/2).
// Nothing without a canvas or a primary font.
void draw_text(OverlayFrame* canvas, const UiFonts& fonts, std::string_view text, float x, float y, float size,
               Rgba color, TextAlign align);
// The menu as a column of rounded buttons in canvas orientation (y downward), scaled by fonts.scale.
void draw_menu_buttons(const Menu& menu, OverlayFrame* canvas, const UiFonts& fonts);

// What the overlay of one frame shows.
struct OverlayInputs {
  GameMode mode{};
  uint32_t width = 1, height = 1;  // the surface configuration's size
  const Menu* title_menu = nullptr;
  const Menu* pause_menu = nullptr;
  std::optional<DialogueBoxView> dialogue;  // what the runner shows; read in the Dialogue mode
};

// Sizes the recording to the surface, puts the origin at its centre and records the screen of the mode:
// the title screen, the pause screen, the dialogue box, or nothing while playing.
void build_overlay(OverlayFrame& canvas, const UiFonts& fonts, const OverlayInputs& inputs);

}  // namespace ulvena
