// The level scene reader: a GLB's JSON and binary chunks in, world-space meshes, decoded images and placements out.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pendrik {

// 4 x 4 f32, column-major, acting on column vectors; the translation is elements 12, 13, 14.
using Mat4 = std::array<float, 16>;
inline constexpr Mat4 kIdentity{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

enum AlphaMode : uint8_t { kOpaque = 0, kMask = 1, kBlend = 2 };

// 32 bytes: world-space position and normal, texture coordinate as stored.
struct SceneVertex {
  float position[3];
  float normal[3];
  float uv[2];
};
static_assert(sizeof(SceneVertex) == 32);

struct SceneMaterial {
  std::string name;  // empty when the material has none
  std::array<float, 4> base_color{1, 1, 1, 1};
  std::optional<std::string> texture_label;  // URI of a URI image, name of a buffer-view image
  uint8_t alpha_mode = kOpaque;
  float alpha_cutoff = 0.5f;  // meaningful for mask only
};

struct SceneMesh {
  std::optional<uint32_t> texture;  // document index of the base-colour texture's image
  std::vector<SceneVertex> vertices;
  std::vector<uint32_t> indices;  // three per triangle, as stored (not range-checked)
  std::optional<SceneMaterial> material;
  std::optional<std::string> door, enemy, npc, sign;
  bool decorative = false;
  uint8_t alpha_mode = kOpaque;
  float alpha_cutoff = 0.5f;
  Mat4 matrix = kIdentity;  // the owning node's world matrix
};

struct SceneImage {
  std::vector<uint8_t> pixels;  // 8-bit RGBA, rows top to bottom
  uint32_t width = 0;
  uint32_t height = 0;
  uint32_t index = 0;  // the image's index in the document (images that fail are left out)
  std::vector<uint32_t> also;  // later entries of the document naming the same bytes (decoded once, here)
};

struct SceneNode {
  std::optional<std::string> door, enemy, npc, sign;
  bool decorative = false;
  Mat4 matrix = kIdentity;  // world matrix
};

struct LevelScene {
  std::vector<SceneMesh> meshes;   // node order, then primitive order
  std::vector<SceneImage> images;  // document order, decoded ones only
  std::vector<SceneNode> nodes;    // one per document node
  bool has_spawn = false;
  std::array<float, 3> spawn{0, 0, 0};
};

// Limits that keep a hostile file from exhausting the stack, memory or time.
inline constexpr int kMaxJsonDepth = 64;               // nesting of arrays and objects in the JSON chunk
inline constexpr int kMaxNodeDepth = 64;               // depth of the node hierarchy that gets world matrices
inline constexpr uint32_t kMaxImageSide = 16384;       // the GPU's largest 2D texture side
inline constexpr uint64_t kMaxImagePixels = 1u << 24;  // 64 MB of RGBA: a tiny file may not claim more
// All images of one file together: the shipped levels and characters hold under 2 million pixels each.
inline constexpr uint64_t kMaxFileImagePixels = 1u << 24;
// The meshes of one level: the shipped levels hold under 30 primitives and 50 thousand vertices each. A mesh named by
// several nodes counts once per node.
inline constexpr uint64_t kMaxSceneMeshes = 1u << 16;
inline constexpr uint64_t kMaxSceneVertices = 1u << 21;
inline constexpr uint64_t kMaxSceneIndices = 3u << 21;
// Names, texture labels and placement strings copied into the meshes.
inline constexpr uint64_t kMaxSceneTextBytes = 1u << 24;

// `json` is the GLB's JSON chunk; `bin`, when present, its binary chunk, which stands for buffer 0 and is the only
// buffer data read. The error is one line: "failed to parse glTF JSON: {}" or
// "failed to parse glTF root: {}".
std::variant<LevelScene, std::string> load_scene(std::span<const uint8_t> json,
                                                 std::optional<std::span<const uint8_t>> bin);

// The translation column of a matrix.
inline std::array<float, 3> translation_of(const Mat4& m) { return {m[12], m[13], m[14]}; }

}  // namespace pendrik
