// Hostile character model files, each small, with what reading one must give: the "Failed to load glTF" line or a
// model loaded within the bounds. Every case runs in a child process held to 1 GB and 10 s.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <limits>

#include "pendrik/pendrik.h"
#include "pendrik/tests/glb_builder.h"
#include "pendrik/tests/hostile_files.h"
#include "src/mesh/animation.h"
#include "src/mesh/character_model.h"
#include "tests/mesh/character_fixture.h"

namespace ulvena {
namespace {

using testing::GltfFixture;
using json = nlohmann::json;

// NaN and infinity reach the file through floats() in the binary chunk, since JSON text cannot
// hold them.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A skin of one joint over one node.
GltfFixture one_joint() {
  // Node 0 has no mesh or transform, and the skin lists it as its only joint. The builders below
  // start from here, so the skin is skin 0 and no accessor exists yet.
  GltfFixture f;
  f.node(json::object());
  f.skin({0});
  return f;
}

// `copies` image entries over each of the given PNG byte strings (each stored once, in its own view).
GltfFixture with_images(const std::vector<std::vector<uint8_t>>& pngs, int copies) {
  GltfFixture f = one_joint();
  for (const auto& png : pngs) {
    // The accessor serves only to copy the bytes into bin with a view of their own; images point
    // at the view, not at the accessor.
    f.accessor(png.data(), png.size(), testing::kUnsignedByte, "SCALAR", png.size());
    const size_t view = f.doc["bufferViews"].size() - 1;
    // All copies share the one view, so every entry over these bytes names the same stored image.
    for (int i = 0; i < copies; ++i) f.doc["images"].push_back({{"bufferView", view}, {"mimeType", "image/png"}});
  }
  return f;
}

// A one-pixel PNG entry, then an entry over these JPEG bytes.
GltfFixture with_jpeg(const std::vector<uint8_t>& jpeg) {
  // The PNG takes image index 0, so the JPEG becomes image 1, the index its expected line names.
  GltfFixture f = with_images({pendrik::testing::png_one_bit(1, 1)}, 1);
  f.accessor(jpeg.data(), jpeg.size(), testing::kUnsignedByte, "SCALAR", jpeg.size());
  f.doc["images"].push_back({{"bufferView", f.doc["bufferViews"].size() - 1}, {"mimeType", "image/jpeg"}});
  return f;
}

// A clip of one channel on joint 0 with these key times and values.
GltfFixture one_channel(const std::vector<float>& times, const std::vector<float>& values, const char* path,
                        const char* type, size_t width) {
  GltfFixture f = one_joint();
  // width is floats per value: a VEC3 translation passes 3, so six floats make two values for two
  // key times.
  const int in = f.floats(times, "SCALAR", 1), out = f.floats(values, type, width);
  f.doc["animations"].push_back({{"name", "Idle"},
                                 {"samplers", {{{"input", in}, {"output", out}}}},
                                 {"channels", {{{"sampler", 0}, {"target", {{"node", 0}, {"path", path}}}}}}});
  return f;
}

// A chain of `chain` nodes, each the child of the next, above a skin of `joints` joints that are all children of
// the chain's foot: every joint's walk up passes the whole chain.
GltfFixture long_chain(size_t chain, size_t joints) {
  // Joints are nodes 0 to joints-1 and the chain nodes follow them. Chain node 0 lists every joint
  // as a child, and chain node i lists chain node i-1. With 2 joints and a chain of 3: node 2 has
  // children {0, 1}, node 3 has {2} and node 4 has {3}, so the file holds chain plus joints nodes.
  GltfFixture f;
  std::vector<int> list(joints);
  for (size_t i = 0; i < joints; ++i) {
    f.node(json::object());
    list[i] = static_cast<int>(i);
  }
  for (size_t i = 0; i < chain; ++i) f.node({{"children", i ? json{joints + i - 1} : json(list)}});
  f.skin(list);
  return f;
}

// Vertex attributes with no buffer behind them: `count` positions, in `primitives` primitives.
GltfFixture unbacked_vertices(uint64_t count, int primitives) {
  GltfFixture f = one_joint();
  // This is accessor 0, since one_joint adds none; it has a count but no bufferView, so count
  // alone gives the size the loader sees.
  f.doc["accessors"].push_back({{"componentType", testing::kFloat}, {"type", "VEC3"}, {"count", count}});
  // One index accessor is shared by all primitives, and each primitive sits in a mesh of its own.
  const int indices = f.u32s({0, 1, 2});
  for (int i = 0; i < primitives; ++i) {
    json prim = {{"attributes", {{"POSITION", 0}}}, {"indices", indices}};
    f.doc["meshes"].push_back({{"primitives", json::array({prim})}});
  }
  return f;
}

TEST(HostileCharacters, EachGivesItsLineOrLoadsWithinTheBounds) {
  // 4096 by 4096 is 16777216 pixels, exactly the limit the expected lines name.
  const std::vector<uint8_t> big = pendrik::testing::png_header_only(4096, 4096);  // the whole pixel budget
  GltfFixture unbacked_binds = one_joint();
  // 1 << 22 matrices with no bufferView behind them.
  unbacked_binds.doc["accessors"].push_back(
      {{"componentType", testing::kFloat}, {"type", "MAT4"}, {"count", 1u << 22}});
  // Accessor 0 is the unbacked one just pushed, because one_joint adds no accessors.
  unbacked_binds.doc["skins"][0]["inverseBindMatrices"] = 0;
  GltfFixture nan_binds = one_joint();
  std::vector<float> binds(16, 0.0f);
  binds[0] = binds[5] = binds[10] = binds[15] = 1.0f;
  // Element 12 of the 16 floats is NaN; the rest form the identity.
  binds[12] = kNaN;
  nan_binds.doc["skins"][0]["inverseBindMatrices"] = nan_binds.floats(binds, "MAT4", 16);

  // Worked limits: 16 entries on one view load because the pixels count once, while the same image
  // in two views is 2 x 2^24 and fails. 16384 x 1024 is exactly 2^24 and loads, but one more row
  // fails. The JPEG at 4097 x 4096 is over by one column of 4096. 200000 + 4096 nodes pass 65536,
  // while 60000 + 4096 = 64096 do not.
  struct Case {
    const char* what;
    GltfFixture file;
    std::string line;  // "(loaded)" when the model loads
  } cases[] = {
      {"16 entries naming one large image", with_images({big}, 16), "(loaded)"},
      {"the same large image stored twice", with_images({big, big}, 1),
       "Failed to load glTF m.glb: images hold more than 16777216 pixels"},
      {"a large image and a pixel",
       with_images({big, pendrik::testing::png_header_only(1, 1)}, 1),
       "Failed to load glTF m.glb: images hold more than 16777216 pixels"},
      {"an image of 2^24 pixels, 16384 wide", with_images({pendrik::testing::png_one_bit(16384, 1024)}, 1),
       "(loaded)"},
      {"an image of 2^24 pixels and a row", with_images({pendrik::testing::png_header_only(16384, 1025)}, 1),
       "Failed to load glTF m.glb: image 0 holds more than 16777216 pixels"},
      {"a JPEG of 2^24 pixels and a column", with_jpeg(pendrik::testing::jpeg_header_only(4097, 4096)),
       "Failed to load glTF m.glb: image 1 holds more than 16777216 pixels"},
      {"an image 16385 pixels wide", with_images({pendrik::testing::png_header_only(16385, 1)}, 1),
       "Failed to load glTF m.glb: image 0 is wider or taller than 16384 pixels"},
      {"inverse binds of 4 million unbacked matrices", std::move(unbacked_binds), "(loaded)"},
      {"a character's whole vertex budget", unbacked_vertices(pendrik::kMaxModelVertices, 1), "(loaded)"},
      {"2 x 4 million unbacked vertices (beyond the byte cap: unreadable)", unbacked_vertices(1u << 22, 2),
       "(loaded)"},
      {"2 x 2 million unbacked vertices", unbacked_vertices(1u << 21, 2),
       "Failed to load glTF m.glb: meshes hold more than 262144 vertices"},
      {"one vertex over the budget", unbacked_vertices(pendrik::kMaxModelVertices / 2 + 1, 2),
       "Failed to load glTF m.glb: meshes hold more than 262144 vertices"},
      {"200 thousand nodes above 4096 joints", long_chain(200000, kMaxJoints),
       "Failed to load glTF m.glb: failed to parse glTF root: more than 65536 nodes"},
      {"60 thousand nodes above 4096 joints", long_chain(60000, kMaxJoints), "(loaded)"},
      {"a NaN inverse bind", std::move(nan_binds), "Failed to load glTF m.glb: inverse bind matrix 0 is not finite"},
      {"a NaN key time", one_channel({0.0f, kNaN}, {0, 0, 0, 1, 0, 0}, "translation", "VEC3", 3),
       "Failed to load glTF m.glb: animation 0 holds a value that is not finite"},
      {"an infinite rotation", one_channel({0.0f}, {0, 0, kInf, 1}, "rotation", "VEC4", 4),
       "Failed to load glTF m.glb: animation 0 holds a value that is not finite"},
      {"a finite clip", one_channel({0.0f, 1.0f}, {0, 0, 0, 1, 0, 0}, "translation", "VEC3", 3), "(loaded)"},
  };
  // Each file is built in the parent process; only reading and posing run in the bounded child.
  for (Case& c : cases) {
    const std::vector<uint8_t> bytes = c.file.glb();
    // The lambda's bool is the verdict. The check below wants "ok", so a false return, or a child
    // stopped by its bounds, fails with the case's label.
    const std::string outcome = pendrik::testing::run_bounded([&] {
      auto r = read_character_data("m.glb", bytes);
      // A read that returns a line passes only when that line is exactly the expected one.
      if (auto* line = std::get_if<std::string>(&r)) return *line == c.line;
      if (c.line != "(loaded)") return false;
      // A loaded model poses: a few steps through the states leave finite matrices.
      PosableModel model = posable_model(std::get<CharacterData>(std::move(r)));
      // Each of the state values 0 to 8 gets one step of 1/60 s, so clip lookup, fading and
      // skinning all run on the hostile data.
      for (uint8_t state = 0; state < 9; ++state) update_animation(model, AnimState(state), 1.0f / 60.0f);
      // Any NaN or infinite entry in any skinning matrix fails the case.
      for (const Mat4& m : model.skin_matrices)
        for (float v : m.m)
          if (!std::isfinite(v)) return false;
      return true;
    });
    EXPECT_EQ(outcome, "ok") << c.what;
  }
}

TEST(HostileCharacters, EntriesNamingOneImageAreDecodedOnce) {
  // A single 1 x 1 pixel whose four bytes are all 255.
  const std::vector<uint8_t> png = pendrik::testing::GlbBuilder::encode(1, 1, {255, 255, 255, 255}, false);
  GltfFixture f = with_images({png}, 3);
  // The texture names entry 2, a copy, so the primitive's image shows whether copies fold back to
  // entry 0.
  f.doc["textures"] = {{{"source", 2}}};
  f.doc["materials"] = {{{"name", "skin"}, {"pbrMetallicRoughness", {{"baseColorTexture", {{"index", 0}}}}}}};
  f.triangle(json::object(), 0);
  auto r = read_character_data("m.glb", f.glb());
  ASSERT_TRUE(std::holds_alternative<CharacterData>(r)) << std::get<std::string>(r);
  const CharacterData& d = std::get<CharacterData>(r);
  ASSERT_EQ(d.images.size(), 3u);
  EXPECT_EQ(d.images[0].width, 1u);
  EXPECT_EQ(d.images[0].pixels, (std::vector<uint8_t>{255, 255, 255, 255}));
  EXPECT_TRUE(d.images[1].pixels.empty());  // the same bytes: only the first entry holds them
  EXPECT_TRUE(d.images[2].pixels.empty());
  ASSERT_EQ(d.primitives.size(), 1u);
  EXPECT_EQ(d.primitives[0].image, 0u);  // the material names entry 2, which is entry 0's image
}

TEST(HostileCharacters, LinksBesideTheModelAreNotFollowed) {
  // The process id keeps concurrent runs from sharing the directory.
  const auto dir = std::filesystem::temp_directory_path() / ("ulvena-links-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir / "sub");
  // Four bytes, matching the byteLength of 4 in every document read below.
  std::ofstream(dir / "real.bin", std::ios::binary) << "abcd";
  // A link that leads out of the directory.
  std::filesystem::create_symlink("/etc/passwd", dir / "passwd.bin");
  // A link whose target stays inside the directory.
  std::filesystem::create_symlink(dir / "real.bin", dir / "sub" / "linked.bin");
  // A directory link, so subdir/linked.bin passes through two links.
  std::filesystem::create_directory_symlink(dir / "sub", dir / "subdir");
  // No model file is written: the document is passed as bytes, and this path only places the
  // buffer uris relative to dir.
  const std::string model = (dir / "m.gltf").string();
  auto read = [&](const std::string& uri) {
    // The document holds only a buffer, a node and a one-joint skin, with no mesh and no accessor,
    // so the outcome turns on reading the buffer alone.
    const std::string doc = R"({"asset":{"version":"2.0"},"buffers":[{"byteLength":4,"uri":")" + uri +
                            R"("}],"nodes":[{}],"skins":[{"joints":[0]}]})";
    auto r = read_character_data(model, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(doc.data()),
                                                                 doc.size()));
    auto* line = std::get_if<std::string>(&r);
    return line ? *line : std::string("(loaded)");
  };
  // Only the plain file is read. Every path that crosses a link fails with the same line, whether
  // its target is outside dir or inside it.
  EXPECT_EQ(read("real.bin"), "(loaded)");
  EXPECT_EQ(read("passwd.bin"), "Failed to load glTF " + model + ": buffer 0 cannot be read");
  EXPECT_EQ(read("sub/linked.bin"), "Failed to load glTF " + model + ": buffer 0 cannot be read");
  EXPECT_EQ(read("subdir/linked.bin"), "Failed to load glTF " + model + ": buffer 0 cannot be read");
  // Only EXPECTs come before this, so the directory is removed even when a check fails.
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace ulvena
