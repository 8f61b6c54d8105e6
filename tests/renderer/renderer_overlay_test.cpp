// The 2D overlay: screen geometry through the recording canvas, colours of selected and dimmed items, and the
// Cairo raster of the recorded ops with the embedded font.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "platform/canvas/canvas.h"
#include "src/main/app.h"
#include "src/main/menus.h"
#include "src/renderer/embedded_font.h"
#include "src/renderer/overlay.h"
#include "src/renderer/overlay_canvas.h"

namespace ulvena {
namespace {

using Kind = CanvasOp::Kind;

// Turns 0–255 channel values into the float Rgba that canvas ops record. For example, bytes(240,
// 200, 80, 240) gives about (0.941, 0.784, 0.314, 0.941). The tests compare these values with
// EXPECT_EQ, so each channel must match the recorded float exactly.
Rgba bytes(float r, float g, float b, float a) { return {r / 255.0f, g / 255.0f, b / 255.0f, a / 255.0f}; }

// Shared by the overlay tests: an App whose menus are built for a 1280 x 720 surface, fonts with a
// primary font id, the frame that build_overlay records into, and the dialogue view that inputs()
// copies.
struct OverlayFixture : ::testing::Test {
  App app;
  UiFonts fonts;
  OverlayFrame frame;
  DialogueBoxView box;

  void SetUp() override {
    // An id of 0 is enough to record text ops without a loaded font. The font-less test resets it,
    // and then only rectangles are recorded.
    fonts.primary = 0;
    // The menus are laid out for the same 1280 x 720 size that inputs() reports, so button
    // positions agree with the frame's origin.
    build_menus(app, 1280.0f, 720.0f);
  }

  // The menus are dereferenced here, so build_menus must have run first. The dialogue box is
  // copied at this call, so a test must set box before calling inputs().
  OverlayInputs inputs(GameMode mode) {
    OverlayInputs in;
    in.mode = mode;
    in.width = 1280;
    in.height = 720;
    in.title_menu = &*app.title_menu;
    in.pause_menu = &*app.pause_menu;
    in.dialogue = box;
    return in;
  }

  // Keeps the order in which ops were recorded, so index 0 is the first op of that kind drawn.
  std::vector<const CanvasOp*> of_kind(Kind kind) const {
    std::vector<const CanvasOp*> ops;
    for (const CanvasOp& op : frame.ops)
      if (op.kind == kind) ops.push_back(&op);
    return ops;
  }

