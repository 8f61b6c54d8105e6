// The 2D overlay's drawing helpers and screens, recorded onto an OverlayFrame.
#include "src/renderer/overlay.h"

namespace ulvena {

namespace {

// Red, green and blue come from the bytes and alpha from the separate argument, so a caller can
// halve it: {240, 200, 80} gives about 0.94, 0.78, 0.31.
Rgba from_bytes(const std::array<uint8_t, 4>& c, uint8_t alpha) {
  return {c[0] / 255.0f, c[1] / 255.0f, c[2] / 255.0f, alpha / 255.0f};
}

// The text is copied into the op, so the string_view may point at a temporary. `middle_y` is
// already in canvas orientation (y downward).
void record_text(OverlayFrame& canvas, uint32_t font, std::string_view text, float x, float middle_y, float size,
                 Rgba color, TextAlign align) {
  CanvasOp op;
  op.kind = CanvasOp::Kind::Text;
  op.points[0] = x;
  op.points[1] = middle_y;
  op.color = color;
  op.text = std::string(text);
  op.font = font;
  op.size = size;
  op.align = align;
  canvas.ops.push_back(std::move(op));
}

void record_rounded_rect(OverlayFrame& canvas, CanvasOp::Kind kind, float x, float y, float w, float h, float radius,
                         float line_width, Rgba color) {
  CanvasOp op;
  op.kind = kind;
  // The two unused slots are zeroed so that equal rectangles give equal ops; operator== compares
  // all eight points, and the game redraws only when a frame differs.
  op.points = {x, y, w, h, radius, line_width, 0.0f, 0.0f};
  op.color = color;
  canvas.ops.push_back(std::move(op));
}

void draw_title_screen(OverlayFrame& canvas, const UiFonts& fonts, const OverlayInputs& in) {
  const float w = static_cast<float>(in.width), h = static_cast<float>(in.height);
  // Coordinates are y upward from the surface centre: a tint over the whole surface, then darker
  // bands from -0.5h to -0.1h and from 0.1h to 0.5h, leaving a clear strip 0.2h high around the
  // centre.
  fill_rect(&canvas, -w / 2, -h / 2, w, h, {0.03f, 0.04f, 0.08f, 0.35f});
  fill_rect(&canvas, -w / 2, -h / 2, w, 0.4f * h, {0.02f, 0.02f, 0.05f, 0.5f});
  fill_rect(&canvas, -w / 2, 0.1f * h, w, 0.4f * h, {0.02f, 0.02f, 0.05f, 0.5f});
  draw_text(&canvas, fonts, "Ulvena Fenra", 0.0f, -0.2f * h, 36.0f, {0.95f, 0.9f, 0.7f, 1.0f}, TextAlign::Center);
  // Without a primary font the menu is left out entirely, buttons included.
  if (in.title_menu && fonts.primary) draw_menu_buttons(*in.title_menu, &canvas, fonts);
}

void draw_pause_screen(OverlayFrame& canvas, const UiFonts& fonts, const OverlayInputs& in) {
  const float w = static_cast<float>(in.width), h = static_cast<float>(in.height);
  fill_rect(&canvas, -w / 2, -h / 2, w, h, {0.0f, 0.0f, 0.0f, 0.5f});
  draw_text(&canvas, fonts, "Paused", 0.0f, 0.25f * h, 28.0f, {1.0f, 1.0f, 1.0f, 0.9f}, TextAlign::Center);
  if (in.pause_menu && fonts.primary) draw_menu_buttons(*in.pause_menu, &canvas, fonts);
}

// The box over the top 30 % of the surface: the speaker's name, above it the revealed line; for a choice the
// prompt in the line's place and the options in a column on the right with the cursor's option highlighted.
void draw_dialogue_box(OverlayFrame& canvas, const UiFonts& fonts, const OverlayInputs& in) {
  const float w = static_cast<float>(in.width), h = static_cast<float>(in.height);
  // The box runs from 0.2h to 0.5h with y upward, so it is drawn even when there is no dialogue to
  // show.
  fill_rect(&canvas, -w / 2, 0.2f * h, w, 0.3f * h, {0.0f, 0.0f, 0.0f, 0.7f});
  if (!in.dialogue) return;
  const DialogueBoxView& box = *in.dialogue;
  const float left = -0.35f * w;
  if (box.speaker)
    draw_text(&canvas, fonts, *box.speaker, left, 0.22f * h, 18.0f, {1.0f, 0.85f, 0.5f, 1.0f}, TextAlign::Left);
  if (box.line && !box.line->empty())
    draw_text(&canvas, fonts, *box.line, left, 0.3f * h, 16.0f, {1, 1, 1, 1}, TextAlign::Left);
  if (box.prompt && !box.prompt->empty())
    draw_text(&canvas, fonts, *box.prompt, left, 0.3f * h, 16.0f, {1, 1, 1, 1}, TextAlign::Left);
  const float column = 0.05f * w;
  for (size_t i = 0; i < box.options.size(); ++i) {
    // Options step 22 pixels downward from 0.42h. At h = 720 they sit at 302.4, 280.4 and so on,
    // and the eighth (148.4) is the last above the 144 limit.
    const float y = 0.42f * h - static_cast<float>(i) * 22.0f;
    if (y < 0.2f * h) break;  // no room left inside the box
    const bool selected = i == box.cursor;
    const Rgba color = selected ? Rgba{1.0f, 0.85f, 0.5f, 1.0f} : Rgba{1.0f, 1.0f, 1.0f, 0.8f};
    // The cursor marker is drawn 16 pixels left of the option column, in the highlight colour.
    if (selected) draw_text(&canvas, fonts, ">", column - 16.0f, y, 16.0f, color, TextAlign::Left);
    draw_text(&canvas, fonts, box.options[i], column, y, 16.0f, color, TextAlign::Left);
  }
}

}  // namespace

void fill_rect(OverlayFrame* canvas, float x, float y, float w, float h, Rgba color) {
  if (!canvas) return;
  CanvasOp op;
  op.kind = CanvasOp::Kind::FillPolygon;
  // y is negated onto the canvas: fill_rect(0, 0, 10, 5) covers canvas y from -5 to 0, that is,
  // just above the origin.
  op.points = {x, -y - h, x, -y, x + w, -y, x + w, -y - h};
  op.color = color;
  canvas->ops.push_back(std::move(op));
}

void draw_text(OverlayFrame* canvas, const UiFonts& fonts, std::string_view text, float x, float y, float size,
               Rgba color, TextAlign align) {
  if (!canvas || !fonts.primary) return;
  // The line's middle is y plus half the size, negated: y = 100 and size 20 give canvas y = -110.
  record_text(*canvas, *fonts.primary, text, x, -(y + size / 2.0f), size, color, align);
}

void draw_menu_buttons(const Menu& menu, OverlayFrame* canvas, const UiFonts& fonts) {
  if (!canvas || menu.items.empty()) return;
  static constexpr std::array<uint8_t, 4> kSelectedFill{240, 200, 80, 240};
  static constexpr std::array<uint8_t, 4> kSelectedLine{32, 24, 16, 255};
  const float s = fonts.scale;
  const size_t n = menu.items.size();
  const float w = menu.button_size[0] * s, h = menu.button_size[1] * s;
  // A scaled radius below 0.1 pixel gives square corners.
  const float r = menu.corner_radius * s < 0.1f ? 0.0f : menu.corner_radius * s;
  for (size_t i = 0; i < n; ++i) {
    const MenuItem& item = menu.items[i];
    const bool selected = i == menu.selected;
    const auto center = menu_item_center(menu, i);
    // menu_item_center is in unscaled menu units, taken straight as canvas coordinates (y
    // downward), unlike fill_rect and draw_text.
    const float cx = center[0] * s, cy = center[1] * s;
    const float left = cx - w / 2.0f, top = cy - h / 2.0f;
    const auto& fill = selected ? kSelectedFill : menu.fill_color;
    const auto& line = selected ? kSelectedLine : menu.line_color;
    record_rounded_rect(*canvas, CanvasOp::Kind::FillRoundedRect, left, top, w, h, r, 0.0f, from_bytes(fill, fill[3]));
    record_rounded_rect(*canvas, CanvasOp::Kind::StrokeRoundedRect, left, top, w, h, r, menu.stroke_width * s,
                        from_bytes(line, line[3]));
    // Without a font the buttons are still drawn, only without labels.
    if (!fonts.primary) continue;
    // A dimmed item halves the line alpha: 255 becomes 127.
    const Rgba text_color = from_bytes(line, item.dimmed ? static_cast<uint8_t>(line[3] >> 1) : line[3]);
    // The caption is left-aligned, inset by the radius from the button's left edge; the value text
    // is right-aligned, inset the same from the right edge. Both are centred on cy.
    record_text(*canvas, *fonts.primary, item.caption, left + r, cy, menu.label_size * s, text_color, TextAlign::Left);
    if (item.value_text)
      record_text(*canvas, *fonts.primary, *item.value_text, left + w - r, cy, menu.label_size * s, text_color,
                  TextAlign::Right);
  }
}

void build_overlay(OverlayFrame& canvas, const UiFonts& fonts, const OverlayInputs& inputs) {
  canvas.width = inputs.width;
  canvas.height = inputs.height;
  canvas.origin_x = static_cast<float>(inputs.width) / 2.0f;
  canvas.origin_y = static_cast<float>(inputs.height) / 2.0f;
  // The ops are cleared on every call, so the frame holds only this frame's drawing and can be
  // compared with the last one.
  canvas.ops.clear();
  switch (inputs.mode) {
    case GameMode::Title: draw_title_screen(canvas, fonts, inputs); break;
    case GameMode::Paused: draw_pause_screen(canvas, fonts, inputs); break;
    case GameMode::Dialogue: draw_dialogue_box(canvas, fonts, inputs); break;
    // While playing the ops stay empty, and flush_overlay returns on an empty list without
    // drawing.
    case GameMode::Playing: break;
  }
}

}  // namespace ulvena
