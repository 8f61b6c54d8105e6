// The Khronos sample models read without error: embedded PNG and JPEG textures, skinned and animated files,
// a sparse accessor, an external .bin and data URIs (which a level file never reads).
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>

#include "pendrik/src/scene/glb.h"
#include "pendrik/src/scene/scene.h"

namespace pendrik {
namespace {

// The shared test data sits beside the repository; CMake passes the folder in.
const std::string kSamples = PENDRIK_SAMPLE_MODELS "/";

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

LevelScene load_glb_bytes(const std::vector<uint8_t>& bytes) {
  auto chunks = parse_glb(bytes);
  EXPECT_TRUE(std::holds_alternative<GlbChunks>(chunks));
  if (!std::holds_alternative<GlbChunks>(chunks)) return {};
  auto& c = std::get<GlbChunks>(chunks);
  auto r = load_scene(c.json, c.bin);
  if (auto* e = std::get_if<std::string>(&r)) {
    ADD_FAILURE() << *e;
    return {};
  }
  return std::get<LevelScene>(std::move(r));
}

class Samples : public ::testing::Test {
 protected:
  void SetUp() override {
    // Missing samples are a broken checkout, not a reason to pass without testing anything.
    ASSERT_TRUE(std::ifstream(kSamples + "BoxTextured/BoxTextured.glb")) << "sample models missing under " << kSamples;
  }
};

TEST_F(Samples, BinaryFilesLoadWithMeshesAndTextures) {
  struct Case {
    const char* file;
    size_t images;
    size_t min_meshes;
  } cases[] = {
      {"BoxTextured/BoxTextured.glb", 1, 1},
      {"CesiumMan/CesiumMan.glb", 1, 1},
      {"Fox/Fox.glb", 1, 1},
      {"BoxAnimated/BoxAnimated.glb", 0, 2},
      {"RiggedFigure/RiggedFigure.glb", 0, 1},
      {"RiggedSimple/RiggedSimple.glb", 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    LevelScene s = load_glb_bytes(read_file(kSamples + c.file));
    EXPECT_EQ(s.images.size(), c.images);
    for (const SceneImage& img : s.images) EXPECT_EQ(img.pixels.size(), size_t(img.width) * img.height * 4);
    ASSERT_GE(s.meshes.size(), c.min_meshes);
    for (const SceneMesh& m : s.meshes) {
      EXPECT_FALSE(m.vertices.empty());
      EXPECT_FALSE(m.indices.empty());
      for (const SceneVertex& v : m.vertices) {
        const float len = std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]);
        EXPECT_NEAR(len, 1.0f, 1e-3f);
      }
    }
  }
}

TEST_F(Samples, TexturedBoxCarriesItsImage) {
  LevelScene s = load_glb_bytes(read_file(kSamples + "BoxTextured/BoxTextured.glb"));
  ASSERT_EQ(s.images.size(), 1u);
  EXPECT_GT(s.images[0].width, 1u);
  ASSERT_EQ(s.meshes.size(), 1u);
  EXPECT_EQ(s.meshes[0].texture, 0u);
  EXPECT_EQ(s.meshes[0].vertices.size(), 24u);
  EXPECT_EQ(s.meshes[0].indices.size(), 36u);
}

TEST_F(Samples, JpegTextureDecodes) {
  LevelScene s = load_glb_bytes(read_file(kSamples + "CesiumMan/CesiumMan.glb"));
  ASSERT_EQ(s.images.size(), 1u);
  // A real photo-like texture: not a single flat colour.
  const auto& px = s.images[0].pixels;
  bool varied = false;
  for (size_t i = 4; i < px.size() && !varied; i += 4) varied = px[i] != px[0];
  EXPECT_TRUE(varied);
}

TEST_F(Samples, TextFilesReadWithoutTheirBuffers) {
  // A level reads buffer data only from its binary chunk: the external .bin and the data URIs stay unread, so
  // the meshes come without vertices, and nothing fails.
  for (const char* file : {"SimpleSparseAccessor/SimpleSparseAccessor.gltf", "SimpleSkin/SimpleSkin.gltf"}) {
    SCOPED_TRACE(file);
    auto json = read_file(kSamples + file);
    auto r = load_scene(json, std::nullopt);
    ASSERT_TRUE(std::holds_alternative<LevelScene>(r)) << std::get<std::string>(r);
    const LevelScene& s = std::get<LevelScene>(r);
    ASSERT_EQ(s.meshes.size(), 1u);
    EXPECT_TRUE(s.meshes[0].vertices.empty());
  }
}

TEST_F(Samples, SparseAccessorPackedIntoAGlb) {
  // The same sample with its .bin as the binary chunk: the sparse values lift three vertices of the grid.
  auto doc = nlohmann::ordered_json::parse(read_file(kSamples + "SimpleSparseAccessor/SimpleSparseAccessor.gltf"));
  doc["buffers"][0].erase("uri");
  const std::string text = doc.dump();
  const auto bin = read_file(kSamples + "SimpleSparseAccessor/SimpleSparseAccessor.bin");
  auto glb = write_glb({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, std::span<const uint8_t>(bin));
  LevelScene s = load_glb_bytes(glb);
  ASSERT_EQ(s.meshes.size(), 1u);
  const auto& v = s.meshes[0].vertices;
  ASSERT_EQ(v.size(), 14u);
  EXPECT_EQ(s.meshes[0].indices.size(), 36u);
  int lifted = 0;
  float top = 0.0f;
  for (const auto& vert : v) {
    top = std::max(top, vert.position[1]);
    if (vert.position[1] > 1.0f && vert.position[0] > 0.5f && vert.position[0] < 5.5f) ++lifted;
  }
  EXPECT_EQ(top, 4.0f);  // the accessor's max
  EXPECT_EQ(lifted, 3);
}

}  // namespace
}  // namespace pendrik