  // Returns the first text op whose string matches exactly, or nullptr. Most callers assert
  // non-null before dereferencing.
  const CanvasOp* text(std::string_view line) const {
    for (const CanvasOp& op : frame.ops)
      if (op.kind == Kind::Text && op.text == line) return &op;
    return nullptr;
  }
};

// The canvas-space bounds (min x, min y, max x, max y) of a recorded polygon.
std::array<float, 4> bounds(const CanvasOp& op) {
  // Reads four corners (eight floats), so it only suits quadrilaterals.
  const auto& p = op.points;
  return {std::min({p[0], p[2], p[4], p[6]}), std::min({p[1], p[3], p[5], p[7]}), std::max({p[0], p[2], p[4], p[6]}),
          std::max({p[1], p[3], p[5], p[7]})};
}

// Op coordinates are relative to the surface centre (640, 360), and y grows downward. The veil
// covers the whole screen. The bands run from y 72 to 360 and from -360 to -72, each 288 = 0.4 ×
// 720 tall.
TEST_F(OverlayFixture, TitleScreenGeometry) {
  build_overlay(frame, fonts, inputs(GameMode::Title));
  EXPECT_EQ(frame.width, 1280u);
  EXPECT_EQ(frame.origin_x, 640.0f);
  EXPECT_EQ(frame.origin_y, 360.0f);
  const auto polygons = of_kind(Kind::FillPolygon);
  ASSERT_EQ(polygons.size(), 3u);
  EXPECT_EQ(bounds(*polygons[0]), (std::array<float, 4>{-640, -360, 640, 360}));
  EXPECT_EQ(polygons[0]->color, (Rgba{0.03f, 0.04f, 0.08f, 0.35f}));
  EXPECT_EQ(bounds(*polygons[1]), (std::array<float, 4>{-640, 72, 640, 360}));    // the bottom 40 %
  EXPECT_EQ(bounds(*polygons[2]), (std::array<float, 4>{-640, -360, 640, -72}));  // the top 40 %
  EXPECT_EQ(polygons[2]->color, (Rgba{0.02f, 0.02f, 0.05f, 0.5f}));

  // The heading's middle lies 126 pixels below the centre.
  const CanvasOp* heading = text("Ulvena Fenra");
  ASSERT_NE(heading, nullptr);
  EXPECT_FLOAT_EQ(heading->points[1], 126.0f);
  EXPECT_EQ(heading->points[0], 0.0f);
  EXPECT_EQ(heading->size, 36.0f);
  EXPECT_EQ(heading->align, TextAlign::Center);
  EXPECT_EQ(heading->color, (Rgba{0.95f, 0.9f, 0.7f, 1.0f}));

  // Three buttons 448 wide, centred at y -72, 0 and 72; the first selected.
  const auto fills = of_kind(Kind::FillRoundedRect);
  const auto strokes = of_kind(Kind::StrokeRoundedRect);
  ASSERT_EQ(fills.size(), 3u);
  ASSERT_EQ(strokes.size(), 3u);
  const float centres[3] = {-72, 0, 72};
  for (int i = 0; i < 3; ++i) {
    const auto& p = fills[i]->points;
    EXPECT_FLOAT_EQ(p[0], -224.0f);
    EXPECT_FLOAT_EQ(p[1] + p[3] / 2, centres[i]);
    EXPECT_FLOAT_EQ(p[2], 448.0f);
    EXPECT_FLOAT_EQ(p[3], 48.0f);
    EXPECT_FLOAT_EQ(p[4], 8.0f);
    EXPECT_FLOAT_EQ(strokes[i]->points[5], 2.0f);
  }
  // The selected button has a gold fill and a dark outline; unselected buttons have a dark fill
  // and a light outline.
  EXPECT_EQ(fills[0]->color, bytes(240, 200, 80, 240));
  EXPECT_EQ(strokes[0]->color, bytes(32, 24, 16, 255));
  EXPECT_EQ(fills[1]->color, bytes(16, 18, 24, 224));
  EXPECT_EQ(strokes[1]->color, bytes(208, 208, 224, 255));

  const CanvasOp* new_game = text("New Game");
  ASSERT_NE(new_game, nullptr);
  // -224 + 8: the caption starts one corner radius inside the button's left edge.
  EXPECT_FLOAT_EQ(new_game->points[0], -216.0f);  // left edge + radius
  EXPECT_FLOAT_EQ(new_game->points[1], -72.0f);
  EXPECT_EQ(new_game->size, 24.0f);
  EXPECT_EQ(new_game->align, TextAlign::Left);
  EXPECT_EQ(new_game->color, bytes(32, 24, 16, 255));
  // "Continue" is dimmed: only its caption fades, to half the line colour's alpha.
  EXPECT_EQ(text("Continue")->color, bytes(208, 208, 224, 127));
  EXPECT_EQ(text("Quit")->color, bytes(208, 208, 224, 255));
}

// Moving the selection onto the dimmed item gives it the selected fill and dark caption, and the
// dimming still halves the caption alpha.
TEST_F(OverlayFixture, SelectedDimmedItem) {
  app.title_menu->selected = 1;
  build_overlay(frame, fonts, inputs(GameMode::Title));
  EXPECT_EQ(of_kind(Kind::FillRoundedRect)[1]->color, bytes(240, 200, 80, 240));
  EXPECT_EQ(text("Continue")->color, bytes(32, 24, 16, 127));
  EXPECT_EQ(text("New Game")->color, bytes(208, 208, 224, 255));
}

// The pause screen has one veil and no bands.
TEST_F(OverlayFixture, PauseScreenGeometry) {
  build_overlay(frame, fonts, inputs(GameMode::Paused));
  const auto polygons = of_kind(Kind::FillPolygon);
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(polygons[0]->color, (Rgba{0, 0, 0, 0.5f}));
  const CanvasOp* paused = text("Paused");
  ASSERT_NE(paused, nullptr);
  // 0.25 × 720 = 180 above the centre, minus half the text size 14, gives -194 for the middle of
  // the line.
  EXPECT_FLOAT_EQ(paused->points[1], -194.0f);  // 0.25 H above the centre, size 28
  EXPECT_EQ(paused->color, (Rgba{1, 1, 1, 0.9f}));
  // Buttons 384 wide in a column centred 36 below the surface centre, 63 apart.
  const auto fills = of_kind(Kind::FillRoundedRect);
  ASSERT_EQ(fills.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_FLOAT_EQ(fills[i]->points[2], 384.0f);
    // Button height is 42, so top + 21 is the centre. Centres are 36 + (i - 1) × 63, giving -27,
    // 36 and 99.
    EXPECT_FLOAT_EQ(fills[i]->points[1] + 21.0f, 36.0f + (i - 1) * 63.0f);
  }
  // The outfit label is right-aligned at the right edge less the radius.
  const CanvasOp* label = text("Dressed");
  ASSERT_NE(label, nullptr);
  EXPECT_EQ(label->align, TextAlign::Right);
  // Half the 384 button width puts the right edge at 192; one radius of 8 inside it gives 184.
  EXPECT_FLOAT_EQ(label->points[0], 192.0f - 8.0f);
  EXPECT_FLOAT_EQ(label->points[1], 36.0f);
  EXPECT_EQ(label->size, 22.0f);
}

// The dialogue box spans the full width and 216 rows, from -360 to -144, which is 0.3 of the
// height.
TEST_F(OverlayFixture, DialogueBox) {
  box.speaker = "Merith";
  box.line = "Welcome to";
  build_overlay(frame, fonts, inputs(GameMode::Dialogue));
  const auto polygons = of_kind(Kind::FillPolygon);
  ASSERT_EQ(polygons.size(), 1u);
  EXPECT_EQ(bounds(*polygons[0]), (std::array<float, 4>{-640, -360, 640, -144}));
  EXPECT_EQ(polygons[0]->color, (Rgba{0, 0, 0, 0.7f}));
  const CanvasOp* speaker = text("Merith");
  ASSERT_NE(speaker, nullptr);
  EXPECT_FLOAT_EQ(speaker->points[0], -448.0f);
  EXPECT_NEAR(speaker->points[1], -167.4f, 1e-4);
  EXPECT_EQ(speaker->color, (Rgba{1.0f, 0.85f, 0.5f, 1.0f}));
  EXPECT_EQ(speaker->size, 18.0f);
  const CanvasOp* line = text("Welcome to");
  ASSERT_NE(line, nullptr);
  EXPECT_FLOAT_EQ(line->points[1], -224.0f);
  EXPECT_EQ(line->size, 16.0f);

  // Nothing revealed yet: only the speaker's line.
  box.line = "";
  build_overlay(frame, fonts, inputs(GameMode::Dialogue));
  EXPECT_EQ(of_kind(Kind::Text).size(), 1u);

  // A choice shows its prompt and its options, the cursor's option highlighted.
  box.line.reset();
  box.prompt = "Where to?";
  box.options = {"The hub", "The sea"};
  box.cursor = 1;
  build_overlay(frame, fonts, inputs(GameMode::Dialogue));
  ASSERT_NE(text("Where to?"), nullptr);
  EXPECT_FLOAT_EQ(text("Where to?")->points[1], -224.0f);
  ASSERT_NE(text("The hub"), nullptr);
  ASSERT_NE(text("The sea"), nullptr);
  EXPECT_EQ(text("The sea")->color, (Rgba{1.0f, 0.85f, 0.5f, 1.0f}));
  EXPECT_EQ(text("The hub")->color, (Rgba{1, 1, 1, 0.8f}));
  EXPECT_LT(text("The hub")->points[1], text("The sea")->points[1]);  // first option on top
  for (const CanvasOp* op : of_kind(Kind::Text)) {
    EXPECT_GE(op->points[1], -360.0f);  // all inside the box
    EXPECT_LE(op->points[1], -144.0f);
  }

  // A runner on no node: the box alone.
  box = DialogueBoxView{};
  build_overlay(frame, fonts, inputs(GameMode::Dialogue));
  EXPECT_EQ(frame.ops.size(), 1u);
}

// Without a font, build_overlay records no buttons at all: three polygons on the title screen and
// the single veil when paused.
TEST_F(OverlayFixture, WithoutTheFontOnlyRectanglesAreDrawn) {
  fonts.primary.reset();
  build_overlay(frame, fonts, inputs(GameMode::Title));
  EXPECT_EQ(frame.ops.size(), 3u);
  EXPECT_EQ(of_kind(Kind::FillPolygon).size(), 3u);
  build_overlay(frame, fonts, inputs(GameMode::Paused));
  EXPECT_EQ(frame.ops.size(), 1u);
  // Drawing the menu straight away still draws buttons, without captions.
  frame.ops.clear();
  draw_menu_buttons(*app.title_menu, &frame, fonts);
  EXPECT_EQ(of_kind(Kind::FillRoundedRect).size(), 3u);
  EXPECT_TRUE(of_kind(Kind::Text).empty());
}

// Playing records no ops but still sets the frame size. The calls with a null canvas must simply
// return.
TEST_F(OverlayFixture, PlayingDrawsNothingAndNoCanvasIsHarmless) {
  build_overlay(frame, fonts, inputs(GameMode::Playing));
  EXPECT_TRUE(frame.ops.empty());
  EXPECT_EQ(frame.height, 720u);
  fill_rect(nullptr, 0, 0, 1, 1, {});
  draw_text(nullptr, fonts, "x", 0, 0, 10, {}, TextAlign::Left);
  draw_menu_buttons(*app.title_menu, nullptr, fonts);
}

// Scale 2 doubles the button width, height, radius, stroke, text size and caption inset. The first
// centre moves from -72 to -144, so the column scales about the surface centre. The heading and
// veil are unaffected.
TEST_F(OverlayFixture, UiScaleMultipliesTheMenuOnly) {
  fonts.scale = 2.0f;
  build_overlay(frame, fonts, inputs(GameMode::Title));
  const auto fills = of_kind(Kind::FillRoundedRect);
  ASSERT_EQ(fills.size(), 3u);
  EXPECT_FLOAT_EQ(fills[0]->points[2], 896.0f);
  EXPECT_FLOAT_EQ(fills[0]->points[3], 96.0f);
  EXPECT_FLOAT_EQ(fills[0]->points[4], 16.0f);
  EXPECT_FLOAT_EQ(fills[0]->points[1] + 48.0f, -144.0f);
  EXPECT_FLOAT_EQ(of_kind(Kind::StrokeRoundedRect)[0]->points[5], 4.0f);
  EXPECT_EQ(text("New Game")->size, 48.0f);
  EXPECT_FLOAT_EQ(text("New Game")->points[0], -448.0f + 16.0f);
  EXPECT_EQ(text("Ulvena Fenra")->size, 36.0f);
  EXPECT_FLOAT_EQ(text("Ulvena Fenra")->points[1], 126.0f);
  EXPECT_EQ(bounds(*of_kind(Kind::FillPolygon)[0]), (std::array<float, 4>{-640, -360, 640, 360}));
}

// load_font yields an optional id. The embedded font, loaded first on a fresh canvas, gets id 0.
// Garbage bytes and an empty span both fail and fill in the error text.
TEST(OverlayRaster, EmbeddedFontLoadsAndBrokenFontsReportWhy) {
  platform::Canvas canvas;
  std::string error;
  ASSERT_GT(embedded_ui_font().size(), 100000u);
  EXPECT_EQ(canvas.load_font(embedded_ui_font(), error), 0u) << error;
  const std::vector<uint8_t> garbage(4096, 0x5A);
  EXPECT_FALSE(canvas.load_font(garbage, error));
  EXPECT_FALSE(error.empty());
  error.clear();
  EXPECT_FALSE(canvas.load_font({}, error));
  EXPECT_FALSE(error.empty());
}

// Ints rather than bytes, so channel differences can go negative before std::abs.
struct Pixel {
  int r, g, b, a;
};

// Assumes tightly packed RGBA rows of width × 4 bytes, with no row padding.
Pixel pixel_at(const std::vector<uint8_t>& rgba, uint32_t width, int x, int y) {
  const uint8_t* p = rgba.data() + (size_t(y) * width + x) * 4;
  return {p[0], p[1], p[2], p[3]};
}

// Every channel, alpha included, must lie within the tolerance.
bool near(Pixel p, Pixel q, int tolerance) {
  return std::abs(p.r - q.r) <= tolerance && std::abs(p.g - q.g) <= tolerance && std::abs(p.b - q.b) <= tolerance &&
         std::abs(p.a - q.a) <= tolerance;
}

// Pixels of the region (x0, y0)-(x1, y1) within `tolerance` of the colour, ignoring alpha.
int count_colour(const std::vector<uint8_t>& rgba, uint32_t width, int x0, int y0, int x1, int y1, Pixel colour,
                 int tolerance) {
  // The region is half-open: x0 ≤ x < x1 and y0 ≤ y < y1.
  int n = 0;
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x) {
      Pixel p = pixel_at(rgba, width, x, y);
      // Copying the target's alpha into the sample makes the alpha channel always match.
      p.a = colour.a;
      n += near(p, colour, tolerance);
    }
  return n;
}

// This checks the real raster of the recorded title ops with the embedded font loaded.
TEST_F(OverlayFixture, TitleScreenRasterisesWithTheEmbeddedFont) {
  platform::Canvas canvas;
  std::string error;
  fonts.primary = canvas.load_font(embedded_ui_font(), error);
  ASSERT_TRUE(fonts.primary) << error;
  build_overlay(frame, fonts, inputs(GameMode::Title));
  rasterise_overlay(canvas, frame);
  ASSERT_EQ(canvas.width(), 1280u);
  ASSERT_EQ(canvas.height(), 720u);
  const auto rgba = canvas.rgba();
  // The selected button's fill (240, 200, 80, 240) over the thin veil, right of its caption.
  const Pixel selected = pixel_at(rgba, 1280, 640 + 180, 360 - 72);
  // The expected values are straight-alpha source-over of the fill on the veil. Alpha is 0.941 +
  // 0.35 × 0.059 ≈ 0.962, which gives 245. Red is (240 × 0.941 + 7.65 × 0.35 × 0.059) / 0.962 ≈
  // 235.
  EXPECT_TRUE(near(selected, {235, 196, 78, 245}, 2))
      << selected.r << " " << selected.g << " " << selected.b << " " << selected.a;
  // A plain button's dark fill over the veil.
  const Pixel plain = pixel_at(rgba, 1280, 640 + 180, 360);
  EXPECT_LT(plain.r, 30);
  EXPECT_GT(plain.a, 220);
  // Veil plus band in the corners, veil alone beside the middle.
  EXPECT_NEAR(pixel_at(rgba, 1280, 5, 5).a, std::lround(255 * (0.35 + 0.5 * 0.65)), 2);
  EXPECT_NEAR(pixel_at(rgba, 1280, 5, 360).a, std::lround(255 * 0.35), 2);
  // The heading's letters in their colour around 126 pixels below the centre.
  EXPECT_GT(count_colour(rgba, 1280, 640 - 130, 360 + 126 - 20, 640 + 130, 360 + 126 + 20, {242, 230, 178, 255}, 12),
            150);
  // Dark captions on the selected button, light ones on the others.
  EXPECT_GT(count_colour(rgba, 1280, 640 - 216, 360 - 72 - 12, 640 - 80, 360 - 72 + 12, {32, 24, 16, 255}, 20), 50);
  EXPECT_GT(count_colour(rgba, 1280, 640 - 216, 360 + 72 - 12, 640 - 150, 360 + 72 + 12, {208, 208, 224, 255}, 20), 30);
}

// Every non-transparent pixel lies in exactly one region, and a single-colour region holds only its colour.
::testing::AssertionResult regions_cover(const std::vector<OverlayRegion>& regions, const uint8_t* pixels,
                                         uint32_t width, uint32_t height, uint32_t stride) {
  // Counts how many regions claim each pixel. This catches overlaps, and uncovered pixels that are
  // not fully zero.
  std::vector<int> cover(size_t(width) * height, 0);
  for (const OverlayRegion& r : regions) {
    // Empty or out-of-raster regions are rejected before any pixel is read or counted.
    if (r.x + r.width > width || r.y + r.height > height || r.width == 0 || r.height == 0)
      return ::testing::AssertionFailure() << "region out of the raster or empty at " << r.x << "," << r.y;
    for (uint32_t y = r.y; y < r.y + r.height; ++y)
      for (uint32_t x = r.x; x < r.x + r.width; ++x) {
        ++cover[size_t(y) * width + x];
        uint32_t p;
        // Pixels are compared as native-order 32-bit words, the same packing as
        // OverlayRegion::pixel.
        std::memcpy(&p, pixels + size_t(y) * stride + x * 4, 4);
        if (!r.textured && p != r.pixel)
          return ::testing::AssertionFailure() << "pixel " << x << "," << y << " differs from its region's colour";
      }
  }
  for (uint32_t y = 0; y < height; ++y)
    for (uint32_t x = 0; x < width; ++x) {
      uint32_t p;
      std::memcpy(&p, pixels + size_t(y) * stride + x * 4, 4);
      const int n = cover[size_t(y) * width + x];
      // A fully zero pixel may stay uncovered; anything else must be covered exactly once.
      if (n > 1 || (n == 0 && p != 0))
        return ::testing::AssertionFailure() << "pixel " << x << "," << y << " covered " << n << " times";
    }
  return ::testing::AssertionSuccess();
}

TEST(OverlayRegions, SingleColourRunsAndTexturedMiddles) {
  // Pixels are built as 32-bit words, and overlay_regions reads their bytes back with a stride of
  // W × 4.
  constexpr uint32_t W = 8, H = 6;
  const uint32_t veil = 0x59000000u, box = 0xFF102030u, ink = 0xFFFFFFFFu;
  struct Case {
    const char* name;
    std::vector<uint32_t> pixels;
    std::vector<OverlayRegion> regions;
  };
  auto filled = [&](uint32_t p) { return std::vector<uint32_t>(W * H, p); };
  std::vector<Case> cases;
  cases.push_back({"transparent", filled(0), {}});
  cases.push_back({"one colour", filled(veil), {{0, 0, W, H, false, veil}}});
  {
    // A veil with a box in rows 2-3, columns 3-5, and ink at (4, 3).
    auto p = filled(veil);
    for (uint32_t y = 2; y < 4; ++y)
      for (uint32_t x = 3; x < 6; ++x) p[y * W + x] = box;
    p[3 * W + 4] = ink;
    // Regions are horizontal bands. Rows with the same run layout merge: rows 0–1, rows 2–3 and
    // rows 4–5. Within rows 2–3, the mixed box-and-ink run becomes one textured region with pixel
    // 0, and the veil runs on either side stay single-colour.
    cases.push_back({"box in a veil",
                     p,
                     {{0, 0, W, 2, false, veil},
                      {0, 2, 3, 2, false, veil},
                      {3, 2, 3, 2, true, 0},
                      {6, 2, 2, 2, false, veil},
                      {0, 4, W, 2, false, veil}}});
  }
  {
    // Transparent on the left, a band of another colour on the right: the transparent part is left out.
    auto p = filled(0);
    for (uint32_t y = 0; y < H; ++y)
      for (uint32_t x = 5; x < W; ++x) p[y * W + x] = box;
    cases.push_back({"two colours side by side", p, {{5, 0, 3, H, false, box}}});
  }
  for (const Case& c : cases) {
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.pixels.data());
    const auto regions = overlay_regions(bytes, W, H, W * 4);
    EXPECT_EQ(regions, c.regions) << c.name;
    EXPECT_TRUE(regions_cover(regions, bytes, W, H, W * 4)) << c.name;
  }
  // Rows alternating between two colours need more regions than the compositor takes.
  constexpr uint32_t kRows = kMaxOverlayRegions + 1;
  std::vector<uint32_t> stripes(W * kRows);
  for (uint32_t y = 0; y < kRows; ++y)
    for (uint32_t x = 0; x < W; ++x) stripes[y * W + x] = y % 2 ? veil : box;
  const auto whole = overlay_regions(reinterpret_cast<const uint8_t*>(stripes.data()), W, kRows, W * 4);
  // One row past the cap collapses everything into a single textured region over the whole raster.
  EXPECT_EQ(whole, (std::vector<OverlayRegion>{{0, 0, W, kRows, true, 0}}));
  // At exactly kMaxOverlayRegions rows the split is kept, so the cap is inclusive.
  EXPECT_EQ(overlay_regions(reinterpret_cast<const uint8_t*>(stripes.data()), W, kRows - 1, W * 4).size(), kRows - 1);
}

