// The 2D canvas over Cairo's image surface, with TrueType fonts parsed by FreeType from memory.
#include "platform/canvas/canvas.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace platform {

namespace {

// One FreeType library for the whole program. Cairo caches font faces beyond the life of any canvas, and a
// face must not outlive its library, so the library is never closed.
FT_Library freetype() {
  // Built once on first use, and thread-safe as a function-local static. If FT_Init_FreeType
  // fails, the null result is kept for the whole run, and every load_font call then reports the
  // failure.
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// FT_Error_String can return null, so the numeric code is formatted as a fallback; error 1 becomes
// "FreeType error 0x01".
std::string freetype_error_text(FT_Error error) {
  if (const char* text = FT_Error_String(error)) return text;
  char buffer[48];
  std::snprintf(buffer, sizeof(buffer), "FreeType error 0x%02X", static_cast<unsigned>(error));
  return buffer;
}

// The font bytes and the face parsed from them; released by Cairo when it drops its last use of the face.
struct FontData {
  // FT_New_Memory_Face reads from this buffer without copying it, so the bytes must live exactly
  // as long as the face.
  std::vector<uint8_t> bytes;
  FT_Face face = nullptr;
};
// Only this object's address matters: it names the slot in the Cairo face that holds the FontData.
const cairo_user_data_key_t kFontDataKey{};

// Cairo calls this when the face's last reference goes; load_font also calls it directly on its
// failure paths.
void destroy_font_data(void* data) {
  auto* font = static_cast<FontData*>(data);
  FT_Done_Face(font->face);
  delete font;
}

// Cairo refuses invalid UTF-8 by putting the whole context into a permanent error state, after which it draws
// nothing ever again: every malformed sequence becomes U+FFFD first.
std::string valid_utf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the sequence length: 0xC3 gives 2 (top three bits 110), 0xE2 gives 3,
    // 0xF0 gives 4. A stray continuation byte or 0xF8 and above gives 0 and is rejected.
    size_t len = c < 0x80 ? 1 : (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : (c >> 3) == 0x1E ? 4 : 0;
    // NUL is rejected because c_str() would end the text there for Cairo.
    bool ok = len > 0 && i + len <= text.size() && c != 0;
    uint32_t cp = len == 1 ? c : len == 2 ? (c & 0x1F) : len == 3 ? (c & 0x0F) : (c & 0x07);
    for (size_t k = 1; ok && k < len; ++k) {
      const auto cc = static_cast<unsigned char>(text[i + k]);
      ok = (cc & 0xC0) == 0x80;
      cp = (cp << 6) | (cc & 0x3F);
    }
    if (ok) {
      // The minimums reject overlong forms. C0 80 decodes to 0, which is below 0x80, so it is
      // replaced.
      const uint32_t min_cp[5] = {0, 0, 0x80, 0x800, 0x10000};
      ok = cp >= min_cp[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
    }
    if (ok) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out.append("\xEF\xBF\xBD");
      // Only one byte is skipped, so a valid sequence right after a bad byte is still kept. Each
      // bad byte becomes its own U+FFFD.
      ++i;
    }
  }
  return out;
}

void rounded_rect_path(cairo_t* cr, double x, double y, double w, double h, double r) {
  // The radius is capped at half the shorter side so the corner arcs never overlap: w 10, h 4, r 5
  // draws with r 2.
  r = std::clamp(r, 0.0, std::min(w, h) / 2.0);
  if (r <= 0.0) {
    cairo_rectangle(cr, x, y, w, h);
    return;
  }
  constexpr double kPi = 3.14159265358979323846;
  // A new sub-path stops the first arc from joining the previous point with a line. The four arcs
  // run clockwise from the top-right corner.
  cairo_new_sub_path(cr);
  cairo_arc(cr, x + w - r, y + r, r, -kPi / 2, 0);
  cairo_arc(cr, x + w - r, y + h - r, r, 0, kPi / 2);
  cairo_arc(cr, x + r, y + h - r, r, kPi / 2, kPi);
  cairo_arc(cr, x + r, y + r, r, kPi, 3 * kPi / 2);
  cairo_close_path(cr);
}

}  // namespace

struct Canvas::Impl {
  cairo_surface_t* surface = nullptr;
  cairo_t* cr = nullptr;
  uint32_t width = 0, height = 0;  // device pixels
  float ratio = 1.0f;
  std::vector<cairo_font_face_t*> fonts;

