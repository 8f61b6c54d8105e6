// Capture helpers without a GPU: row padding, unpadding with the channel swap, error texts, PNG files.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <gtest/gtest.h>

#include "quillat/src/capture.h"
#include "quillat/tests/png_decode.h"

namespace {

namespace fs = std::filesystem;
using quillat::CaptureError;
using quillat::CaptureErrorKind;

using quillat_test::decode_png;
using quillat_test::Decoded;

// Tests the capture helpers without a GPU: padded_row_size rounding, unpad_rows dropping row
// padding with an optional first/third byte swap, the to_string text of each CaptureError kind,
// which texture formats are capturable, and write_png's effect on the file system. names_in
// returns a directory's file names sorted, so a test can compare the whole directory with an exact
// list and catch any leftover intermediate file. The TempDir fixture gives each PNG test its own
// empty directory and removes it afterwards.
std::vector<std::string> names_in(const fs::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

class TempDir : public ::testing::Test {
 protected:
  void SetUp() override {
    // The name joins the process id and the test name, so concurrent test processes and different
    // tests get separate directories.
    dir_ = fs::temp_directory_path() / ("quillat_test_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Removing first clears anything left from an earlier run with the same process id and test
    // name.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  fs::path dir_;
};

// Expected values are width × 4 rounded up to a multiple of 256: width 1000 gives 4000, rounded to
// 4096; width 65 gives 260, rounded to 512; width 0 stays 0.
TEST(PaddedRowSize, RoundsFourBytesPerPixelUpTo256) {
  struct Case {
    uint32_t width;
    uint32_t padded;
  };
  for (const Case c :
       {Case{1280, 5120}, Case{1000, 4096}, Case{1, 256}, Case{64, 256}, Case{65, 512}, Case{720, 3072}, Case{0, 0}}) {
    EXPECT_EQ(quillat::padded_row_size(c.width), c.padded) << "width " << c.width;
  }
}

// A 3 x 2 read-back: each row of 12 pixel bytes padded to 256 with filler that must not appear in the image.
std::vector<uint8_t> padded_readback() {
  std::vector<uint8_t> mapped(256 * 2, 0xEE);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      // Row y starts at y × 256, the padded stride for width 3 (12 bytes rounded up), not at y ×
      // 12.
      uint8_t* p = mapped.data() + y * 256 + x * 4;
      p[0] = static_cast<uint8_t>(10 + x);      // first byte (blue in a BGRA texture)
      p[1] = static_cast<uint8_t>(20 + y);      // green
      p[2] = static_cast<uint8_t>(30 + x + y);  // third byte (red in a BGRA texture)
      p[3] = static_cast<uint8_t>(200 + x);     // alpha
    }
  return mapped;
}

TEST(UnpadRows, BgraRowsLoseTheirPaddingAndSwapRedAndBlue) {
  const std::vector<uint8_t> mapped = padded_readback();
  // With true the first and third bytes swap while green and alpha stay: pixel (1, 1) goes in as
  // 11, 21, 32, 201 and must come out as 32, 21, 11, 201.
  const std::vector<uint8_t> image = quillat::unpad_rows(mapped.data(), 3, 2, true);
  ASSERT_EQ(image.size(), 3u * 2u * 4u);
  for (uint32_t y = 0; y < 2; ++y)
    for (uint32_t x = 0; x < 3; ++x) {
      // The output is tightly packed at 3 × 4 = 12 bytes per row, so pixel (x, y) sits at (y × 3 +
      // x) × 4.
      const uint8_t* p = image.data() + (y * 3 + x) * 4;
      EXPECT_EQ(p[0], 30 + x + y) << x << "," << y;
      EXPECT_EQ(p[1], 20 + y);
      EXPECT_EQ(p[2], 10 + x);
      EXPECT_EQ(p[3], 200 + x);
    }
}

TEST(UnpadRows, RgbaRowsAreCopiedUnchanged) {
  const std::vector<uint8_t> mapped = padded_readback();
  const std::vector<uint8_t> image = quillat::unpad_rows(mapped.data(), 3, 2, false);
  ASSERT_EQ(image.size(), 24u);
  // Output row 0 is the first 12 mapped bytes and row 1 the 12 bytes at offset 256; the 244 filler
  // bytes between them are dropped.
  EXPECT_TRUE(std::equal(image.begin(), image.begin() + 12, mapped.begin()));
  EXPECT_TRUE(std::equal(image.begin() + 12, image.end(), mapped.begin() + 256));
}

// Most kinds print a fixed prefix and the detail text; UnsupportedFormat takes its text from the
// format field, and Write also uses the path field.
TEST(CaptureErrorText, EachVariantShowsItsText) {
  CaptureError poll{CaptureErrorKind::Poll, "device lost", "", WGPUTextureFormat_Undefined};
  CaptureError map{CaptureErrorKind::Map, "buffer destroyed", "", WGPUTextureFormat_Undefined};
  CaptureError format{CaptureErrorKind::UnsupportedFormat, "", "", WGPUTextureFormat_RGBA16Float};
  CaptureError copy{CaptureErrorKind::Copy, "the texture does not allow copy-source use", "",
                    WGPUTextureFormat_Undefined};
  CaptureError write{CaptureErrorKind::Write, "Permission denied", "screenshots/shot_1.png",
                     WGPUTextureFormat_Undefined};
  CaptureError png{CaptureErrorKind::Png, "Image width is zero in IHDR", "", WGPUTextureFormat_Undefined};
  EXPECT_EQ(quillat::to_string(poll), "failed to poll device: device lost");
  EXPECT_EQ(quillat::to_string(map), "failed to map read-back buffer: buffer destroyed");
  EXPECT_EQ(quillat::to_string(format), "unsupported texture format rgba16float; use an 8-bit Rgba8 or Bgra8 format");
  EXPECT_EQ(quillat::to_string(copy), "failed to copy texture: the texture does not allow copy-source use");
  EXPECT_EQ(quillat::to_string(write), "failed to write screenshots/shot_1.png: Permission denied");
  EXPECT_EQ(quillat::to_string(png), "png encoding failed: Image width is zero in IHDR");
}

// The sRGB variants of both 8-bit orders count; 16-bit float, signed 8-bit and depth formats do
// not.
TEST(CapturableFormat, OnlyEightBitRgbaAndBgra) {
  EXPECT_TRUE(quillat::is_capturable_format(WGPUTextureFormat_RGBA8Unorm));
  EXPECT_TRUE(quillat::is_capturable_format(WGPUTextureFormat_RGBA8UnormSrgb));
  EXPECT_TRUE(quillat::is_capturable_format(WGPUTextureFormat_BGRA8Unorm));
  EXPECT_TRUE(quillat::is_capturable_format(WGPUTextureFormat_BGRA8UnormSrgb));
  EXPECT_FALSE(quillat::is_capturable_format(WGPUTextureFormat_RGBA16Float));
  EXPECT_FALSE(quillat::is_capturable_format(WGPUTextureFormat_RGBA8Snorm));
  EXPECT_FALSE(quillat::is_capturable_format(WGPUTextureFormat_Depth32Float));
}

using WritePng = TempDir;

TEST_F(WritePng, RoundTripsPixelsAndLeavesNoTemporaryFile) {
  const uint32_t w = 5, h = 3;
  std::vector<uint8_t> rgba(w * h * 4);
  // Bytes i × 7 + 3, taken modulo 256, differ from channel to channel, so a swapped or shifted
  // channel fails the comparison.
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 7 + 3);
  const fs::path path = dir_ / "shot_1.png";
  EXPECT_FALSE(quillat::write_png(path, rgba, w, h).has_value());
  const Decoded decoded = decode_png(path);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.width, w);
  EXPECT_EQ(decoded.height, h);
  EXPECT_EQ(decoded.rgba, rgba);
  // Only the target remains, so no intermediate file used during the write may be left behind.
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"shot_1.png"});
}