// The same canvas is reused for each mode. Its own stride is passed, so any row padding is
// skipped.
TEST_F(OverlayFixture, ScreensSplitIntoFewRegionsWithASmallTexturedPart) {
  platform::Canvas canvas;
  std::string error;
  fonts.primary = canvas.load_font(embedded_ui_font(), error);
  ASSERT_TRUE(fonts.primary) << error;
  box.speaker = "Merith";
  box.line = "The tide brings the old songs back.";
  for (GameMode mode : {GameMode::Title, GameMode::Paused, GameMode::Dialogue}) {
    build_overlay(frame, fonts, inputs(mode));
    rasterise_overlay(canvas, frame);
    const auto regions = overlay_regions(canvas.pixels(), canvas.width(), canvas.height(), canvas.stride());
    EXPECT_TRUE(regions_cover(regions, canvas.pixels(), canvas.width(), canvas.height(), canvas.stride()));
    uint64_t textured = 0;
    for (const OverlayRegion& r : regions) textured += r.textured ? uint64_t(r.width) * r.height : 0;
    // The veils and boxes are single colours; only the text and the buttons need the texture.
    EXPECT_LT(textured, 1280u * 720u / 4) << int(mode);
    EXPECT_LE(regions.size(), 40u) << int(mode);
  }
}

