// Level loading: vertex colours and opacity from materials, placements, images, colliders, and the failure lines.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <numbers>

#include "pendrik/tests/glb_builder.h"
#include "src/game/level.h"

namespace ulvena {
namespace {

using pendrik::testing::GlbBuilder;
using tinygltf::Value;

// An error string from build_level is turned into a test failure carrying that message, and an
// empty Level is returned. The later assertions then fail on size checks instead of the test
// throwing on a bad variant access.
Level build(const std::vector<uint8_t>& bytes) {
  auto r = build_level(bytes);
  if (auto* e = std::get_if<std::string>(&r)) {
    ADD_FAILURE() << *e;
    return {};
  }
  return std::get<Level>(std::move(r));
}

Level build(GlbBuilder& b) { return build(b.glb()); }

// 0.5 is stored as 0.5^(1/2.2) ≈ 0.72974, and negatives clamp to 0. Opacity takes the alpha only
// under BLEND; MASK and OPAQUE give 1. The alpha_mode values are 0 for opaque, 1 for mask and 2
// for blend. Every vertex gets the single joint 0 with full weight.
TEST(LevelMaterials, VertexColourAndOpacity) {
  struct Case {
    const char* what;
    std::vector<double> rgba;
    const char* alpha;
    float color, opacity;
    uint8_t alpha_mode;
  } cases[] = {
      {"grey blend", {0.5, 0.5, 0.5, 0.4}, "BLEND", 0.72974f, 0.4f, 2},
      {"grey mask", {0.5, 0.5, 0.5, 0.4}, "MASK", 0.72974f, 1.0f, 1},
      {"grey opaque", {0.5, 0.5, 0.5, 0.4}, "OPAQUE", 0.72974f, 1.0f, 0},
      {"negative", {-0.3, -0.3, -0.3, 1.0}, "OPAQUE", 0.0f, 1.0f, 0},
      {"nearly white blend", {1, 1, 1, 0.999999}, "BLEND", 1.0f, 0.999999f, 2},
  };
  for (const Case& c : cases) {
    GlbBuilder b;
    // The material is nameless, so the "nearly white blend" case shows that only an exact white,
    // nameless blend is treated as no material.
    b.add_node(b.add_quad(b.add_material("", c.rgba, c.alpha)));
    Level level = build(b);
    ASSERT_EQ(level.meshes.size(), 1u) << c.what;
    const LevelMesh& m = level.meshes[0];
    for (const Vertex& v : m.vertices) {
      EXPECT_NEAR(v.color[0], c.color, 1e-5f) << c.what;
      EXPECT_NEAR(v.color[2], c.color, 1e-5f) << c.what;
      EXPECT_EQ(v.joints, (std::array<uint32_t, 4>{0, 0, 0, 0}));
      EXPECT_EQ(v.weights, (std::array<float, 4>{1, 0, 0, 0}));
    }
    EXPECT_FLOAT_EQ(m.opacity, c.opacity) << c.what;
    EXPECT_EQ(m.alpha_mode, c.alpha_mode) << c.what;
  }
  // Without a material: white and opaque; a white nameless blend material counts as none.
  GlbBuilder b;
  // The first quad has no material, and the second has a white nameless BLEND material. Both must
  // come out white, with opacity 1 and alpha_mode 0.
  b.add_node(b.add_quad());
  b.add_node(b.add_quad(b.add_material("", {1, 1, 1, 1}, "BLEND")));
  Level level = build(b);
  ASSERT_EQ(level.meshes.size(), 2u);
  for (const LevelMesh& m : level.meshes) {
    EXPECT_EQ(m.vertices[0].color, (std::array<float, 3>{1, 1, 1}));
    EXPECT_EQ(m.opacity, 1.0f);
    EXPECT_EQ(m.alpha_mode, 0);
  }
}

// 0.45454544f is 1/2.2 in float. The endpoints show clamping below 0 and 1 mapping to exactly 1.
TEST(LevelMaterials, EncodingUsesTheExponentOneOverTwoPointTwo) {
  EXPECT_FLOAT_EQ(encode_vertex_color(0.5f), std::pow(0.5f, 0.45454544f));
  EXPECT_EQ(encode_vertex_color(-1.0f), 0.0f);
  EXPECT_EQ(encode_vertex_color(1.0f), 1.0f);
}

// Door, npc, enemy and sign keys put a node's position into the matching list in node order. A
// node with two keys lands in both lists. Without a spawn node the spawn defaults to (0, 1, 0).
TEST(LevelPlacements, ListsKeepNodeOrderAndPositions) {
  GlbBuilder b;
  b.add_node(-1, {{"door", Value(std::string("leaf_kingdom"))}}, {0, 0, 34});
  b.add_node(-1, {{"door", Value(std::string("sand_kingdom"))}, {"npc", Value(std::string("ivo"))}}, {1, 2, 3});
  b.add_node(-1, {{"enemy", Value(std::string("orc"))}, {"sign", Value(std::string("Beware"))}}, {10, 0, -3});
  const int turned = b.add_node(-1, {{"npc", Value(std::string("merith"))}}, {5, 0, 5});
  // With h = sqrt(0.5) the rotation (0, h, 0, h) is a unit quaternion of a quarter turn about +y,
  // which the loader reads as a yaw of -pi/2.
  const double h = std::sqrt(0.5);
  b.model.nodes[turned].rotation = {0, h, 0, h};  // 90 degrees about +y: first column (0, 0, -1)
  Level level = build(b);
  ASSERT_EQ(level.doors.size(), 2u);
  EXPECT_EQ(level.doors[0].value, "leaf_kingdom");
  EXPECT_EQ(level.doors[0].position, (Vector{0, 0, 34}));
  EXPECT_EQ(level.doors[1].value, "sand_kingdom");
  ASSERT_EQ(level.npcs.size(), 2u);
  EXPECT_EQ(level.npcs[0].value, "ivo");
  EXPECT_EQ(level.npcs[0].position, level.doors[1].position);  // one node, two lists
  EXPECT_EQ(level.npcs[0].yaw, 0.0f);
  EXPECT_NEAR(level.npcs[1].yaw, -std::numbers::pi_v<float> / 2, 1e-6f);
  ASSERT_EQ(level.enemies.size(), 1u);
  EXPECT_EQ(level.enemies[0].value, "orc");
  ASSERT_EQ(level.signs.size(), 1u);
  EXPECT_EQ(level.signs[0].position, (Vector{10, 0, -3}));
  EXPECT_EQ(level.spawn, (Vector{0, 1, 0}));  // no spawn node
}

TEST(LevelPlacements, SpawnNodeGivesTheSpawn) {
  GlbBuilder b;
  b.add_node(-1, {{"spawn", Value(true)}}, {0, 0.5, -43});
  // The spawn node's double translation comes through as the float spawn (0, 0.5, -43).
  EXPECT_EQ(build(b).spawn, (Vector{0, 0.5f, -43}));
}

// Decorative meshes are kept for drawing but give no collider. The builder is reused, so the
// second build holds both decorative quads plus the solid one.
TEST(LevelMeshes, DecorativeMeshesDrawWithoutColliding) {
  GlbBuilder b;
  b.add_node(b.add_quad(), {{"decorative", Value(true)}});
  b.add_node(b.add_quad(), {{"decorative", Value(true)}});
  Level only_decor = build(b);
  EXPECT_EQ(only_decor.meshes.size(), 2u);
  EXPECT_TRUE(only_decor.meshes[0].decorative);
  EXPECT_TRUE(only_decor.collision.colliders.empty());

  b.add_node(b.add_quad(), {}, {0, 1, 0});
  Level mixed = build(b);
  EXPECT_EQ(mixed.meshes.size(), 3u);
  ASSERT_EQ(mixed.collision.colliders.size(), 1u);
  // The solid quad one unit up is ground; the decorative ones at 0 are not.
  auto r = hullark::collide_capsule(mixed.collision, {{0.2f, 1.3f, 0.1f}, {0.2f, 1.5f, 0.1f}, 0.4f}, 0.0f);
  EXPECT_TRUE(r.grounded);
  EXPECT_FLOAT_EQ(r.ground_y, 1.0f);
}

// Of three meshes only the first is usable. The second has three vertices but indexes vertex 7,
// and the third has its POSITION attribute removed from the JSON. The usable mesh is the only one
// among both the draw meshes and the colliders.
TEST(LevelMeshes, MeshesWithoutVerticesOrUsableTrianglesAreLeftOut) {
  GlbBuilder b;
  b.add_node(b.add_quad());
  b.add_node(b.add_mesh({0, 0, 0, 1, 0, 0, 0, 0, 1}, {0, 1, 7}));  // every triangle out of range
  b.add_node(b.add_quad());
  // The third quad loses its positions.
  Level level = build(b.glb_patched(
      [](nlohmann::ordered_json& doc) { doc["meshes"][2]["primitives"][0]["attributes"].erase("POSITION"); }));
  ASSERT_EQ(level.meshes.size(), 1u);
  EXPECT_EQ(level.collision.colliders.size(), 1u);
  for (const LevelMesh& m : level.meshes) {
    EXPECT_FALSE(m.vertices.empty());
    EXPECT_FALSE(m.indices.empty());
  }
}

// With four vertices, the index list holds the triangles (0, 1, 2), (0, 1, 9) and (0, 2, 3), plus
// a trailing pair (3, 1). The triangle reaching index 9 and the incomplete pair are dropped,
// leaving two triangles for drawing and two for collision.
TEST(LevelMeshes, OutOfRangeTrianglesNeverReachTheDrawIndices) {
  GlbBuilder b;
  b.add_node(b.add_mesh({0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0}, {0, 1, 2, 0, 1, 9, 0, 2, 3, 3, 1}));
  Level level = build(b);
  ASSERT_EQ(level.meshes.size(), 1u);
  EXPECT_EQ(level.meshes[0].indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
  EXPECT_EQ(level.collision.colliders[0].triangles.size(), 2u);
}

// Four bytes per pixel, all set to `value`. The width is widened to size_t before multiplying.
std::vector<unsigned char> pixels(int w, int h, unsigned char value) {
  return std::vector<unsigned char>(size_t(w) * h * 4, value);
}

// The gif image is not decoded, so the decoded list holds only the good image at index 0. Mesh "a"
// must map its texture to that index, and mesh "b", whose texture points at the broken image, gets
// none.
TEST(LevelImages, MeshesFindTheirOwnImageEvenAfterAFailedOne) {
  GlbBuilder b;
  const int broken = b.add_view_image(2, 2, pixels(2, 2, 9), "image/gif");  // left out by the reader
  const int good = b.add_view_image(3, 1, pixels(3, 1, 200), "image/png", "good");
  const int tex_broken = b.add_texture(broken), tex_good = b.add_texture(good);
  b.add_node(b.add_quad(b.add_material("a", {1, 1, 1, 1}, "OPAQUE", tex_good)));
  b.add_node(b.add_quad(b.add_material("b", {1, 1, 1, 1}, "OPAQUE", tex_broken)));
  Level level = build(b);
  ASSERT_EQ(level.images.size(), 1u);
  EXPECT_EQ(level.images[0].width, 3u);
  EXPECT_EQ(level.images[0].pixels.size(), 12u);
  EXPECT_EQ(level.meshes[0].image, 0u);             // the good image, wherever it sits in the decoded list
  EXPECT_FALSE(level.meshes[1].image.has_value());  // drawn with the default white texture
}

// Runs a test in an empty working directory, where level files can be put on disk.
class LevelFiles : public ::testing::Test {
 protected:
  // The directory name carries the process id and the test name, so tests never share files.
  // Changing into it makes the relative paths under assets/levels resolve to files written by put.
  void SetUp() override {
    old_ = std::filesystem::current_path();
    dir_ = std::filesystem::temp_directory_path() / ("ulvena-level-" + std::to_string(::getpid()) + "-" +
                                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
    std::filesystem::create_directories(dir_ / "assets/levels");
    std::filesystem::current_path(dir_);
  }
  // The old working directory is restored before removal, so the directory being deleted is no
  // longer the current one.
  void TearDown() override {
    std::filesystem::current_path(old_);
    std::filesystem::remove_all(dir_);
  }
  // The path is relative, so the file lands in the test's own directory set up in SetUp.
  static void put(const std::string& id, const std::vector<uint8_t>& bytes) {
    std::ofstream("assets/levels/" + id + ".glb", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }
  std::filesystem::path old_, dir_;
};

// Neither a plain missing id nor one containing ".." finds a file, and neither prints anything.
TEST_F(LevelFiles, MissingLevelIsSilent) {
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(load_level("no_such_level", load_asset).has_value());
  EXPECT_FALSE(load_level("../assets/levels/ulvena", load_asset).has_value());
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
}

// "three_bytes" is too short for a GLB header. "bad_json" is a well-formed GLB container whose
// JSON lacks its closing brace. Each failure must print exactly one line naming the file, which
// the newline count of 2 enforces.
TEST_F(LevelFiles, BrokenFilesPrintOneLineWithThePath) {
  put("three_bytes", {'g', 'l', 'T'});
  std::string json = "{\"asset\": {\"version\": \"2.0\"}";
  put("bad_json", pendrik::write_glb({reinterpret_cast<const uint8_t*>(json.data()), json.size()}, std::nullopt));
  ::testing::internal::CaptureStderr();
  EXPECT_FALSE(load_level("three_bytes", load_asset).has_value());
  EXPECT_FALSE(load_level("bad_json", load_asset).has_value());
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_THAT(err, ::testing::StartsWith(
                       "Failed to load level assets/levels/three_bytes.glb: failed to parse glb: file of 3 bytes is "
                       "too short for a GLB header\n"
                       "Failed to load level assets/levels/bad_json.glb: failed to parse glTF JSON: "));
  EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 2);
}

// A missing file prints only the fallback line, while a broken one prints its failure line first.
// The empty level has no meshes, colliders or placements and spawns at (0, 1, 0). With no
// colliders, a capsule at the origin finds no ground.
TEST_F(LevelFiles, StartLevelFallsBackToTheEmptyLevel) {
  put("three_bytes", {'g', 'l', 'T'});
  ::testing::internal::CaptureStderr();
  Level missing = load_level_or_empty("no_such_level", load_asset);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Falling back to empty level\n");
  EXPECT_TRUE(missing.meshes.empty());
  EXPECT_TRUE(missing.collision.colliders.empty());
  EXPECT_TRUE(missing.doors.empty() && missing.enemies.empty() && missing.npcs.empty() && missing.signs.empty());
  EXPECT_EQ(missing.spawn, (Vector{0, 1, 0}));
  EXPECT_FALSE(hullark::collide_capsule(missing.collision, {{0, 0.4f, 0}, {0, 0.6f, 0}, 0.4f}, 0.0f).grounded);

  ::testing::internal::CaptureStderr();
  load_level_or_empty("three_bytes", load_asset);
  EXPECT_THAT(::testing::internal::GetCapturedStderr(),
              ::testing::MatchesRegex("Failed to load level assets/levels/three_bytes.glb: .*\nFalling back to "
                                      "empty level\n"));
}

TEST_F(LevelFiles, LevelFromDiskLoads) {
  GlbBuilder b;
  // One node carries both the mesh and the spawn flag, so a file read from disk must yield both.
  b.add_node(b.add_quad(), {{"spawn", Value(true)}}, {0, 2, 0});
  put("tiny", b.glb());
  auto level = load_level("tiny", load_asset);
  ASSERT_TRUE(level.has_value());
  EXPECT_EQ(level->spawn, (Vector{0, 2, 0}));
  EXPECT_EQ(level->meshes.size(), 1u);
}

}  // namespace
}  // namespace ulvena
