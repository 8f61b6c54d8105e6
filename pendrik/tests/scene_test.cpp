// The level scene reader on small files built with tinygltf's writer: matrices, extras, spawn, primitives,
// materials and images.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "pendrik/src/scene/glb.h"
#include "pendrik/src/scene/scene.h"
#include "pendrik/tests/glb_builder.h"

namespace pendrik {
namespace {

using testing::Extras;
using testing::GlbBuilder;
using tinygltf::Value;

LevelScene load_bytes(const std::vector<uint8_t>& bytes) {
  auto chunks = parse_glb(bytes);
  if (auto* err = std::get_if<std::string>(&chunks)) {
    ADD_FAILURE() << *err;
    return {};
  }
  auto& c = std::get<GlbChunks>(chunks);
  auto scene = load_scene(c.json, c.bin);
  if (auto* err = std::get_if<std::string>(&scene)) {
    ADD_FAILURE() << *err;
    return {};
  }
  return std::get<LevelScene>(std::move(scene));
}

LevelScene load(GlbBuilder& b) { return load_bytes(b.glb()); }

TEST(LoadScene, ExtensionsRequiredIsIgnored) {
  GlbBuilder b;
  b.model.extensionsRequired = {"KHR_draco_mesh_compression"};
  b.model.extensionsUsed = {"KHR_draco_mesh_compression"};
  b.add_node(b.add_quad());
  LevelScene s = load(b);
  ASSERT_EQ(s.meshes.size(), 1u);
  EXPECT_EQ(s.meshes[0].vertices.size(), 4u);
}

TEST(LoadScene, MatrixWinsOverTrsAndChildrenInheritScale) {
  GlbBuilder b;
  int parent = b.add_node(-1, {}, {100, 100, 100});
  b.model.nodes[parent].matrix = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};  // scale 2, move (1, 2, 3)
  int child = b.add_node(b.add_quad(), {}, {5, 0, 0}, false);
  b.model.nodes[parent].children = {child};
  LevelScene s = load(b);
  ASSERT_EQ(s.nodes.size(), 2u);
  EXPECT_EQ(translation_of(s.nodes[0].matrix), (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(translation_of(s.nodes[1].matrix), (std::array<float, 3>{11, 2, 3}));
  ASSERT_EQ(s.meshes.size(), 1u);
  // Corner (1, 0, 1) of the quad: 2 x ((1, 0, 1) + (5, 0, 0)) + (1, 2, 3).
  EXPECT_EQ(s.meshes[0].vertices[2].position[0], 13.0f);
  EXPECT_EQ(s.meshes[0].vertices[2].position[1], 2.0f);
  EXPECT_EQ(s.meshes[0].vertices[2].position[2], 5.0f);
}

TEST(LoadScene, RotationAndTranslationCompose) {
  GlbBuilder b;
  int n = b.add_node(b.add_quad(), {}, {0, 1, 0});
  const double h = std::sqrt(0.5);
  b.model.nodes[n].rotation = {0, h, 0, h};  // 90 degrees about +y: x goes to -z
  LevelScene s = load(b);
  const auto& v = s.meshes[0].vertices[3];  // local (1, 0, -1)
  EXPECT_NEAR(v.position[0], -1.0f, 1e-6f);
  EXPECT_NEAR(v.position[1], 1.0f, 1e-6f);
  EXPECT_NEAR(v.position[2], -1.0f, 1e-6f);
  EXPECT_NEAR(s.nodes[0].matrix[2], -1.0f, 1e-6f);  // first column (0, 0, -1)
}

TEST(LoadScene, GeneralRotationGivesEveryMatrixEntry) {
  // q = (1, 2, 3, 4) / sqrt(30): every product of two components differs, so each sign of the rotation matrix
  // shows. Columns worked out by hand, in thirtieths: (4, 28, -10), (-20, 10, 20), (22, 4, 20).
  GlbBuilder b;
  const int n = b.add_node(-1, {}, {0, 0, 0});
  const double k = 1.0 / std::sqrt(30.0);
  b.model.nodes[n].rotation = {1 * k, 2 * k, 3 * k, 4 * k};
  b.model.nodes[n].scale = {1, 2, 3};
  LevelScene s = load(b);
  ASSERT_EQ(s.nodes.size(), 1u);
  const float expected[12] = {4, 28, -10, 0, -40, 20, 40, 0, 66, 12, 60, 0};  // scaled by (1, 2, 3) per column
  for (int i = 0; i < 12; ++i) EXPECT_NEAR(s.nodes[0].matrix[i], expected[i] / 30.0f, 1e-6f) << i;
}

TEST(LoadScene, ExtrasGiveStringsDecorativeAndSpawn) {
  GlbBuilder b;
  b.add_node(-1, {{"door", Value(std::string("leaf_kingdom"))}, {"sign", Value(std::string("Welcome"))}});
  b.add_node(-1,
             {{"door", Value(5)}, {"decorative", Value(std::string("true"))}, {"spawn", Value(std::string("true"))}});
  b.add_node(-1, {{"spawn", Value(true)}}, {1, 2, 3});
  b.add_node(b.add_quad(), {{"decorative", Value(true)}, {"enemy", Value(std::string("orc"))}});
  b.add_node(-1, {{"spawn", Value(true)}}, {4, 5, 6});
  b.add_node(-1, {{"spawn", Value(1)}, {"npc", Value(std::string("ivo"))}}, {7, 8, 9});
  LevelScene s = load(b);
  ASSERT_EQ(s.nodes.size(), 6u);
  EXPECT_EQ(s.nodes[0].door, "leaf_kingdom");
  EXPECT_EQ(s.nodes[0].sign, "Welcome");
  EXPECT_FALSE(s.nodes[1].door.has_value());  // a number is no door
  EXPECT_FALSE(s.nodes[1].decorative);        // the string "true" is not true
  EXPECT_TRUE(s.nodes[3].decorative);
  EXPECT_EQ(s.nodes[5].npc, "ivo");
  // The later spawn node wins; a string or a number is no spawn.
  EXPECT_TRUE(s.has_spawn);
  EXPECT_EQ(s.spawn, (std::array<float, 3>{4, 5, 6}));
  ASSERT_EQ(s.meshes.size(), 1u);
  EXPECT_TRUE(s.meshes[0].decorative);
  EXPECT_EQ(s.meshes[0].enemy, "orc");
}

TEST(LoadScene, NoSpawnNode) {
  GlbBuilder b;
  b.add_node(b.add_quad(), {{"spawn", Value(false)}});
  EXPECT_FALSE(load(b).has_spawn);
}

TEST(LoadScene, PrimitiveModesAndMissingAttributes) {
  GlbBuilder b;
  b.add_node(b.add_mesh({0, 0, 0, 1, 0, 0}, {}, -1, {}, {}, 1));  // lines: no mesh
  b.add_node(b.add_mesh({0, 0, 0, 0, 0, 1, 1, 0, 0}, {}));        // no normals, no uvs, no indices
  int scaled =
      b.add_node(b.add_mesh({0, 0, 0, 0, 0, 1, 1, 0, 0}, {0, 1, 2}, -1, {0.6f, 0.8f, 0, 0.6f, 0.8f, 0, 0, 0, 1}));
  b.model.nodes[scaled].scale = {2, 1, 1};
  LevelScene s = load(b);
  ASSERT_EQ(s.meshes.size(), 2u);
  const SceneMesh& plain = s.meshes[0];
  EXPECT_EQ(plain.indices, (std::vector<uint32_t>{0, 1, 2}));
  for (const auto& v : plain.vertices) {
    EXPECT_EQ(v.normal[1], 1.0f);
    EXPECT_EQ(v.uv[0], 0.0f);
    EXPECT_EQ(v.uv[1], 0.0f);
  }
  for (const auto& v : s.meshes[1].vertices) {
    EXPECT_NEAR(std::sqrt(v.normal[0] * v.normal[0] + v.normal[1] * v.normal[1] + v.normal[2] * v.normal[2]), 1.0f,
                1e-6f);
  }
  EXPECT_NEAR(s.meshes[1].vertices[0].normal[0], 1.2f / std::sqrt(1.2f * 1.2f + 0.64f), 1e-6f);
}

TEST(LoadScene, MaterialPresenceAndAlphaModes) {
  GlbBuilder b;
  const int white_blend = b.add_material("", {1, 1, 1, 1}, "BLEND");
  const int named = b.add_material("Stone", {1, 1, 1, 1}, "MASK");
  b.model.materials[named].alphaCutoff = 0.3;
  const int tinted = b.add_material("", {0.5, 0.5, 0.5, 0.4}, "BLEND");
  b.add_node(b.add_quad(white_blend));
  b.add_node(b.add_quad(named));
  b.add_node(b.add_quad(tinted));
  b.add_node(b.add_quad());
  LevelScene s = load(b);
  ASSERT_EQ(s.meshes.size(), 4u);
  EXPECT_FALSE(s.meshes[0].material.has_value());
  EXPECT_EQ(s.meshes[0].alpha_mode, kOpaque);
  ASSERT_TRUE(s.meshes[1].material.has_value());
  EXPECT_EQ(s.meshes[1].material->name, "Stone");
  EXPECT_EQ(s.meshes[1].alpha_mode, kMask);
  EXPECT_FLOAT_EQ(s.meshes[1].alpha_cutoff, 0.3f);
  ASSERT_TRUE(s.meshes[2].material.has_value());
  EXPECT_EQ(s.meshes[2].alpha_mode, kBlend);
  EXPECT_FLOAT_EQ(s.meshes[2].material->base_color[3], 0.4f);
  EXPECT_FALSE(s.meshes[3].material.has_value());
}

std::vector<unsigned char> checker(int w, int h) {
  std::vector<unsigned char> rgba(size_t(w) * h * 4);
  for (int i = 0; i < w * h; ++i) {
    rgba[i * 4] = static_cast<unsigned char>(i * 40);
    rgba[i * 4 + 1] = 200;
    rgba[i * 4 + 2] = static_cast<unsigned char>(255 - i * 30);
    rgba[i * 4 + 3] = static_cast<unsigned char>(i % 2 ? 255 : 128);
  }
  return rgba;
}

TEST(LoadScene, BufferViewImagesByMimeType) {
  GlbBuilder b;
  const auto px = checker(3, 2);
  const int png = b.add_view_image(3, 2, px, "image/png", "bark");
  b.add_view_image(3, 2, px, "image/gif");  // wrong mime: left out
  const int jpg = b.add_view_image(4, 4, checker(4, 4), "image/jpeg", "", true);
  b.add_view_image(3, 2, px, "image/jpeg");  // PNG bytes said to be JPEG: left out
  const int textured = b.add_material("", {1, 1, 1, 1}, "OPAQUE", b.add_texture(png));
  const int unnamed = b.add_material("", {1, 1, 1, 1}, "OPAQUE", b.add_texture(jpg));
  b.add_node(b.add_quad(textured));
  b.add_node(b.add_quad(unnamed));
  LevelScene s = load(b);
  ASSERT_EQ(s.images.size(), 2u);
  EXPECT_EQ(s.images[0].index, 0u);
  EXPECT_EQ(s.images[0].width, 3u);
  EXPECT_EQ(s.images[0].height, 2u);
  EXPECT_EQ(std::vector<unsigned char>(s.images[0].pixels.begin(), s.images[0].pixels.end()), px);
  EXPECT_EQ(s.images[1].index, 2u);
  EXPECT_EQ(s.images[1].width, 4u);
  ASSERT_TRUE(s.meshes[0].material.has_value());
  EXPECT_EQ(s.meshes[0].material->texture_label, "bark");
  EXPECT_EQ(s.meshes[0].texture, 0u);
  // A white, nameless material whose image has no name carries no material, but still its texture.
  EXPECT_FALSE(s.meshes[1].material.has_value());
  EXPECT_EQ(s.meshes[1].texture, 2u);
}

class UriImages : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = "pendrik_uri_images";
    std::filesystem::create_directories(dir_ + "/sub");
    auto png = GlbBuilder::encode(2, 2, checker(2, 2), false);
    auto jpg = GlbBuilder::encode(2, 2, checker(2, 2), true);
    for (const char* name : {"sub/a.png", "TEX.PNG", "noext", "plain.png.txt", ".png"})
      std::ofstream(dir_ + "/" + name, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
    std::ofstream(dir_ + "/photo.jpeg", std::ios::binary).write(reinterpret_cast<const char*>(jpg.data()), jpg.size());
    ::mkfifo((dir_ + "/pipe.png").c_str(), 0600);
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }
  std::string dir_;
};

TEST_F(UriImages, RelativeFilesByMimeTypeOrExtension) {
  GlbBuilder b;
  struct Case {
    std::string uri, mime;
    bool loads;
  } cases[] = {
      {dir_ + "/sub/a.png", "", true},
      {dir_ + "/photo.jpeg", "", true},
      {dir_ + "/noext", "image/png", true},  // the mime type decides
      {dir_ + "/TEX.PNG", "", false},        // the extension test is case-sensitive
      {dir_ + "/plain.png.txt", "", false},
      {dir_ + "/.png", "", false},  // a leading dot is no extension
      {dir_ + "/missing.png", "", false},
      {dir_ + "/sub/../sub/a.png", "", false},  // ".." is refused outright
      {std::filesystem::absolute(dir_ + "/sub/a.png").string(), "", false},
      {"data:image/png;base64,iVBORw0KGgo=", "image/png", false},
      {"file:" + dir_ + "/sub/a.png", "", false},
      {"C:" + dir_ + "/sub/a.png", "", false},
      {dir_ + "/sub%2Fa.png", "", false},  // no decoding of the URI
      {dir_ + "/pipe.png", "", false},     // not a regular file: skipped without waiting for a writer
  };
  for (const Case& c : cases) b.add_uri_image(c.uri);
  b.add_node(b.add_quad());
  // tinygltf's writer leaves out the mime type of URI images: put it back.
  LevelScene s = load_bytes(b.glb_patched([&](nlohmann::ordered_json& doc) {
    for (size_t i = 0; i < std::size(cases); ++i)
      if (!cases[i].mime.empty()) doc["images"][i]["mimeType"] = cases[i].mime;
  }));
  std::vector<uint32_t> loaded;
  for (const SceneImage& img : s.images) loaded.push_back(img.index);
  std::vector<uint32_t> expected;
  for (uint32_t i = 0; i < std::size(cases); ++i)
    if (cases[i].loads) expected.push_back(i);
  EXPECT_EQ(loaded, expected);
}

TEST(LoadScene, OversizedAndBrokenImagesAreLeftOut) {
  // A PNG header claiming 20000 x 1 pixels whose checksum no longer matches (so the header itself is broken: a
  // readable header that large refuses the file instead), and a PNG cut short.
  auto wide = GlbBuilder::encode(1, 1, {1, 2, 3, 4}, false);
  wide[16] = 0, wide[17] = 0, wide[18] = 0x4E, wide[19] = 0x20;  // IHDR width := 20000 (CRC now wrong as well)
  auto cut = GlbBuilder::encode(8, 8, std::vector<unsigned char>(256, 7), false);
  cut.resize(cut.size() / 2);
  GlbBuilder b;
  for (auto* bytes : {&wide, &cut}) {
    tinygltf::Image image;
    image.bufferView = b.add_view(bytes->data(), bytes->size());
    image.mimeType = "image/png";
    b.model.images.push_back(image);
  }
  b.add_node(b.add_quad());
  EXPECT_TRUE(load(b).images.empty());
}

}  // namespace
}  // namespace pendrik
