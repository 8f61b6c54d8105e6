// The character model reader: a GLB or glTF JSON file in, its meshes, materials, nodes, first skin,
// animations and decoded images out, as plain lists read through the same import as level scenes.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "pendrik/src/scene/scene.h"

namespace pendrik {

// One primitive's attributes as read; an attribute that is absent or cannot be read is empty.
struct ModelPrimitive {
  std::vector<float> positions;                  // 3 per vertex
  std::vector<float> normals;                    // 3 per element
  std::vector<float> uvs;                        // 2 per element
  std::vector<float> colors;                     // 3 per element (RGB; an RGBA attribute loses its alpha)
  std::vector<uint32_t> joints;                  // 4 per element
  std::vector<float> weights;                    // 4 per element
  std::optional<std::vector<uint32_t>> indices;  // absent: the primitive has none (or they cannot be read)
  std::optional<uint32_t> material;              // index into `materials`; absent: the default material
};

struct ModelMaterial {
  std::string name;               // empty when the material has none
  std::optional<uint32_t> image;  // document index of the base-colour texture's source image
};

// A node's own transform, glTF defaults where absent; a matrix node is decomposed.
struct NodeTransform {
  std::array<float, 4> rotation{0, 0, 0, 1};  // x, y, z, w
  std::array<float, 3> translation{0, 0, 0};
  std::array<float, 3> scale{1, 1, 1};
};

struct ModelNode {
  std::vector<int> children;  // as written (indices are not checked here)
  NodeTransform transform;
};

struct ModelSkin {
  std::vector<int> joints;                          // node indices as written
  std::optional<std::vector<float>> inverse_binds;  // 16 per matrix; absent when missing or unreadable
};

enum class ChannelPath : uint8_t { Translation, Rotation, Scale, Weights };

struct ModelChannel {
  int node = -1;  // target node (-1: none)
  ChannelPath path = ChannelPath::Weights;
  std::vector<float> times;   // sampler input; empty when it cannot be read
  std::vector<float> values;  // sampler output, 3 or 4 per value by path; empty for weights or unreadable
};

struct ModelAnimation {
  std::string name;  // empty when it has none
  std::vector<ModelChannel> channels;
};

struct ModelFile {
  std::vector<std::vector<ModelPrimitive>> meshes;  // meshes in file order, primitives in order
  std::vector<ModelMaterial> materials;
  std::vector<ModelNode> nodes;
  std::optional<ModelSkin> skin;  // the file's first skin
  std::vector<ModelAnimation> animations;
  std::vector<std::optional<SceneImage>> images;  // one per document image; absent when it cannot be decoded
};

// Buffer files named by URIs larger than this are not read.
inline constexpr uint64_t kMaxBufferFileSize = 256ull << 20;
// Animation keys of one file over all channels: a tiny file may not claim more.
inline constexpr uint64_t kMaxAnimationValues = 1u << 24;
// Vertices and indices of all primitives of a character: the shipped characters hold about 5 thousand vertices
// and 26 thousand indices each.
inline constexpr uint64_t kMaxModelVertices = 1u << 18;
inline constexpr uint64_t kMaxModelIndices = 1u << 20;
// Joints of the skin: the joint texture holds one row per joint and must stay within the GPU's 2D limit.
inline constexpr size_t kMaxModelJoints = 4096;

// `bytes` is a GLB when it begins with "glTF", otherwise a JSON document. Buffers come from the GLB's binary
// chunk, data URIs, and files named by safe relative URIs under `directory`; images likewise. The error is one
// line (the container's, the document's, "buffer {} cannot be read", "skin has more than {} joints" or the images'
// pixel budget).
std::variant<ModelFile, std::string> read_model(std::span<const uint8_t> bytes, const std::string& directory);

// Translation, rotation and scale of a column-major matrix with no shear; a negative determinant flips x.
NodeTransform decompose_matrix(const Mat4& m);

}  // namespace pendrik
