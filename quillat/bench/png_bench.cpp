// Encoding cost of a screenshot: one 1280x720 frame of game-like content written as a PNG file.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <vector>

#include "quillat/src/capture.h"

namespace {

// Sky gradient, shaded ground with a fine texture, a few flat-coloured shapes and smooth lighting: what a
// frame of the game looks like to the compressor (a flat or random picture would flatter or punish it).
std::vector<uint8_t> game_like_frame(uint32_t width, uint32_t height) {
  std::vector<uint8_t> rgba(static_cast<size_t>(width) * height * 4);
  uint32_t noise = 12345;
  for (uint32_t y = 0; y < height; ++y) {
    for (uint32_t x = 0; x < width; ++x) {
      noise = noise * 1664525u + 1013904223u;
      uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
      const float v = static_cast<float>(y) / static_cast<float>(height);
      float r, g, b;
      if (v < 0.45f) {
        r = 90 + 100 * v, g = 140 + 90 * v, b = 230 - 40 * v;
      } else {
        const float shade = 0.6f + 0.4f * std::sin(static_cast<float>(x) * 0.01f + v * 7.0f);
        const float grain = static_cast<float>((noise >> 24) & 15);
        r = (70 + grain) * shade, g = (120 + grain) * shade, b = (50 + grain) * shade;
      }
      const float dx = static_cast<float>(x) - 640.0f, dy = static_cast<float>(y) - 420.0f;
      if (dx * dx / 9.0f + dy * dy < 6400.0f) r = 200, g = 60 + 0.3f * static_cast<float>(y % 64), b = 70;
      if (x % 200 < 40 && y > 300 && y < 500) r = 120, g = 110, b = 100;
      p[0] = static_cast<uint8_t>(std::fmin(r, 255.0f));
      p[1] = static_cast<uint8_t>(std::fmin(g, 255.0f));
      p[2] = static_cast<uint8_t>(std::fmin(b, 255.0f));
      p[3] = 255;
    }
  }
  return rgba;
}

void BM_WriteScreenshotPng(benchmark::State& state) {
  const uint32_t width = 1280, height = 720;
  const std::vector<uint8_t> rgba = game_like_frame(width, height);
  const std::filesystem::path path = std::filesystem::temp_directory_path() / "quillat_png_bench.png";
  for (auto _ : state) {
    if (auto error = quillat::write_png(path, rgba, width, height)) state.SkipWithError(error->message.c_str());
  }
  state.counters["file_kB"] = static_cast<double>(std::filesystem::file_size(path)) / 1024.0;
  std::filesystem::remove(path);
}
BENCHMARK(BM_WriteScreenshotPng)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