// 0xff and 0xfe never occur in UTF-8, and 0xe2 0x82 is a three-byte sequence cut short.
TEST(OverlayRaster, MalformedTextDoesNotStopLaterDrawing) {
  platform::Canvas canvas;
  std::string error;
  auto font = canvas.load_font(embedded_ui_font(), error);
  ASSERT_TRUE(font) << error;
  canvas.resize(64, 32, 1.0f);
  // With no translation, canvas coordinates are raw pixels, so the square covers columns 40–59 and
  // rows 4–27.
  canvas.set_translation(0, 0);
  canvas.fill_text(*font, "bad \xff\xfe text \xe2\x82", 12, 2, 16, platform::CanvasAlign::Left, {1, 1, 1, 1});
  const float square[8] = {40, 4, 60, 4, 60, 28, 40, 28};
  canvas.fill_polygon(square, {1, 0, 0, 1});
  const auto rgba = canvas.rgba();
  // The polygon drawn after the bad text still fills, so the text error did not stop the canvas.
  EXPECT_TRUE(near(pixel_at(rgba, 64, 50, 16), {255, 0, 0, 255}, 1));
  int lit = 0;
  // Some ink appears left of the square in rows 14 or 18, so the readable parts of the string were
  // still drawn.
  for (int x = 0; x < 38; ++x) lit += pixel_at(rgba, 64, x, 14).a > 0 || pixel_at(rgba, 64, x, 18).a > 0;
  EXPECT_GT(lit, 5);
}

}  // namespace
}  // namespace ulvena