  // The canvas's reference to each face is dropped here. Cairo frees the FontData once its own
  // caches let go of the face.
  ~Impl() {
    if (cr) cairo_destroy(cr);
    if (surface) cairo_surface_destroy(surface);
    for (cairo_font_face_t* face : fonts) cairo_font_face_destroy(face);
  }

  void set_color(CanvasColor c) { cairo_set_source_rgba(cr, c.r, c.g, c.b, c.a); }
};

// Starting at 1x1 means cr and surface are never null for the other methods.
Canvas::Canvas() : impl_(std::make_unique<Impl>()) { resize(1, 1, 1.0f); }
Canvas::~Canvas() = default;
Canvas::Canvas(Canvas&&) noexcept = default;
Canvas& Canvas::operator=(Canvas&&) noexcept = default;

void Canvas::resize(uint32_t width, uint32_t height, float pixel_ratio) {
  Impl& s = *impl_;
  // The negated test also catches NaN, not only zero and negative ratios.
  if (!(pixel_ratio > 0.0f)) pixel_ratio = 1.0f;
  // A zero side counts as 1 before scaling: width 0 at ratio 1.5 gives lround(1.5) = 2 device
  // pixels.
  const auto w = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(std::max(width, 1u) * pixel_ratio)));
  const auto h = std::max<uint32_t>(1, static_cast<uint32_t>(std::lround(std::max(height, 1u) * pixel_ratio)));
  s.ratio = pixel_ratio;
  // An unchanged size keeps the surface and only clears it. The new ratio is still stored for
  // set_translation.
  if (s.surface && w == s.width && h == s.height) {
    clear();
    return;
  }
  if (s.cr) cairo_destroy(s.cr);
  if (s.surface) cairo_surface_destroy(s.surface);
  s.surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, static_cast<int>(w), static_cast<int>(h));
  s.cr = cairo_create(s.surface);
  s.width = w;
  s.height = h;
  clear();
}

void Canvas::clear() {
  cairo_t* cr = impl_->cr;
  // save/restore keeps the caller's transform and operator. The identity matrix makes the clear
  // cover the whole surface, whatever the translation.
  cairo_save(cr);
  cairo_identity_matrix(cr);
  cairo_set_operator(cr, CAIRO_OPERATOR_CLEAR);
  cairo_paint(cr);
  cairo_restore(cr);
}

void Canvas::set_translation(float x, float y) {
  cairo_t* cr = impl_->cr;
  // The transform is replaced rather than added to, so calls do not accumulate.
  cairo_identity_matrix(cr);
  cairo_scale(cr, impl_->ratio, impl_->ratio);
  cairo_translate(cr, x, y);
}

void Canvas::fill_polygon(std::span<const float> xy, CanvasColor color) {
  // Fewer than three points enclose no area. An odd trailing float is ignored by the i + 1 test.
  if (xy.size() < 6) return;
  cairo_t* cr = impl_->cr;
  cairo_new_path(cr);
  cairo_move_to(cr, xy[0], xy[1]);
  for (size_t i = 2; i + 1 < xy.size(); i += 2) cairo_line_to(cr, xy[i], xy[i + 1]);
  cairo_close_path(cr);
  impl_->set_color(color);
  cairo_fill(cr);
}

void Canvas::fill_rounded_rect(float x, float y, float w, float h, float radius, CanvasColor color) {
  cairo_t* cr = impl_->cr;
  cairo_new_path(cr);
  rounded_rect_path(cr, x, y, w, h, radius);
  impl_->set_color(color);
  cairo_fill(cr);
}

void Canvas::stroke_rounded_rect(float x, float y, float w, float h, float radius, float line_width,
                                 CanvasColor color) {
  cairo_t* cr = impl_->cr;
  cairo_new_path(cr);
  rounded_rect_path(cr, x, y, w, h, radius);
  impl_->set_color(color);
  cairo_set_line_width(cr, line_width);
  cairo_stroke(cr);
}

void Canvas::fill_text(uint32_t font, std::string_view text, float size, float x, float y, CanvasAlign align,
                       CanvasColor color) {
  Impl& s = *impl_;
  if (font >= s.fonts.size() || text.empty() || !(size > 0.0f)) return;
  const std::string line = valid_utf8(text);
  cairo_t* cr = s.cr;
  cairo_set_font_face(cr, s.fonts[font]);
  cairo_set_font_size(cr, size);
  cairo_font_extents_t font_extents;
  cairo_font_extents(cr, &font_extents);
  cairo_text_extents_t text_extents;
  cairo_text_extents(cr, line.c_str(), &text_extents);
  double left = x;
  // Alignment uses the advance, not the ink extents, so it agrees with text_width.
  if (align == CanvasAlign::Center) left = x - text_extents.x_advance / 2.0;
  if (align == CanvasAlign::Right) left = x - text_extents.x_advance;
  // The middle of the em box sits half way between the ascent line and the descent line.
  const double baseline = y + (font_extents.ascent - font_extents.descent) / 2.0;
  cairo_new_path(cr);
  cairo_move_to(cr, left, baseline);
  s.set_color(color);
  cairo_show_text(cr, line.c_str());
  // Clearing the path drops the current point that show_text leaves at the end of the text.
  cairo_new_path(cr);
}