TEST_F(WritePng, ReplacesAnEarlierFileOfTheSameName) {
  const fs::path path = dir_ / "shot_7.png";
  // The earlier file holds plain text, not a PNG, so a successful decode proves its content was
  // replaced.
  std::ofstream(path) << "earlier capture";
  const std::vector<uint8_t> rgba{1, 2, 3, 4};
  EXPECT_FALSE(quillat::write_png(path, rgba, 1, 1).has_value());
  const Decoded decoded = decode_png(path);
  ASSERT_TRUE(decoded.ok);
  EXPECT_EQ(decoded.rgba, rgba);
}

TEST_F(WritePng, MissingDirectoryIsAWriteErrorNamingThePath) {
  const fs::path path = dir_ / "missing" / "shot_2.png";
  const auto error = quillat::write_png(path, std::vector<uint8_t>{0, 0, 0, 255}, 1, 1);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, CaptureErrorKind::Write);
  EXPECT_EQ(quillat::to_string(*error), "failed to write " + path.string() + ": No such file or directory");
  // The missing subdirectory must not be created either.
  EXPECT_TRUE(names_in(dir_).empty());
}

TEST_F(WritePng, EncoderFailureKeepsTheEarlierFileAndLeavesNoPartialPng) {
  const fs::path path = dir_ / "shot_3.png";
  std::ofstream(path) << "earlier capture";
  // A zero width and height make the encoder fail, which must be reported as kind Png rather than
  // Write.
  const auto error = quillat::write_png(path, {}, 0, 0);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, CaptureErrorKind::Png);
  // rfind at position 0 checks only the prefix, since the encoder's own detail text is not fixed
  // here.
  EXPECT_EQ(quillat::to_string(*error).rfind("png encoding failed: ", 0), 0u) << quillat::to_string(*error);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"shot_3.png"});
  std::ifstream in(path);
  std::stringstream content;
  content << in.rdbuf();
  // The earlier file must survive byte for byte.
  EXPECT_EQ(content.str(), "earlier capture");
}

TEST_F(WritePng, TargetThatIsADirectoryFailsCleanly) {
  const fs::path path = dir_ / "shot_4.png";
  // A directory at the target path makes the write fail; afterwards only that directory may remain
  // in dir_.
  fs::create_directory(path);
  const auto error = quillat::write_png(path, std::vector<uint8_t>{0, 0, 0, 255}, 1, 1);
  ASSERT_TRUE(error.has_value());
  EXPECT_EQ(error->kind, CaptureErrorKind::Write);
  EXPECT_EQ(names_in(dir_), std::vector<std::string>{"shot_4.png"});
}

}  // namespace
