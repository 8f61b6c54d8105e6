// Character models read from small files: outfit markers, vertex attributes and their defaults, the skeleton
// (parents, joint order, inverse binds, rest pose) and the faults a broken file must not turn into a crash.
#include <gtest/gtest.h>

#include <cmath>

#include "pendrik/pendrik.h"
#include "src/mesh/animation.h"
#include "src/mesh/character_model.h"
#include "tests/mesh/character_fixture.h"

namespace ulvena {
namespace {

using testing::GltfFixture;
using json = nlohmann::json;

// On an error line it records a failure and returns an empty CharacterData, so the test goes on
// and fails on its own checks instead of throwing inside std::get.
CharacterData read_ok(GltfFixture& f) {
  auto r = read_character_data("fixture.glb", f.glb());
  if (auto* line = std::get_if<std::string>(&r)) {
    ADD_FAILURE() << *line;
    return {};
  }
  return std::get<CharacterData>(std::move(r));
}

// One triangle with these attributes on a skin of two joints, read; its three vertices.
std::vector<Vertex> two_joint_triangle(GltfFixture& f, const json& attributes) {
  // The caller's attribute accessors already exist; triangle adds POSITION and indices after them.
  // No node names the mesh, yet its primitive is expected to be read.
  f.triangle(attributes);
  f.node(json::object());
  f.node(json::object());
  // Nodes 0 and 1 are the two joints, so joint indices 0 and 1 exist and 2 or more do not.
  f.skin({0, 1});
  CharacterData d = read_ok(f);
  // Falling back to three default vertices keeps the callers' v[0] to v[2] in range.
  if (d.primitives.size() != 1 || d.primitives[0].vertices.size() != 3) {
    ADD_FAILURE() << "expected one primitive of three vertices";
    return std::vector<Vertex>(3);
  }
  return d.primitives[0].vertices;
}

std::string read_error(GltfFixture& f) {
  auto r = read_character_data("fixture.glb", f.glb());
  auto* line = std::get_if<std::string>(&r);
  // "(loaded)" stands for success, so error checks compare a single string.
  return line ? *line : "(loaded)";
}

TEST(OutfitMarkers, FirstMarkerInTableOrderDecides) {
  const struct {
    // A material name; category is compared as the enum's integer value.
    const char* name;
    int category;
  } cases[] = {
      {"cf_m_top", 0},
      {"cf_m_bot", 0},
      {"cf_m_bottom_02", 0},
      {"cf_m_ycami", 0},
      {"cf_m_epron", 0},
      {"cf_m_shoes", 1},
      {"cf_m_bra", 2},
      {"Panties", 2},
      {"x_Panties_y", 2},
      {"cf_m_swim", 2},
      {"cf_m_panst", 3},
      {"cf_m_socks", 3},
      {"cf_m_gloves", 3},
      {"cf_m_bodytights", 2},
      {"acs_m_ring", 4},
      {"headband", 5},
      {"kamidome", 5},
      {"valletta", 5},
      {"ahoge", 5},
      {"familiar", 5},
      {"acs_m_headband", 5},
      {"cf_m_top_ahoge", 5},
      {"panties", 5},
      {"PANTIES", 5},
      {"cf_m_to", 5},
      {"CF_M_TOP", 5},
      {"", 5},
      {"hair", 5},
      {"acs_m_cf_m_top", 0},
      {"cf_m_shoes cf_m_top", 0},
      {"cf_m_bra cf_m_shoes", 1},
      {"acs_m", 5},
  };
  // The cases show a case-sensitive substring match ("x_Panties_y" gives 2, "panties" gives 5),
  // and that the table order, not the order within the name, decides: "cf_m_shoes cf_m_top" gives
  // 0 and "cf_m_bra cf_m_shoes" gives 1.
  for (const auto& c : cases) EXPECT_EQ(static_cast<int>(outfit_category_for(c.name)), c.category) << c.name;
}

TEST(SkinnedPrimitives, AbsentAttributesTakeTheirDefaults) {
  GltfFixture f;
  // Material 0 has only a name. Material 1 is named cf_m_shoes and samples texture 0, whose image
  // is an external file that does not exist.
  f.doc["materials"] =
      json::array({{{"name", "plain"}},
                   {{"name", "cf_m_shoes"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}});
  f.doc["textures"] = json::array({{{"source", 0}}});
  f.doc["images"] = json::array({{{"uri", "missing.png"}}});
  // Primitives 0 to 3 follow the order of these calls, and only the last carries COLOR_0.
  f.triangle(json::object());     // no material
  f.triangle(json::object(), 0);  // untextured
  f.triangle(json::object(), 1);  // textured
  f.triangle({{"COLOR_0", f.floats({0.1f, 0.2f, 0.3f, 0.4f, 0.5f, 0.6f, 0.7f, 0.8f, 0.9f}, "VEC3", 3)}}, 1);
  f.node({{"mesh", 0}});
  f.skin({0});
  CharacterData d = read_ok(f);
  ASSERT_EQ(d.primitives.size(), 4u);
  // The default vertex grey per primitive: 0.8 without a texture (no material, or an untextured
  // one) and 1.0 with one.
  const float greys[] = {0.8f, 0.8f, 1.0f};
  for (int p = 0; p < 3; ++p) {
    // Vertex 1 is (1, 0, 0), the fixture triangle's second corner, checked against every default.
    const Vertex& v = d.primitives[p].vertices[1];
    EXPECT_EQ(v.color, (std::array<float, 3>{greys[p], greys[p], greys[p]})) << p;
    EXPECT_EQ(v.normal, (std::array<float, 3>{0, 1, 0}));
    EXPECT_EQ(v.uv, (std::array<float, 2>{0, 0}));
    EXPECT_EQ(v.joints, (std::array<uint32_t, 4>{0, 0, 0, 0}));
    EXPECT_EQ(v.weights, (std::array<float, 4>{1, 0, 0, 0}));
    EXPECT_EQ(v.position, (std::array<float, 3>{1, 0, 0}));
  }
  // COLOR_0 is VEC3, one triple per vertex, so vertex 2 takes the third triple.
  EXPECT_EQ(d.primitives[3].vertices[2].color, (std::array<float, 3>{0.7f, 0.8f, 0.9f}));
  // No material gives AlwaysDrawn, and the cf_m_shoes marker gives Shoes.
  EXPECT_EQ(d.primitives[0].outfit_category, OutfitCategory::AlwaysDrawn);
  EXPECT_EQ(d.primitives[2].outfit_category, OutfitCategory::Shoes);
  EXPECT_FALSE(d.primitives[0].image);
  EXPECT_FALSE(d.primitives[1].image);
  EXPECT_EQ(d.primitives[2].image, 0u);
  // The image could not be read: it is still listed, without pixels (the white fallback on the GPU).
  ASSERT_EQ(d.images.size(), 1u);
  EXPECT_TRUE(d.images[0].pixels.empty());
}

TEST(SkinnedPrimitives, PrimitivesWithoutIndicesOrPositionsAreLeftOut) {
  GltfFixture f;
  // pos and idx are shared by the primitives below; past names vertex 3 of a three-vertex
  // accessor.
  const int pos = f.floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
  const int idx = f.u32s({0, 1, 2});
  const int past = f.u32s({0, 1, 3});
  // Five primitives: a full one, one without indices, one without POSITION, one with an index past
  // the end, and a full one with material cf_m_top.
  f.doc["meshes"] = json::array({{{"primitives",
                                   {{{"attributes", {{"POSITION", pos}}}, {"indices", idx}},
                                    {{"attributes", {{"POSITION", pos}}}},
                                    {{"attributes", json::object()}, {"indices", idx}},
                                    {{"attributes", {{"POSITION", pos}}}, {"indices", past}},
                                    {{"attributes", {{"POSITION", pos}}}, {"indices", idx}, {"material", 0}}}}}});
  f.doc["materials"] = json::array({{{"name", "cf_m_top"}}});
  f.node(json::object());
  f.skin({0});
  CharacterData d = read_ok(f);
  ASSERT_EQ(d.primitives.size(), 2u);  // the first and the last, in that order
  EXPECT_EQ(d.primitives[0].outfit_category, OutfitCategory::AlwaysDrawn);
  // The cf_m_top material makes the second survivor OuterClothes.
  EXPECT_EQ(d.primitives[1].outfit_category, OutfitCategory::OuterClothes);
}

TEST(SkinnedPrimitives, ShortAttributesGiveDefaultsPastTheirEnd) {
  GltfFixture f;
  // Each attribute covers fewer than three vertices: two normals, one uv, one weight set and two
  // joint sets.
  const auto v = two_joint_triangle(f, {{"NORMAL", f.floats({1, 0, 0, 0, 0, 1}, "VEC3", 3)},
                                        {"TEXCOORD_0", f.floats({0.5f, 0.25f}, "VEC2", 2)},
                                        {"WEIGHTS_0", f.floats({0.5f, 0.5f, 0, 0}, "VEC4", 4)},
                                        {"JOINTS_0", f.u16x4({1, 0, 0, 0, 1, 1, 0, 0})}});
  EXPECT_EQ(v[1].normal, (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(v[2].normal, (std::array<float, 3>{0, 1, 0}));
  EXPECT_EQ(v[0].uv, (std::array<float, 2>{0.5f, 0.25f}));
  EXPECT_EQ(v[1].uv, (std::array<float, 2>{0, 0}));
  EXPECT_EQ(v[0].weights, (std::array<float, 4>{0.5f, 0.5f, 0, 0}));
  // Weights and joints fall back independently: vertex 1 keeps its joints (1, 1, 0, 0) from the
  // data but takes the default weights (1, 0, 0, 0).
  EXPECT_EQ(v[1].weights, (std::array<float, 4>{1, 0, 0, 0}));
  EXPECT_EQ(v[1].joints, (std::array<uint32_t, 4>{1, 1, 0, 0}));
  EXPECT_EQ(v[2].joints, (std::array<uint32_t, 4>{0, 0, 0, 0}));
}

TEST(SkinnedPrimitives, InfluencesOnMissingJointsAreDropped) {
  GltfFixture f;
  // Only joints 0 and 1 exist, so indices 2 and 65535 name missing joints.
  const auto v = two_joint_triangle(
      f, {{"WEIGHTS_0", f.floats({0.5f, 0.5f, 0, 0, 0.25f, 0.25f, 0.25f, 0.25f, 1, 0, 0, 0}, "VEC4", 4)},
          {"JOINTS_0", f.u16x4({1, 2, 0, 0, 0, 1, 2, 65535, 2, 0, 0, 0})}});
  // In vertex 0, joint 2's slot becomes joint 0 with weight 0, and the remaining 0.5 is not scaled
  // up to 1.
  EXPECT_EQ(v[0].joints, (std::array<uint32_t, 4>{1, 0, 0, 0}));
  EXPECT_EQ(v[0].weights, (std::array<float, 4>{0.5f, 0, 0, 0}));
  EXPECT_EQ(v[1].joints, (std::array<uint32_t, 4>{0, 1, 0, 0}));
  // Vertex 1 loses its last two slots, leaving a total weight of 0.5.
  EXPECT_EQ(v[1].weights, (std::array<float, 4>{0.25f, 0.25f, 0, 0}));
  // Vertex 2 had its only weight on joint 2, so all four weights become 0.
  EXPECT_EQ(v[2].weights, (std::array<float, 4>{0, 0, 0, 0}));

  // A skin without joints still has its one identity row: joint 0 stays, everything else goes.
  GltfFixture g;
  // Vertex 0 names joints 0 and 1 at 0.5 each; only joint 0 survives an empty skin.
  g.triangle({{"JOINTS_0", g.u16x4({0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0})},
              {"WEIGHTS_0", g.floats({0.5f, 0.5f, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0}, "VEC4", 4)}});
  g.node(json::object());
  g.skin({});
  CharacterData e = read_ok(g);
  ASSERT_EQ(e.primitives.size(), 1u);
  EXPECT_EQ(e.primitives[0].vertices[0].weights, (std::array<float, 4>{0.5f, 0, 0, 0}));
  EXPECT_TRUE(e.parents.empty());
  EXPECT_TRUE(e.joint_order.empty());
}

// Joints A (root), C and B: C hangs under a non-joint node N under B, B under A.
TEST(Skeleton, ParentsSkipNonJointNodes) {
  GltfFixture f;
  f.triangle(json::object());
  // Nodes 0 to 3 form the chain A, B, N, C, and node 4 carries the mesh and the skin.
  const int a = f.node({{"children", {1}}, {"translation", {0, 1, 0}}});
  const int b = f.node({{"children", {2}}, {"translation", {0, 2, 0}}});
  const int n = f.node({{"children", {3}}, {"translation", {5, 0, 0}}});
  const int c = f.node({{"translation", {0, 0, 3}}, {"scale", {2, 2, 2}}});
  f.node({{"mesh", 0}, {"skin", 0}});
  (void)n;
  // The skin lists A, C, B, so joint 1 is C and joint 2 is B. That makes C's parent joint 2 and
  // puts B before C in joint_order.
  f.skin({a, c, b});
  CharacterData d = read_ok(f);
  ASSERT_EQ(d.parents.size(), 3u);
  EXPECT_FALSE(d.parents[0]);
  EXPECT_EQ(d.parents[1], 2u);
  EXPECT_EQ(d.parents[2], 0u);
  EXPECT_EQ(d.joint_order, (std::vector<uint32_t>{0, 2, 1}));
  EXPECT_EQ(d.rest_pose[1].translation, (std::array<float, 3>{0, 0, 3}));
  EXPECT_EQ(d.rest_pose[1].scale, (std::array<float, 3>{2, 2, 2}));
  EXPECT_EQ(d.rest_pose[1].rotation, (std::array<float, 4>{0, 0, 0, 1}));

  // N's (5, 0, 0) never enters: C's global position is A + B + C = (0, 3, 3).
  PosableModel model = posable_model(std::move(d));
  // With no clips the rest pose is posed, and with identity inverse binds each skinning matrix is
  // the joint's global transform.
  update_animation(model, AnimState::Idle, 1.0f / 60.0f);
  const Mat4& m = model.skin_matrices[1];
  // C's own scale of 2 leaves its translation column untouched, and A and B carry no rotation or
  // scale, so the translations simply add.
  EXPECT_EQ(m.at(0, 3), 0.0f);
  EXPECT_EQ(m.at(1, 3), 3.0f);
  EXPECT_EQ(m.at(2, 3), 3.0f);
}

TEST(Skeleton, JointOrderPutsAncestorsFirstAndLowIndicesEarly) {
  const struct {
    std::vector<std::optional<uint32_t>> parents;
    std::vector<uint32_t> order;
  } cases[] = {
      {{2, std::nullopt, 1}, {1, 2, 0}},
      {{std::nullopt, 0, 0, 1}, {0, 1, 2, 3}},
      {{3, 3, std::nullopt, 2}, {2, 3, 0, 1}},
      {{}, {}},
  };
  // Case 1: joint 1 is the root, 2 hangs under 1 and 0 under 2, giving 1, 2, 0. Case 2 puts
  // siblings 1 and 2 before 1's child 3. Case 3 gives root 2, then 3, then 3's children 0 and 1,
  // lowest first.
  for (const auto& c : cases) EXPECT_EQ(joint_order_of(c.parents), c.order);
  // A list that loops (never produced by the loader) still ends, each joint once.
  const std::vector<std::optional<uint32_t>> loop{1, 2, 0};
  auto order = joint_order_of(loop);
  // Sorting checks only that each joint appears once and leaves the order of the loop open.
  std::sort(order.begin(), order.end());
  EXPECT_EQ(order, (std::vector<uint32_t>{0, 1, 2}));
}

TEST(Skeleton, CyclesInChildListsAreFound) {
  const struct {
    std::vector<std::vector<int>> children;
    bool cycle;
  } cases[] = {
      {{{1}, {0}}, true},         {{{0}}, true}, {{{1}, {2}, {0}, {0}}, true}, {{{1}, {2}, {}}, false},
      {{{1, 2}, {}, {1}}, false},  // a node listed by two parents is no cycle
      {{{5, -1}}, false},         {{}, false},
  };
  // Lists are indexed by node. The cases are a two-node loop, a self loop, a three-node loop with
  // a fourth node pointing in, a plain chain, node 1 shared by nodes 0 and 2, children 5 and -1
  // that name no node, and no nodes at all.
  for (const auto& c : cases) EXPECT_EQ(child_lists_have_cycle(c.children), c.cycle);
  // Walks up a cyclic list still end.
  const std::vector<std::vector<int>> loop{{1}, {2}, {0}};
  // Nodes 0 and 2 are joints 0 and 1, and node 1 is no joint. The lists form a loop with no root,
  // and the call must still return one entry per joint.
  const std::vector<int> joints{0, 2}, node_to_joint{0, -1, 1};
  EXPECT_EQ(joint_parents(joints, loop, node_to_joint).size(), 2u);
}

TEST(Skeleton, MissingInverseBindMatricesAreIdentity) {
  GltfFixture f;
  f.triangle(json::object());
  f.node(json::object());
  f.node(json::object());
  f.node(json::object());
  // Elements 12 to 14 hold the translation (1, 2, 3), so m[14] is 3; the diagonal holds scale 2.
  const std::vector<float> one = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 1, 2, 3, 1};
  // A single matrix for a skin of three joints, so only joint 0 has a value in the accessor.
  f.skin({0, 1, 2}, f.floats(one, "MAT4", 16));
  CharacterData d = read_ok(f);
  ASSERT_EQ(d.inverse_bind_matrices.size(), 3u);
  EXPECT_EQ(d.inverse_bind_matrices[0].m[0], 2.0f);
  EXPECT_EQ(d.inverse_bind_matrices[0].m[14], 3.0f);
  EXPECT_EQ(d.inverse_bind_matrices[1], mat4_identity());
  EXPECT_EQ(d.inverse_bind_matrices[2], mat4_identity());
}

TEST(Skeleton, MatrixNodesAreDecomposed) {
  // Rotation of 90 degrees about z, scale (2, 3, 4), translation (1, 2, 3).
  const pendrik::Mat4 m = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 4, 0, 1, 2, 3, 1};
  // Column by column: the first column (0, 2, 0) has length 2 and points along y, the second (-3,
  // 0, 0) has length 3 along -x, and the third has length 4 along z. x turning to y is a quarter
  // turn about z, so the quaternion has z = w = 0.70710678.
  const pendrik::NodeTransform t = pendrik::decompose_matrix(m);
  EXPECT_EQ(t.translation, (std::array<float, 3>{1, 2, 3}));
  EXPECT_NEAR(t.scale[0], 2.0f, 1e-6f);
  EXPECT_NEAR(t.scale[1], 3.0f, 1e-6f);
  EXPECT_NEAR(t.scale[2], 4.0f, 1e-6f);
  EXPECT_NEAR(t.rotation[2], 0.70710678f, 1e-6f);
  EXPECT_NEAR(t.rotation[3], 0.70710678f, 1e-6f);
}

TEST(BrokenModels, EachGivesOneLine) {
  {  // child lists that form a cycle
    GltfFixture f;
    f.triangle(json::object());
    // Node 0 lists node 1 as a child, and node 1 lists node 0.
    f.node({{"children", {1}}});
    f.node({{"children", {0}}});
    f.skin({0});
    EXPECT_EQ(read_error(f), "Failed to load glTF fixture.glb: node hierarchy has a cycle");
  }
  {  // no skin
    GltfFixture f;
    f.triangle(json::object());
    // The mesh is placed on a node, but no skin exists anywhere.
    f.node({{"mesh", 0}});
    EXPECT_EQ(read_error(f), "No skin found in glTF fixture.glb");
  }
  {  // too many joints for the joint texture
    GltfFixture f;
    f.node(json::object());
    // All 4097 entries name node 0, so the count alone decides; exactly kMaxJoints loads, which
    // makes the bound inclusive.
    f.skin(std::vector<int>(kMaxJoints + 1, 0));
    EXPECT_EQ(read_error(f), "Failed to load glTF fixture.glb: skin has more than 4096 joints");
    GltfFixture g;
    g.node(json::object());
    g.skin(std::vector<int>(kMaxJoints, 0));
    EXPECT_EQ(read_error(g), "(loaded)");
  }
  // Raw file bytes read as m.gltf. The three buffer cases fail the same way: a uri climbing out
  // with ../, an inline data uri, and a buffer without a uri.
  const struct {
    std::string bytes;
    std::string line;
  } cases[] = {
      {"", "Failed to load glTF m.gltf: failed to parse glTF JSON: "},
      {"glTF", "Failed to load glTF m.gltf: file of 4 bytes is too short for a GLB header"},
      {"{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":4,\"uri\":\"../secret.bin\"}]}",
       "Failed to load glTF m.gltf: buffer 0 cannot be read"},
      {"{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":4,\"uri\":\"data:application/"
       "octet-stream;base64,AAA\"}]}",
       "Failed to load glTF m.gltf: buffer 0 cannot be read"},
      {"{\"asset\":{\"version\":\"2.0\"},\"buffers\":[{\"byteLength\":4}]}",
       "Failed to load glTF m.gltf: buffer 0 cannot be read"},
      {std::string(100, '[') + std::string(100, ']'),
       "Failed to load glTF m.gltf: failed to parse glTF JSON: nesting deeper than 64 levels"},
  };
  for (const auto& c : cases) {
    auto r = read_character_data(
        "m.gltf", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(c.bytes.data()), c.bytes.size()));
    auto* line = std::get_if<std::string>(&r);
    ASSERT_TRUE(line) << c.bytes;
    // Only the prefix is compared, since the parser's own text can follow "failed to parse glTF
    // JSON: ".
    EXPECT_EQ(line->substr(0, c.line.size()), c.line);
    // Every failure is a single line with no newline inside.
    EXPECT_EQ(line->find('\n'), std::string::npos);
  }
}

TEST(BrokenModels, DataUriBuffersAreRead) {
  // One buffer of 4 bytes as base64 (1.0f), read as a one-key clip time.
  const std::string doc =
      R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":"data:application/octet-stream;base64,AACAPw=="}],
      "bufferViews":[{"buffer":0,"byteLength":4}],
      "accessors":[{"bufferView":0,"componentType":5126,"type":"SCALAR","count":1}],
      "nodes":[{}],"skins":[{"joints":[0]}],
      "animations":[{"name":"Idle","samplers":[{"input":0,"output":0}],"channels":[{"sampler":0,"target":{"node":0,"path":"weights"}}]}]})";
  // The same accessor is both the sampler's input and its output, and the channel targets weights;
  // that channel still sets the clip's times.
  auto r =
      read_character_data("m.gltf", std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(doc.data()), doc.size()));
  ASSERT_TRUE(std::holds_alternative<CharacterData>(r)) << std::get<std::string>(r);
  const CharacterData& d = std::get<CharacterData>(r);
  ASSERT_EQ(d.clips.size(), 1u);
  EXPECT_EQ(d.clips[0].times, (std::vector<float>{1.0f}));
  // The single key at 1.0 is the latest key, so the duration is 1.0.
  EXPECT_EQ(d.clips[0].duration, 1.0f);
}

}  // namespace
}  // namespace ulvena
