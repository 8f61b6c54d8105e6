// Cube geometry and the CPU mip chains of model textures.
#include <gtest/gtest.h>

#include <cmath>
#include <set>

#include "src/renderer/gpu_mesh.h"
#include "src/renderer/model_texture.h"

namespace ulvena {
namespace {

using V3 = std::array<float, 3>;

V3 sub(V3 a, V3 b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
V3 cross3(V3 a, V3 b) { return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]}; }
float dot3(V3 a, V3 b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

TEST(Cube, CornersStandOnTheGround) {
  for (float edge : {1.2f, 0.3f}) {
    const auto vertices = cube_vertices(edge);
    std::set<float> xs, ys, zs;
    for (const Vertex& v : vertices) {
      xs.insert(v.position[0]);
      ys.insert(v.position[1]);
      zs.insert(v.position[2]);
      EXPECT_EQ(v.uv, (std::array<float, 2>{0, 0}));
      EXPECT_EQ(v.joints, (std::array<uint32_t, 4>{0, 0, 0, 0}));
      EXPECT_EQ(v.weights, (std::array<float, 4>{1, 0, 0, 0}));
    }
    EXPECT_EQ(xs, (std::set<float>{-edge / 2, edge / 2})) << edge;
    EXPECT_EQ(zs, (std::set<float>{-edge / 2, edge / 2})) << edge;
    EXPECT_EQ(ys, (std::set<float>{0.0f, edge})) << edge;
  }
  EXPECT_EQ(sizeof(cube_vertices(1.0f)), 1824u);
  EXPECT_EQ(sizeof(cube_indices()), 72u);
}

TEST(Cube, IndicesAndWindingFaceOutward) {
  const auto indices = cube_indices();
  for (uint16_t f = 0; f < 6; ++f) {
    const uint16_t b = 4 * f;
    const uint16_t expected[6] = {b, uint16_t(b + 1), uint16_t(b + 2), b, uint16_t(b + 2), uint16_t(b + 3)};
    for (int k = 0; k < 6; ++k) EXPECT_EQ(indices[6 * f + k], expected[k]);
  }
  // Counter-clockwise seen from outside: each triangle's winding normal is the face normal and points away
  // from the box's centre.
  const auto v = cube_vertices(1.2f);
  const V3 centre{0, 0.6f, 0};
  for (size_t t = 0; t < 36; t += 3) {
    const V3 a = v[indices[t]].position, b = v[indices[t + 1]].position, c = v[indices[t + 2]].position;
    const V3 n = cross3(sub(b, a), sub(c, a));
    EXPECT_GT(dot3(n, v[indices[t]].normal), 0.0f) << "triangle " << t / 3;
    EXPECT_GT(dot3(v[indices[t]].normal, sub(a, centre)), 0.0f) << "triangle " << t / 3;
  }
}

TEST(Cube, Colours) {
  const auto v = cube_vertices(1.2f);
  EXPECT_EQ(v[0].color, (V3{0.8f, 0.2f, 0.1f}));
  EXPECT_EQ(v[2].color, (V3{0.9f, 0.5f, 0.1f}));
  EXPECT_EQ(v[4].color, (V3{0.6f, 0.3f, 0.1f}));
  EXPECT_EQ(v[6].color, (V3{0.5f, 0.1f, 0.05f}));
  EXPECT_EQ(v[16].color, (V3{0.8f, 0.6f, 0.4f}));
  EXPECT_EQ(v[18].color, (V3{0.9f, 0.8f, 0.2f}));
  EXPECT_EQ(v[19].color, v[10].color);  // the top's back edge matches the +x face's upper edge
  EXPECT_EQ(v[20].color, (V3{0.5f, 0.1f, 0.05f}));
  EXPECT_EQ(v[22].color, (V3{0.6f, 0.3f, 0.1f}));
}

std::vector<uint8_t> image(uint32_t w, uint32_t h, uint8_t (*texel)(uint32_t x, uint32_t y, int c)) {
  std::vector<uint8_t> pixels(size_t(w) * h * 4);
  for (uint32_t y = 0; y < h; ++y)
    for (uint32_t x = 0; x < w; ++x)
      for (int c = 0; c < 4; ++c) pixels[(size_t(y) * w + x) * 4 + c] = texel(x, y, c);
  return pixels;
}

TEST(MipChain, LevelCountsAndSizes) {
  struct Case {
    uint32_t w, h, levels;
  };
  for (const Case& c : {Case{1024, 256, 11}, Case{3, 3, 2}, Case{1, 1, 1}, Case{2, 1, 2}, Case{1, 7, 3},
                        Case{640, 480, 10}, Case{0, 4, 0}})
    EXPECT_EQ(mip_level_count(c.w, c.h), c.levels) << c.w << "x" << c.h;
  const auto chain = build_mip_chain(std::vector<uint8_t>(1024 * 256 * 4, 7), 1024, 256);
  ASSERT_EQ(chain.size(), 11u);
  const std::pair<uint32_t, uint32_t> tail[3] = {{4, 1}, {2, 1}, {1, 1}};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(chain[8 + k].width, tail[k].first);
    EXPECT_EQ(chain[8 + k].height, tail[k].second);
    EXPECT_EQ(chain[8 + k].pixels, std::vector<uint8_t>(tail[k].first * 4, 7));
  }
}

TEST(MipChain, TruncatedMeansOfTheBlockBefore) {
  // 3 x 3: the 1 x 1 level is the truncated mean of the four upper-left texels; row and column 2 are ignored.
  const auto three = image(3, 3, [](uint32_t x, uint32_t y, int c) -> uint8_t {
    if (x == 2 || y == 2) return 250;
    const uint8_t block[2][2] = {{10, 11}, {12, 14}};  // sum 47: mean 11.75 truncates to 11
    return static_cast<uint8_t>(block[y][x] + c);
  });
  const auto chain = build_mip_chain(three, 3, 3);
  ASSERT_EQ(chain.size(), 2u);
  EXPECT_EQ(chain[1].pixels, (std::vector<uint8_t>{11, 12, 13, 14}));
  EXPECT_EQ(chain[0].pixels, three);

  // One texel high: horizontal pairs; one texel wide: vertical pairs.
  const std::vector<uint8_t> row{10, 20, 30, 255, 13, 21, 30, 0};
  EXPECT_EQ(build_mip_chain(row, 2, 1)[1].pixels, (std::vector<uint8_t>{11, 20, 30, 127}));
  EXPECT_EQ(build_mip_chain(row, 1, 2)[1].pixels, (std::vector<uint8_t>{11, 20, 30, 127}));

  // Each level comes from the level before, not from the original image.
  const auto four = image(4, 1, [](uint32_t x, uint32_t, int) -> uint8_t { return uint8_t((x + 1) / 2); });
  const auto chain4 = build_mip_chain(four, 4, 1);  // 0, 1, 1, 2
  ASSERT_EQ(chain4.size(), 3u);
  EXPECT_EQ(chain4[1].pixels[0], 0);  // floor(1 / 2)
  EXPECT_EQ(chain4[1].pixels[4], 1);  // floor(3 / 2)
  EXPECT_EQ(chain4[2].pixels[0], 0);  // floor((0 + 1) / 2), where the image's own mean would give 1
}

TEST(ModelImage, WhichImagesCanBecomeTextures) {
  struct Case {
    size_t bytes;
    uint32_t w, h;
    bool usable;
  };
  const Case cases[] = {
      {16, 2, 2, true},
      {64, 2, 2, true},  // extra bytes are ignored
      {15, 2, 2, false},
      {0, 0, 4, false},
      {16, 4, 0, false},
      {8192u * 4, 8192, 1, true},
      {8193u * 4, 8193, 1, false},  // above the device's largest side
  };
  for (const Case& c : cases)
    EXPECT_EQ(model_image_usable(c.bytes, c.w, c.h, 8192), c.usable) << c.bytes << " " << c.w << "x" << c.h;
}


TEST(ModelImage, PreparedSideBySideAsEachAlone) {
  // Images of many sizes prepared together (spread over several threads) give each image exactly the chain it
  // gets alone, in the images' order; an image that cannot be a texture becomes one white texel.
  std::vector<std::vector<uint8_t>> pixels;
  std::vector<ModelImage> images;
  const std::pair<uint32_t, uint32_t> sizes[] = {{3, 3}, {64, 16}, {1, 1}, {257, 129}, {0, 4}, {9000, 1}, {128, 128}};
  for (auto [w, h] : sizes)
    pixels.push_back(image(w, h, [](uint32_t x, uint32_t y, int c) -> uint8_t { return uint8_t(x * 7 + y * 13 + c * 31); }));
  for (size_t i = 0; i < pixels.size(); ++i) images.push_back({pixels[i], sizes[i].first, sizes[i].second});
  images.push_back({std::span<const uint8_t>(pixels[1]).first(10), 64, 16});  // too few bytes

  const std::vector<PreparedTexture> prepared = prepare_model_textures(images, 8192);
  ASSERT_EQ(prepared.size(), images.size());
  for (size_t i = 0; i < images.size(); ++i) {
    const ModelImage& im = images[i];
    const bool usable = model_image_usable(im.pixels.size(), im.width, im.height, 8192);
    const std::vector<MipLevel> alone =
        usable ? build_mip_chain(im.pixels, im.width, im.height) : build_mip_chain(std::vector<uint8_t>(4, 255), 1, 1);
    ASSERT_EQ(prepared[i].chain.size(), alone.size()) << "image " << i;
    for (size_t k = 0; k < alone.size(); ++k) {
      EXPECT_EQ(prepared[i].chain[k].width, alone[k].width) << "image " << i << " level " << k;
      EXPECT_EQ(prepared[i].chain[k].height, alone[k].height) << "image " << i << " level " << k;
      EXPECT_EQ(prepared[i].chain[k].pixels, alone[k].pixels) << "image " << i << " level " << k;
    }
  }
  EXPECT_EQ(prepared[4].chain.size(), 1u);  // 0 x 4
  EXPECT_EQ(prepared[5].chain.size(), 1u);  // wider than the device allows
  EXPECT_EQ(prepared[7].chain[0].pixels, std::vector<uint8_t>(4, 255));
}

}  // namespace
}  // namespace ulvena