float Canvas::text_width(uint32_t font, std::string_view text, float size) {
  Impl& s = *impl_;
  if (font >= s.fonts.size() || text.empty() || !(size > 0.0f)) return 0.0f;
  const std::string line = valid_utf8(text);
  cairo_set_font_face(s.cr, s.fonts[font]);
  cairo_set_font_size(s.cr, size);
  cairo_text_extents_t extents;
  cairo_text_extents(s.cr, line.c_str(), &extents);
  return static_cast<float>(extents.x_advance);
}

std::optional<uint32_t> Canvas::load_font(std::span<const uint8_t> bytes, std::string& error) {
  FT_Library library = freetype();
  if (!library) {
    error = "FreeType could not be initialised";
    return std::nullopt;
  }
  if (bytes.empty()) {
    error = "no font data";
    return std::nullopt;
  }
  // The FontData is owned here until Cairo takes it through the user data.
  auto* data = new FontData{std::vector<uint8_t>(bytes.begin(), bytes.end()), nullptr};
  FT_Error status =
      FT_New_Memory_Face(library, data->bytes.data(), static_cast<FT_Long>(data->bytes.size()), 0, &data->face);
  if (status != 0) {
    error = freetype_error_text(status);
    // A plain delete is enough here, because no face was created.
    delete data;
    return std::nullopt;
  }
  if (!FT_IS_SCALABLE(data->face) || data->face->num_glyphs == 0) {
    error = "the font has no scalable glyphs";
    destroy_font_data(data);
    return std::nullopt;
  }
  // Cairo does not take ownership of the FT_Face. Its lifetime is tied to the Cairo face through
  // the user data and destroy_font_data.
  cairo_font_face_t* face = cairo_ft_font_face_create_for_ft_face(data->face, 0);
  if (cairo_font_face_set_user_data(face, &kFontDataKey, data, destroy_font_data) != CAIRO_STATUS_SUCCESS) {
    error = "cairo could not take the font";
    cairo_font_face_destroy(face);
    destroy_font_data(data);
    return std::nullopt;
  }
  impl_->fonts.push_back(face);
  // A font's id is its index in fonts. Fonts are never removed, so ids stay valid for the canvas's
  // life.
  return static_cast<uint32_t>(impl_->fonts.size() - 1);
}

uint32_t Canvas::width() const { return impl_->width; }
uint32_t Canvas::height() const { return impl_->height; }
// The stride can be larger than width x 4 because Cairo pads rows.
uint32_t Canvas::stride() const { return static_cast<uint32_t>(cairo_image_surface_get_stride(impl_->surface)); }

const uint8_t* Canvas::pixels() {
  // Flushing makes pending drawing reach memory before the bytes are read.
  cairo_surface_flush(impl_->surface);
  return cairo_image_surface_get_data(impl_->surface);
}

std::vector<uint8_t> Canvas::rgba() {
  const uint8_t* src = pixels();
  const uint32_t w = width(), h = height(), row = stride();
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x) {
      const uint8_t* p = src + static_cast<size_t>(y) * row + x * 4;  // B, G, R, A premultiplied
      uint8_t* q = out.data() + (static_cast<size_t>(y) * w + x) * 4;
      const unsigned a = p[3];
      // This undoes premultiplication with rounding: value 64 at alpha 128 gives (16320 + 64) /
      // 128 = 128. Fully transparent pixels become 0, and the cap keeps values at or below 255.
      auto straight = [a](unsigned v) { return a == 0 ? 0u : std::min(255u, (v * 255 + a / 2) / a); };
      // The source is B, G, R, A, so bytes 2 and 0 swap places to produce RGBA.
      q[0] = static_cast<uint8_t>(straight(p[2]));
      q[1] = static_cast<uint8_t>(straight(p[1]));
      q[2] = static_cast<uint8_t>(straight(p[0]));
      q[3] = static_cast<uint8_t>(a);
    }
  return out;
}

}  // namespace platform
