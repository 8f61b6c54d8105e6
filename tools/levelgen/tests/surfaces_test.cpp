// The level generator's surfaces and sign boards: seamless repeats, the same pixels for the same seed, inked
// letters inside the board's frame.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "tools/levelgen/sign_board.h"
#include "tools/levelgen/textures.h"

namespace levelgen {
namespace {

// Mean absolute difference, over all channels, between column a and column b (or rows, when `rows`).
double line_difference(const Image& img, int a, int b, bool rows) {
  double sum = 0;
  const int n = rows ? img.width : img.height;
  for (int i = 0; i < n; ++i)
    for (int c = 0; c < 3; ++c) {
      const size_t pa = rows ? (size_t(a) * img.width + i) : (size_t(i) * img.width + a);
      const size_t pb = rows ? (size_t(b) * img.width + i) : (size_t(i) * img.width + b);
      sum += std::abs(int(img.rgba[pa * 4 + c]) - int(img.rgba[pb * 4 + c]));
    }
  return sum / (n * 3);
}

constexpr Surface kTiled[] = {Surface::Grass,    Surface::Flagstones, Surface::ForestFloor, Surface::MossyPath,
                              Surface::DuskMoss, Surface::DuskStone,  Surface::Icing,       Surface::CandyTiles,
                              Surface::Snow,     Surface::IceSlabs,   Surface::SandRipples, Surface::PackedEarth,
                              Surface::Basalt,   Surface::Ash,        Surface::Lava,        Surface::WetSand,
                              Surface::Planks,   Surface::Water};

// A repeat laid next to itself shows no seam: across the wrap (last line to first) the picture changes no more
// than between neighbouring lines inside it, give or take a little.
TEST(Surfaces, RepeatWithoutSeams) {
  for (Surface kind : kTiled) {
    SCOPED_TRACE(int(kind));
    const Image img = make_surface(kind, 256, 256, 42, {0.6, 0.5, 0.4, 1});
    ASSERT_EQ(img.rgba.size(), 256u * 256u * 4u);
    for (bool rows : {false, true}) {
      double inside = 0;
      for (int k = 1; k < 255; ++k) inside += line_difference(img, k - 1, k, rows);
      inside /= 254;
      EXPECT_LT(line_difference(img, 255, 0, rows), inside * 2.5 + 4) << (rows ? "rows" : "columns");
    }
  }
}

TEST(Surfaces, SameSeedSamePixelsOtherSeedOthers) {
  for (Surface kind : kTiled) {
    SCOPED_TRACE(int(kind));
    const Image a = make_surface(kind, 128, 128, 7, {0.5, 0.5, 0.5, 1});
    EXPECT_EQ(a.rgba, make_surface(kind, 128, 128, 7, {0.5, 0.5, 0.5, 1}).rgba);
    EXPECT_NE(a.rgba, make_surface(kind, 128, 128, 8, {0.5, 0.5, 0.5, 1}).rgba);
  }
}

// Lava must read hot beside the basalt around it: bright and red-orange on average.
TEST(Surfaces, LavaIsBrightAndHotBasaltDark) {
  auto mean = [](const Image& img, int c) {
    double s = 0;
    for (size_t i = 0; i < img.rgba.size(); i += 4) s += img.rgba[i + c];
    return s / (img.rgba.size() / 4);
  };
  const Image lava = make_surface(Surface::Lava, 256, 256, 1, {1, 1, 1, 1});
  const Image basalt = make_surface(Surface::Basalt, 256, 256, 1, {0.22, 0.19, 0.18, 1});
  EXPECT_GT(mean(lava, 0), 170);
  EXPECT_GT(mean(lava, 0), mean(lava, 2) + 100);
  EXPECT_LT(mean(basalt, 0) + mean(basalt, 1) + mean(basalt, 2), 3 * 100);
}

// Dark paint shows inside the frame only where the words are: a short text leaves the board's left and right
// ends bare, a long one is wrapped and inks more of it; nothing is painted over the frame.
TEST(SignBoards, LettersInsideTheFrame) {
  auto dark_columns = [](const Image& img, int x0, int x1) {
    int n = 0;
    for (int x = x0; x < x1; ++x)
      for (int y = 30; y < kSignHeight - 30; ++y) {
        const uint8_t* p = &img.rgba[(size_t(y) * img.width + x) * 4];
        if (p[0] + p[1] + p[2] < 120) {
          ++n;
          break;
        }
      }
    return n;
  };
  std::string error;
  const Image blank = make_surface(Surface::SignBoard, kSignWidth, kSignHeight, 5, {0.6, 0.45, 0.3, 1});
  const Image shortest = letter_sign_board("Hi", 5, {0.6, 0.45, 0.3, 1}, error);
  ASSERT_EQ(error, "");
  ASSERT_EQ(shortest.width, kSignWidth);
  ASSERT_EQ(shortest.height, kSignHeight);
  EXPECT_EQ(dark_columns(blank, 12, kSignWidth - 12), 0);
  EXPECT_GT(dark_columns(shortest, kSignWidth / 2 - 40, kSignWidth / 2 + 40), 20);
  EXPECT_EQ(dark_columns(shortest, 12, kSignWidth / 2 - 120), 0);
  const Image longest = letter_sign_board("Here rests the first queen of the sands", 5, {0.6, 0.45, 0.3, 1}, error);
  EXPECT_GT(dark_columns(longest, 12, kSignWidth - 12), kSignWidth / 2);
  // The frame (the outer 10 pixels) is the blank board's, untouched by the letters.
  for (int y = 0; y < kSignHeight; ++y)
    for (int x : {0, 5, kSignWidth - 6, kSignWidth - 1})
      for (int c = 0; c < 3; ++c)
        ASSERT_EQ(longest.rgba[(size_t(y) * kSignWidth + x) * 4 + c], blank.rgba[(size_t(y) * kSignWidth + x) * 4 + c]);
  EXPECT_EQ(letter_sign_board("Hi", 5, {0.6, 0.45, 0.3, 1}, error).rgba, shortest.rgba);
}

}  // namespace
}  // namespace levelgen
