// The one glTF import of levels and character models: JSON limits, the typed document, buffers and images.
#pragma once
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pendrik {

// The typed glTF document: only the parts the game reads, with glTF's defaults where a member is absent. An index
// that names nothing is kept as written (-1 when absent); readers check every index before using it.
namespace gltf {

enum ComponentType : int {
  kByte = 5120,
  kUnsignedByte = 5121,
  kShort = 5122,
  kUnsignedShort = 5123,
  kInt = 5124,
  kUnsignedInt = 5125,
  kFloat = 5126,
  kDouble = 5130,
};
enum AccessorType : int { kScalar = 1, kVec2 = 2, kVec3 = 3, kVec4 = 4, kMat2 = 32 + 2, kMat3 = 32 + 3, kMat4 = 32 + 4 };
inline constexpr int kModeTriangles = 4;

struct BufferView {
  int buffer = -1;
  uint64_t byteOffset = 0;
  uint64_t byteLength = 0;
  uint64_t byteStride = 0;  // 0: tightly packed
};

struct Sparse {
  bool isSparse = false;
  int count = 0;
  struct {
    int bufferView = -1;
    int byteOffset = 0;
    int componentType = 0;
  } indices;
  struct {
    int bufferView = -1;
    int byteOffset = 0;
  } values;
};

struct Accessor {
  int bufferView = -1;
  uint64_t byteOffset = 0;
  int componentType = 0;
  bool normalized = false;
  uint64_t count = 0;
  int type = 0;
  Sparse sparse;
};

struct Primitive {
  std::map<std::string, int> attributes;
  int indices = -1;
  int material = -1;
  int mode = kModeTriangles;
};

struct Mesh {
  std::vector<Primitive> primitives;
};

struct Node {
  int mesh = -1;
  std::vector<int> children;
  std::vector<double> matrix, rotation, scale, translation;  // as written (any length)
};

struct TextureInfo {
  int index = -1;
};

struct Material {
  std::string name;
  struct {
    std::vector<double> baseColorFactor{1.0, 1.0, 1.0, 1.0};
    TextureInfo baseColorTexture;
  } pbrMetallicRoughness;
  std::string alphaMode = "OPAQUE";
  double alphaCutoff = 0.5;
};

struct Texture {
  int source = -1;
};

struct Scene {
  std::vector<int> nodes;
};

struct Skin {
  std::vector<int> joints;
  int inverseBindMatrices = -1;
};

struct AnimationChannel {
  int sampler = -1;
  int target_node = -1;
  std::string target_path;
};

struct AnimationSampler {
  int input = -1;
  int output = -1;
};

struct Animation {
  std::string name;
  std::vector<AnimationChannel> channels;
  std::vector<AnimationSampler> samplers;
};

struct Model {
  std::vector<BufferView> bufferViews;
  std::vector<Accessor> accessors;
  std::vector<Mesh> meshes;
  std::vector<Node> nodes;
  std::vector<Scene> scenes;
  std::vector<Material> materials;
  std::vector<Texture> textures;
  std::vector<Animation> animations;
  std::vector<Skin> skins;
};

}  // namespace gltf

// Element counts a document may hold: far above any level or character, far below what would exhaust memory.
inline constexpr uint64_t kMaxJsonValues = 1u << 21;        // values of every kind in the JSON chunk
inline constexpr uint64_t kMaxDocumentElements = 1u << 16;  // nodes, meshes, materials, ... each
inline constexpr uint64_t kMaxDocumentAccessors = 1u << 18;
inline constexpr uint64_t kMaxDocumentPrimitives = 1u << 16;  // over all meshes

// The JSON document read once with the size and nesting limits and typed from that one reading. "images" and
// "buffers" stay JSON: the caller reads them itself, so that nothing here opens a file or decodes a URI.
struct Document {
  nlohmann::json root;     // the whole document as parsed (without "extensionsRequired", "images", "buffers")
  nlohmann::json images;   // the "images" array as written, or null
  nlohmann::json buffers;  // the "buffers" array as written, or null
  gltf::Model model;       // the typed document
};

// The error is one line: "failed to parse glTF JSON: {}" or "failed to parse glTF root: {}".
std::variant<Document, std::string> parse_document(std::span<const uint8_t> json);

// The typed document of a parsed JSON value, or what makes it no glTF document.
std::variant<gltf::Model, std::string> read_typed_document(const nlohmann::json& root);

// The deepest nesting of arrays and objects and an upper bound of the number of values in a JSON text (strings
// skipped), found in one pass without recursion or allocation.
struct JsonShape {
  int depth = 0;
  uint64_t values = 0;
};
JsonShape json_shape(std::span<const uint8_t> text);

// Multi-line library messages made one line.
std::string one_line(std::string text);

// Runs a reader and turns an exception that escapes it (memory running out on a hostile file, a library's
// throw) into its one-line error.
template <typename Result, typename Read>
std::variant<Result, std::string> guarded_read(Read&& read) {
  try {
    return read();
  } catch (const std::bad_alloc&) {
    return std::string("failed to parse glTF root: out of memory");
  } catch (const std::exception& e) {
    return "failed to parse glTF root: " + one_line(e.what());
  }
}

// The bytes of a "data:[<mime>][;base64],<data>" URI and its mime type, or nothing when it is not one or the
// base64 text is broken.
struct DataUri {
  std::string mime;
  std::vector<uint8_t> bytes;
};
std::optional<DataUri> decode_data_uri(std::string_view uri);

}  // namespace pendrik
