// Broken and hostile level files: every one gives an error line or a partial scene, never a crash or a hang.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "pendrik/src/scene/document.h"
#include "pendrik/src/scene/glb.h"
#include "pendrik/src/scene/scene.h"
#include "pendrik/tests/glb_builder.h"
#include "pendrik/tests/hostile_files.h"

namespace pendrik {
namespace {

// A view of the string's bytes; it is valid only while `s` lives and is unchanged.
std::span<const uint8_t> bytes_of(const std::string& s) {
  return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// Passes `json` as the JSON chunk. A null `bin` means the file has no binary chunk; otherwise the
// vector is the binary chunk.
std::variant<LevelScene, std::string> load_json(const std::string& json, const std::vector<uint8_t>* bin = nullptr) {
  std::optional<std::span<const uint8_t>> b;
  if (bin) b = std::span<const uint8_t>(*bin);
  return load_scene(bytes_of(json), b);
}

// Returns an empty string when the load succeeded, so comparing it with an expected message fails
// on success.
std::string error_of(const std::variant<LevelScene, std::string>& r) {
  auto* e = std::get_if<std::string>(&r);
  return e ? *e : std::string();
}

TEST(GlbContainer, HeaderAndChunkChecks) {
  // Writes magic, version and total length as little-endian u32 words, then `words` the same way.
  // Each chunk is its length, its type and its data words.
  auto glb = [](uint32_t magic, uint32_t version, uint32_t length, std::vector<uint32_t> words) {
    std::vector<uint8_t> out;
    for (uint32_t w : std::initializer_list<uint32_t>{magic, version, length})
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    for (uint32_t w : words)
      for (int i = 0; i < 4; ++i) out.push_back(uint8_t(w >> (8 * i)));
    return out;
  };
  // The GLB magic and the JSON and BIN chunk types, as little-endian u32 words.
  const uint32_t kMagic = 0x46546C67, kJson = 0x4E4F534A, kBin = 0x004E4942;
  struct Case {
    std::vector<uint8_t> bytes;
    std::string error;  // empty: parses
  } cases[] = {
      {{'g', 'l', 'T'}, "file of 3 bytes is too short for a GLB header"},
      {glb(0x12345678, 2, 12, {}), "missing the glTF magic"},
      {glb(kMagic, 1, 12, {}), "unsupported GLB version 1"},
      {glb(kMagic, 2, 1000, {}), "header length 1000 exceeds the file size 12"},
      {glb(kMagic, 2, 12, {}), "no JSON chunk"},
      {glb(kMagic, 2, 24, {4, kBin, 0}), "first chunk is not JSON"},
      {glb(kMagic, 2, 24, {0xFFFFFFF0u, kJson, 0}), "JSON chunk runs past the end of the file"},
      {glb(kMagic, 2, 36, {4, kJson, 0x20202020, 0xFFFFFFFFu, kBin, 0}), "chunk runs past the end of the file"},
      {glb(kMagic, 2, 26, {4, kJson, 0x20202020, 0}), "trailing bytes after the last chunk"},
      {glb(kMagic, 2, 48, {4, kJson, 0x20202020, 4, kBin, 7, 4, kBin, 7}), "more than one BIN chunk"},
      {glb(kMagic, 2, 36, {4, kJson, 0x20202020, 4, kBin, 7}), ""},
  };
  for (auto& c : cases) {
    // The header claims 26 bytes, but the words make 28. Cutting the file to 26 leaves 2 bytes
    // after the JSON chunk, which ends at byte 12 + 8 + 4 = 24; that is too few for another chunk
    // header.
    if (c.error == "trailing bytes after the last chunk") c.bytes.resize(26);
    auto r = parse_glb(c.bytes);
    // The one good case is 12 header bytes plus two chunks of 8 + 4 bytes: 36 in all.
    if (c.error.empty()) {
      ASSERT_TRUE(std::holds_alternative<GlbChunks>(r)) << std::get<std::string>(r);
      EXPECT_EQ(std::get<GlbChunks>(r).json.size(), 4u);
      ASSERT_TRUE(std::get<GlbChunks>(r).bin.has_value());
      EXPECT_EQ(std::get<GlbChunks>(r).bin->size(), 4u);
    } else {
      ASSERT_TRUE(std::holds_alternative<std::string>(r)) << c.error;
      EXPECT_EQ(std::get<std::string>(r), c.error);
    }
  }
}

TEST(LoadScene, ErrorMessages) {
  // rfind(prefix, 0) == 0 holds only when the error starts with the prefix; a successful load
  // gives an empty string and npos.
  EXPECT_EQ(error_of(load_json("{\"asset\": {\"version\": \"2.0\"}} x")).rfind("failed to parse glTF JSON: ", 0), 0u);
  EXPECT_EQ(error_of(load_json("")).rfind("failed to parse glTF JSON: ", 0), 0u);
  // Both inputs are valid JSON but not a glTF root: one object lacks `asset`, and the other is an
  // array.
  EXPECT_EQ(error_of(load_json("{\"nodes\": 5}")).rfind("failed to parse glTF root: ", 0), 0u);  // no asset
  EXPECT_EQ(error_of(load_json("[1, 2]")).rfind("failed to parse glTF root: ", 0), 0u);
  // Messages are one line.
  EXPECT_EQ(error_of(load_json("{\"asset\": {\"version\": \"2.0\"}, \"meshes\": [5]}")).find('\n'), std::string::npos);
  // Trailing JSON whitespace is fine.
  EXPECT_TRUE(std::holds_alternative<LevelScene>(load_json("{\"asset\": {\"version\": \"2.0\"}} \t\r\n")));
}

TEST(LoadScene, NestingLimitIsSixtyFourLevels) {
  // The root object is level 1; the extras arrays add the rest.
  auto nested = [](int depth) {
    // The root object is level 1, and depth - 1 nested arrays follow. So nested(64) holds 63
    // brackets and reaches exactly 64 levels.
    return "{\"asset\": {\"version\": \"2.0\"}, \"extras\": " + std::string(depth - 1, '[') +
           std::string(depth - 1, ']') + "}";
  };
  EXPECT_TRUE(std::holds_alternative<LevelScene>(load_json(nested(kMaxJsonDepth)))) << error_of(load_json(nested(64)));
  EXPECT_EQ(error_of(load_json(nested(kMaxJsonDepth + 1))), "failed to parse glTF JSON: nesting deeper than 64 levels");
}

TEST(LoadScene, DeepNestingIsRefusedWithoutRecursion) {
  // 200000 levels would exhaust the stack of a reader that recursed per level. The expected
  // outcome is the same one-line error as at level 65.
  std::string deep =
      "{\"asset\": {\"version\": \"2.0\"}, \"extras\": " + std::string(200000, '[') + std::string(200000, ']') + "}";
  EXPECT_EQ(error_of(load_json(deep)), "failed to parse glTF JSON: nesting deeper than 64 levels");
  // Brackets inside strings do not count.
  std::string quoted = "{\"asset\": {\"version\": \"2.0\", \"generator\": \"" + std::string(500, '[') + "\\\"\"}}";
  // 500 '[' inside a string, ended by an escaped quote: the string's end must be found past \" for
  // the file to load.
  EXPECT_TRUE(std::holds_alternative<LevelScene>(load_json(quoted)));
}

// A quad in the binary chunk: 4 positions (48 bytes) then 6 u16 indices (12 bytes).
std::vector<uint8_t> quad_bin() {
  // Bytes 0..47 hold four VEC3 float positions and bytes 48..59 hold six u16 indices, matching the
  // two views of kGoodViews.
  std::vector<uint8_t> bin(60);
  const float p[12] = {0, 0, 0, 0, 0, 1, 1, 0, 1, 1, 0, 0};
  const uint16_t idx[6] = {0, 1, 2, 0, 2, 3};
  std::memcpy(bin.data(), p, 48);
  std::memcpy(bin.data() + 48, idx, 12);
  return bin;
}

// One scene rooted at node 0 and one mesh whose primitive reads POSITION from accessor 0 and
// indices from accessor 1. `extra` is spliced in before the closing brace, so it must start with a
// comma.
std::string document(const std::string& nodes, const std::string& accessors, const std::string& views,
                     const std::string& extra = "") {
  return "{\"asset\": {\"version\": \"2.0\"}, \"scenes\": [{\"nodes\": [0]}], \"nodes\": " + nodes +
         ", \"meshes\": [{\"primitives\": [{\"attributes\": {\"POSITION\": 0}, \"indices\": 1}]}],"
         " \"accessors\": " +
         accessors + ", \"bufferViews\": " + views + ", \"buffers\": [{\"byteLength\": 60}]" + extra + "}";
}

// Accessor 0 is four float VEC3 positions (5126) and accessor 1 is six unsigned-short indices
// (5123), the glTF codes for those types.
const std::string kGoodAccessors =
    "[{\"bufferView\": 0, \"componentType\": 5126, \"count\": 4, \"type\": \"VEC3\"},"
    " {\"bufferView\": 1, \"componentType\": 5123, \"count\": 6, \"type\": \"SCALAR\"}]";
// View 0 covers bytes 0..47 and view 1 covers bytes 48..59 of buffer 0.
const std::string kGoodViews =
    "[{\"buffer\": 0, \"byteLength\": 48}, {\"buffer\": 0, \"byteOffset\": 48, \"byteLength\": 12}]";

TEST(LoadScene, GoodQuadFromHandWrittenJson) {
  auto bin = quad_bin();
  auto r = load_json(document("[{\"mesh\": 0}]", kGoodAccessors, kGoodViews), &bin);
  ASSERT_TRUE(std::holds_alternative<LevelScene>(r)) << error_of(r);
  const auto& s = std::get<LevelScene>(r);
  ASSERT_EQ(s.meshes.size(), 1u);
  EXPECT_EQ(s.meshes[0].vertices.size(), 4u);
  EXPECT_EQ(s.meshes[0].indices, (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST(LoadScene, HostileDocumentsNeverCrash) {
  auto bin = quad_bin();
  struct Case {
    const char* what;
    std::string json;
    // A document refused as a whole must give an error. A broken accessor keeps its mesh, with 0
    // vertices.
    int vertices;  // expected vertex count of the one mesh, -1: no mesh, -2: the file is refused
  } cases[] = {
      {"node cycle", document("[{\"mesh\": 0, \"children\": [1]}, {\"children\": [0]}]", kGoodAccessors, kGoodViews),
       4},
      {"self child", document("[{\"mesh\": 0, \"children\": [0, 0, 0]}]", kGoodAccessors, kGoodViews), 4},
      {"child out of range", document("[{\"mesh\": 0, \"children\": [7, -3, 2147483647]}]", kGoodAccessors, kGoodViews),
       4},
      {"mesh out of range", document("[{\"mesh\": 9}]", kGoodAccessors, kGoodViews), -1},
      {"scene root out of range",
       "{\"asset\": {\"version\": \"2.0\"}, \"scenes\": [{\"nodes\": [4, -1]}], \"nodes\": [{}]}", -1},
      {"view past the chunk",
       document("[{\"mesh\": 0}]", kGoodAccessors,
                "[{\"buffer\": 0, \"byteOffset\": 40, \"byteLength\": 48}, {\"buffer\": 0, \"byteOffset\": 48, "
                "\"byteLength\": 12}]"),
       0},
      {"view offset overflows 64 bits",
       document("[{\"mesh\": 0}]", kGoodAccessors,
                "[{\"buffer\": 0, \"byteOffset\": 18446744073709551615, \"byteLength\": 2}, {\"buffer\": 0, "
                "\"byteOffset\": 48, \"byteLength\": 12}]"),
       0},
      {"view in another buffer",
       document("[{\"mesh\": 0}]", kGoodAccessors,
                "[{\"buffer\": 1, \"byteLength\": 48}, {\"buffer\": 0, \"byteOffset\": 48, \"byteLength\": 12}]"),
       0},
      {"accessor count past the view",
       document("[{\"mesh\": 0}]",
                "[{\"bufferView\": 0, \"componentType\": 5126, \"count\": 4000000000, \"type\": \"VEC3\"},"
                " {\"bufferView\": 1, \"componentType\": 5123, \"count\": 6, \"type\": \"SCALAR\"}]",
                kGoodViews),
       0},
      {"accessor offset overflows",
       document("[{\"mesh\": 0}]",
                "[{\"bufferView\": 0, \"byteOffset\": 18446744073709551600, \"componentType\": 5126, \"count\": 4, "
                "\"type\": \"VEC3\"},"
                " {\"bufferView\": 1, \"componentType\": 5123, \"count\": 6, \"type\": \"SCALAR\"}]",
                kGoodViews),
       0},
      {"wrong accessor type",
       document("[{\"mesh\": 0}]",
                "[{\"bufferView\": 0, \"componentType\": 5126, \"count\": 6, \"type\": \"VEC2\"},"
                " {\"bufferView\": 1, \"componentType\": 5123, \"count\": 6, \"type\": \"SCALAR\"}]",
                kGoodViews),
       0},
      {"unknown component type",
       document("[{\"mesh\": 0}]",
                "[{\"bufferView\": 0, \"componentType\": 9999, \"count\": 4, \"type\": \"VEC3\"},"
                " {\"bufferView\": 1, \"componentType\": 5123, \"count\": 6, \"type\": \"SCALAR\"}]",
                kGoodViews),
       -2},
      {"huge unbacked sparse accessor",
       document("[{\"mesh\": 0}]",
                "[{\"componentType\": 5126, \"count\": 4000000000, \"type\": \"VEC3\", \"sparse\": {\"count\": 1,"
                " \"indices\": {\"bufferView\": 1, \"componentType\": 5123}, \"values\": {\"bufferView\": 0}}},"
                " {\"bufferView\": 1, \"componentType\": 5123, \"count\": 6, \"type\": \"SCALAR\"}]",
                kGoodViews),
       0},
      {"sparse index past the count",
       document(
           "[{\"mesh\": 0}]",
           "[{\"bufferView\": 0, \"componentType\": 5126, \"count\": 2, \"type\": \"VEC3\", \"sparse\": {\"count\": 1,"
           " \"indices\": {\"bufferView\": 1, \"byteOffset\": 4, \"componentType\": 5123}, \"values\": "
           "{\"bufferView\": 0}}},"
           " {\"bufferView\": 1, \"componentType\": 5123, \"count\": 6, \"type\": \"SCALAR\"}]",
           kGoodViews),
       0},
      {"index accessor out of range",
       document("[{\"mesh\": 0}]", "[{\"bufferView\": 0, \"componentType\": 5126, \"count\": 4, \"type\": \"VEC3\"}]",
                kGoodViews),
       -2},
      {"stride shorter than the element",
       document("[{\"mesh\": 0}]", kGoodAccessors,
                "[{\"buffer\": 0, \"byteLength\": 48, \"byteStride\": 4}, {\"buffer\": 0, \"byteOffset\": 48, "
                "\"byteLength\": 12}]"),
       0},
      {"material and texture out of range",
       document("[{\"mesh\": 0}]", kGoodAccessors, kGoodViews,
                ", \"materials\": [{\"pbrMetallicRoughness\": {\"baseColorTexture\": {\"index\": 99}}}]"
                ", \"textures\": [{\"source\": 42}]"),
       4},
      {"images of every broken kind",
       document("[{\"mesh\": 0}]", kGoodAccessors, kGoodViews,
                ", \"images\": [5, {}, {\"uri\": 7}, {\"bufferView\": 99, \"mimeType\": \"image/png\"},"
                " {\"bufferView\": -1, \"mimeType\": \"image/png\"}, {\"bufferView\": 0, \"uri\": \"a.png\"},"
                " {\"bufferView\": 0, \"mimeType\": \"image/png\"}, {\"uri\": \"/etc/passwd\", \"mimeType\": "
                "\"image/png\"}]"),
       4},
      {"extras not an object", document("[{\"mesh\": 0, \"extras\": [1, 2]}]", kGoodAccessors, kGoodViews), 4},
      {"matrix of the wrong length", document("[{\"mesh\": 0, \"matrix\": [1, 2, 3]}]", kGoodAccessors, kGoodViews), 4},
  };
  // For example, "view past the chunk" needs bytes 40..87 of a 60-byte chunk, so the positions are
  // dropped and the mesh stays with 0 vertices.
  for (const Case& c : cases) {
    auto r = load_json(c.json, &bin);
    if (c.vertices == -2) {
      EXPECT_TRUE(std::holds_alternative<std::string>(r)) << c.what;
      continue;
    }
    ASSERT_TRUE(std::holds_alternative<LevelScene>(r)) << c.what << ": " << error_of(r);
    const auto& s = std::get<LevelScene>(r);
    if (c.vertices == -1) {
      EXPECT_TRUE(s.meshes.empty()) << c.what;
    } else {
      ASSERT_EQ(s.meshes.size(), 1u) << c.what;
      EXPECT_EQ(s.meshes[0].vertices.size(), size_t(c.vertices)) << c.what;
    }
  }
}

TEST(LoadScene, ManyParentsDoNotMultiplyTheWork) {
  // Every node lists all later nodes as children: a walk that revisits would take 2^n steps.
  std::string nodes = "[";
  // 200 nodes, each listing every later node as a child. The reader must still finish, and it
  // reports one entry per document node: 200.
  const int n = 200;
  for (int i = 0; i < n; ++i) {
    nodes += i ? ", {\"children\": [" : "{\"mesh\": 0, \"children\": [";
    for (int j = i + 1; j < n; ++j) nodes += (j > i + 1 ? ", " : "") + std::to_string(j);
    nodes += "]}";
  }
  nodes += "]";
  auto bin = quad_bin();
  auto r = load_json(document(nodes, kGoodAccessors, kGoodViews), &bin);
  ASSERT_TRUE(std::holds_alternative<LevelScene>(r)) << error_of(r);
  EXPECT_EQ(std::get<LevelScene>(r).nodes.size(), size_t(n));
}

TEST(LoadScene, ObjectsWithVeryManyKeysStayCheap) {
  // An ordered map would compare every new key with all earlier ones.
  std::string extras = "{";
  // Keys k0 to k49999 come first and `sign` last, so the placement is found only after the whole
  // object is read.
  for (int i = 0; i < 50000; ++i) extras += (i ? ",\"k" : "\"k") + std::to_string(i) + "\": " + std::to_string(i);
  extras += ", \"sign\": \"many\"}";
  auto r = load_json("{\"asset\": {\"version\": \"2.0\"}, \"nodes\": [{\"extras\": " + extras + "}]}");
  ASSERT_TRUE(std::holds_alternative<LevelScene>(r)) << error_of(r);
  EXPECT_EQ(std::get<LevelScene>(r).nodes[0].sign, "many");
}

TEST(LoadScene, WithoutBinaryChunkNoDataIsRead) {
  // Without a binary chunk no accessor has data, yet the mesh is still produced with no vertices.
  auto r = load_json(document("[{\"mesh\": 0}]", kGoodAccessors, kGoodViews));
  ASSERT_TRUE(std::holds_alternative<LevelScene>(r)) << error_of(r);
  ASSERT_EQ(std::get<LevelScene>(r).meshes.size(), 1u);
  EXPECT_TRUE(std::get<LevelScene>(r).meshes[0].vertices.empty());
}

// Hostile levels, each small, with what the reader must make of it: the error line or a load within the bounds.
// Every case runs in a child process held to 1 GB and 10 s.
TEST(LoadScene, HostileLevelsStayWithinTheirBounds) {
  // Joins n copies with commas. The reservation avoids regrowing when n runs into the millions.
  auto repeat = [](const std::string& item, size_t n) {
    std::string out;
    out.reserve(n * (item.size() + 1));
    for (size_t i = 0; i < n; ++i) out += (i ? "," : "") + item;
    return out;
  };
  // Wraps the given members into a root object that has the required asset.
  auto with = [](const std::string& members) { return "{\"asset\": {\"version\": \"2.0\"}, " + members + "}"; };
  // Image entries over buffer views of the binary chunk; `views` gives each view's byte range.
  auto image_level = [&](const std::vector<std::pair<size_t, size_t>>& views, const std::vector<int>& images,
                         const std::string& mime = "image/png") {
    // Buffer 0 is declared as 1 byte whatever the binary chunk holds. Each image names one view by
    // index and declares `mime`.
    std::string v, im;
    for (const auto& [offset, length] : views)
      v += (v.empty() ? "" : ",") + std::string("{\"buffer\": 0, \"byteOffset\": ") + std::to_string(offset) +
           ", \"byteLength\": " + std::to_string(length) + "}";
    for (int view : images)
      im += (im.empty() ? "" : ",") + std::string("{\"bufferView\": ") + std::to_string(view) +
            ", \"mimeType\": \"" + mime + "\"}";
    return with("\"bufferViews\": [" + v + "], \"images\": [" + im + "], \"buffers\": [{\"byteLength\": 1}]");
  };
  // 4096 x 4096 = 16777216 = 2^24 = kMaxFileImagePixels. Two halves of 2^23 fill the budget
  // exactly, and adding the pixel gives 2^24 + 1.
  const std::vector<uint8_t> big = testing::png_header_only(4096, 4096);   // 2^24 pixels: the whole budget
  const std::vector<uint8_t> half = testing::png_header_only(4096, 2048);  // half of it
  std::vector<uint8_t> two_big = big;
  two_big.insert(two_big.end(), big.begin(), big.end());
  std::vector<uint8_t> two_half = half;
  two_half.insert(two_half.end(), half.begin(), half.end());
  std::vector<uint8_t> half_and_pixel = half;
  const std::vector<uint8_t> pixel = testing::png_header_only(1, 1);
  half_and_pixel.insert(half_and_pixel.end(), half.begin(), half.end());
  half_and_pixel.insert(half_and_pixel.end(), pixel.begin(), pixel.end());
  // The lengths of one header-only file, used as view offsets into the concatenated chunks.
  const size_t b = big.size(), h = half.size();
  // One image's own limits, checked from its header: 2^24 pixels and 16384 a side.
  const std::vector<uint8_t> whole = testing::png_one_bit(4096, 4096);  // decodes: 2^24 pixels
  // One pixel, then 4096 x 4097 = 2^24 + 4096 pixels. The expected error names image 1 and its own
  // limit, not the file's total.
  std::vector<uint8_t> pixel_and_over = pixel;
  const std::vector<uint8_t> row_over = testing::png_header_only(4096, 4097);
  pixel_and_over.insert(pixel_and_over.end(), row_over.begin(), row_over.end());
  // 4097 x 4096 exceeds 2^24 by one column of 4096 pixels.
  const std::vector<uint8_t> jpeg_over = testing::jpeg_header_only(4097, 4096);
  // Exactly 16384 wide is allowed; 16385 on either side is refused from the header.
  const std::vector<uint8_t> wide = testing::png_one_bit(16384, 1);
  const std::vector<uint8_t> too_wide = testing::png_header_only(16385, 1);
  const std::vector<uint8_t> too_tall = testing::png_header_only(1, 16385);
  const size_t p = pixel.size();
  // One mesh of `primitives` primitives over an unbacked position accessor of `count` vertices, named by `nodes`
  // nodes, each carrying `sign`.
  auto shared_mesh = [&](size_t count, size_t primitives, size_t nodes, const std::string& sign = "") {
    // The accessor names no buffer view, so its count claims vertices without any bytes. Each node
    // that names the mesh counts its primitives again: 5000 nodes x 2^21 vertices is over the
    // budget. kMaxSceneMeshes / 2 nodes x 2 primitives is exactly 65536, and one more node gives
    // 65538.
    const std::string node =
        sign.empty() ? "{\"mesh\": 0}" : "{\"mesh\": 0, \"extras\": {\"sign\": \"" + sign + "\"}}";
    return with("\"accessors\": [{\"componentType\": 5126, \"count\": " + std::to_string(count) +
                ", \"type\": \"VEC3\"}], \"meshes\": [{\"primitives\": [" +
                repeat("{\"attributes\": {\"POSITION\": 0}}", primitives) + "]}], \"nodes\": [" +
                repeat(node, nodes) + "]");
  };

  // The mesh and image counts are checked only when `error` is empty; both default to 0.
  struct Case {
    const char* what;
    std::string json;
    std::vector<uint8_t> bin;
    std::string error;        // empty: the level loads
    size_t meshes = 0;        // when it loads
    size_t images = 0;        // when it loads
  } cases[] = {
      {"as many empty nodes as allowed", with("\"nodes\": [" + repeat("{}", kMaxDocumentElements) + "]"), {}, ""},
      {"one empty node too many", with("\"nodes\": [" + repeat("{}", kMaxDocumentElements + 1) + "]"), {},
       "failed to parse glTF root: more than 65536 nodes"},
      {"too many JSON values", with("\"extras\": [" + repeat("0", kMaxJsonValues) + "]"), {},
       "failed to parse glTF JSON: more than 2097152 values"},
      {"16 entries naming one image are decoded once", image_level({{0, b}}, std::vector<int>(16, 0)), big, ""},
      {"two images filling the budget", image_level({{0, h}, {h, h}}, {0, 1}), two_half, ""},
      {"two images and a pixel over the budget", image_level({{0, h}, {h, h}, {2 * h, pixel.size()}}, {0, 1, 2}),
       half_and_pixel, "failed to parse glTF root: images hold more than 16777216 pixels"},
      {"two distinct images of the whole budget", image_level({{0, b}, {b, b}}, {0, 1}), two_big,
       "failed to parse glTF root: images hold more than 16777216 pixels"},
      {"an image of 2^24 pixels", image_level({{0, whole.size()}}, {0}), whole, "", 0, 1},
      {"an image of 2^24 pixels and a row", image_level({{0, p}, {p, row_over.size()}}, {0, 1}), pixel_and_over,
       "failed to parse glTF root: image 1 holds more than 16777216 pixels"},
      {"a JPEG of 2^24 pixels and a column", image_level({{0, jpeg_over.size()}}, {0}, "image/jpeg"), jpeg_over,
       "failed to parse glTF root: image 0 holds more than 16777216 pixels"},
      {"an image 16384 pixels wide", image_level({{0, wide.size()}}, {0}), wide, "", 0, 1},
      {"an image 16385 pixels wide", image_level({{0, too_wide.size()}}, {0}), too_wide,
       "failed to parse glTF root: image 0 is wider or taller than 16384 pixels"},
      {"an image 16385 pixels tall", image_level({{0, too_tall.size()}}, {0}), too_tall,
       "failed to parse glTF root: image 0 is wider or taller than 16384 pixels"},
      {"a mesh of the whole vertex budget", shared_mesh(kMaxSceneVertices, 1, 1), {}, "", 1},
      {"the same mesh named by 5000 nodes", shared_mesh(kMaxSceneVertices, 1, 5000), {},
       "failed to parse glTF root: meshes hold more than 2097152 vertices"},
      {"as many primitives as allowed", shared_mesh(3, 2, kMaxSceneMeshes / 2), {}, "", kMaxSceneMeshes},
      {"one primitive too many", shared_mesh(3, 2, kMaxSceneMeshes / 2 + 1), {},
       "failed to parse glTF root: meshes hold more than 65536 primitives"},
      {"a long sign copied into many primitives", shared_mesh(3, 17, 1, std::string(1 << 20, 's')), {},
       "failed to parse glTF root: meshes hold more than 16777216 bytes of names and placements"},
  };
  for (const Case& c : cases) {
    // Each case runs in a forked child. The lambda returns whether the load ended as the case
    // expects, so "ok" means both that match and staying within the child's memory and time.
    const std::string outcome = testing::run_bounded([&] {
      auto r = load_json(c.json, &c.bin);
      if (!c.error.empty()) return error_of(r) == c.error;
      auto* scene = std::get_if<LevelScene>(&r);
      return scene && scene->meshes.size() == c.meshes && scene->images.size() == c.images;
    });
    EXPECT_EQ(outcome, "ok") << c.what;
  }
}

TEST(LoadScene, EntriesNamingOneImageShareItsDecoding) {
  // A 2 x 2 PNG whose 16 RGBA bytes are all 9, written twice in a row into the binary chunk.
  const std::vector<uint8_t> png = testing::GlbBuilder::encode(2, 2, std::vector<unsigned char>(16, 9), false);
  std::vector<uint8_t> bin = png;
  bin.insert(bin.end(), png.begin(), png.end());
  const std::string n = std::to_string(png.size());
  // Entries 0 and 2 name view 0, entry 1 names view 1 (the same bytes at another place: decoded on its own).
  auto r = load_json("{\"asset\": {\"version\": \"2.0\"}, \"bufferViews\": [{\"buffer\": 0, \"byteLength\": " + n +
                         "}, {\"buffer\": 0, \"byteOffset\": " + n + ", \"byteLength\": " + n +
                         "}], \"images\": [{\"bufferView\": 0, \"mimeType\": \"image/png\"}, {\"bufferView\": 1, "
                         "\"mimeType\": \"image/png\"}, {\"bufferView\": 0, \"mimeType\": \"image/png\"}]}",
                     &bin);
  ASSERT_TRUE(std::holds_alternative<LevelScene>(r)) << error_of(r);
  const auto& images = std::get<LevelScene>(r).images;
  // Three entries give two decoded images. Entry 2 joins image 0's `also` list, while entry 1,
  // with identical bytes at another offset, is decoded on its own.
  ASSERT_EQ(images.size(), 2u);
  EXPECT_EQ(images[0].index, 0u);
  EXPECT_EQ(images[0].also, (std::vector<uint32_t>{2}));
  EXPECT_EQ(images[1].index, 1u);
  EXPECT_TRUE(images[1].also.empty());
}

}  // namespace
}  // namespace pendrik
