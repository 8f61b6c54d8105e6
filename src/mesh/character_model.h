// Character models: the four skinned models of the character slots, read from glTF with their meshes,
// outfit categories, skeleton, clips and joint texture. The CPU half reads a file; the GPU half uploads it.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/mesh/gpu_mesh.h"
#include "src/mesh/mat4.h"
#include "src/mesh/model_texture.h"

namespace ulvena {

// The file of each character slot.
inline constexpr std::array<const char*, 4> kCharacterFiles{"assets/models/Uvel.glb", "assets/models/Wyrle.glb",
                                                            "assets/models/Zoha.glb", "assets/models/Moir.glb"};

// Joints a skin may have: the joint texture holds one row per joint and must stay within the GPU's 2D limit.
inline constexpr size_t kMaxJoints = 4096;
// Baked pose entries (keys x joints over all clips) one file may produce: a small file may not claim more.
inline constexpr uint64_t kMaxPoseTransforms = 1u << 21;

// The local pose of one joint.
struct Transform {
  std::array<float, 4> rotation{0, 0, 0, 1};  // unit quaternion x, y, z, w (glTF order)
  std::array<float, 3> translation{0, 0, 0};
  std::array<float, 3> scale{1, 1, 1};
};

// One baked animation: a complete pose per key time.
struct AnimationClip {
  std::string name;                           // "unnamed" when the file gives none
  std::vector<float> times;                   // seconds: the key times of the channel with the most keys
  std::vector<std::vector<Transform>> poses;  // one per key time, one Transform per joint
  float duration = 1.0f;                      // seconds: the latest last key time, 1.0 when below 0.001
};

// Cross-fade lengths in seconds: into an attack or the dodge, and into any other clip.
inline constexpr float kQuickFade = 0.08f;
inline constexpr float kFade = 0.15f;

struct CharacterModel {
  std::vector<GpuMesh> meshes;
  std::vector<std::optional<uint32_t>> parents;  // nearest ancestor that is a joint; none for a root joint
  std::vector<uint32_t> joint_order;             // every joint once, after its parent joint
  std::vector<Mat4> inverse_bind_matrices;       // one per joint
  std::vector<Transform> rest_pose;              // each joint node's own transform
  std::vector<AnimationClip> clips;              // one per animation, in file order
  std::vector<Mat4> skin_matrices;               // global x inverse bind per joint; identity after loading
  GpuRef<WGPUTexture> joint_texture;             // "joint matrices": 4 x max(joints, 1)
  GpuRef<WGPUBindGroup> joint_bind_group;        // "joint bind group"
  uint32_t current_clip = 0;
  uint32_t previous_clip = 0;
  uint32_t joint_count = 0;
  float time = 0.0f;           // seconds into the current clip
  float previous_time = 0.0f;  // seconds into the previous clip, frozen when the clip changed
  float blend = 1.0f;          // weight of the current clip in the cross-fade, 0 to 1
  float fade_time = kFade;     // seconds of the running cross-fade
  bool looping = true;         // the current clip wraps at its end instead of holding
};

// The class of clothing a material name marks (first marker found wins, case-sensitive); AlwaysDrawn
// when the name holds none.
OutfitCategory outfit_category_for(std::string_view material_name);

// One primitive ready for the GPU.
struct SkinnedPrimitive {
  std::vector<Vertex> vertices;
  std::vector<uint32_t> indices;
  std::optional<uint32_t> image;  // document index of its base-colour image
  OutfitCategory outfit_category = OutfitCategory::AlwaysDrawn;
};

// An image as decoded; empty pixels when it could not be (it becomes the white fallback texture).
struct CharacterImage {
  std::vector<uint8_t> pixels;  // RGBA8, width x height x 4
  uint32_t width = 0;
  uint32_t height = 0;
};

// Everything of a model file that is not on the GPU.
struct CharacterData {
  std::vector<SkinnedPrimitive> primitives;
  std::vector<std::optional<uint32_t>> parents;
  std::vector<uint32_t> joint_order;
  std::vector<Mat4> inverse_bind_matrices;
  std::vector<Transform> rest_pose;
  std::vector<AnimationClip> clips;
  std::vector<CharacterImage> images;  // one per image of the file
};

// Reads a model file's bytes (`path` names it in messages; URIs of external buffers and images are read
// relative to its folder). On failure the one line to print: "Failed to load glTF {}: {}" or
// "No skin found in glTF {}".
std::variant<CharacterData, std::string> read_character_data(std::string_view path, std::span<const uint8_t> bytes);

// Whether following child lists from some node leads back to it (out-of-range children are ignored).
bool child_lists_have_cycle(std::span<const std::vector<int>> children);

// The nearest joint ancestor of every joint, walking up the child lists (the last parent to list a node wins,
// non-joint nodes are passed over). Each walk stops after the node count, so a cycle cannot hold it.
std::vector<std::optional<uint32_t>> joint_parents(std::span<const int> joint_nodes,
                                                   std::span<const std::vector<int>> children,
                                                   std::span<const int> node_to_joint);

// Appends joint j, preceded by its not yet visited ancestor joints, to `order` (at most parents.size() steps
// up, so a cyclic list cannot hold it).
void node_order_visit(uint32_t j, std::span<const std::optional<uint32_t>> parents, std::vector<uint8_t>& visited,
                      std::vector<uint32_t>& order);

// Every joint once, ancestors first; lower joint indices first where the hierarchy leaves the choice.
std::vector<uint32_t> joint_order_of(std::span<const std::optional<uint32_t>> parents);

// A model's skeleton and clips taken from its data, skinning matrices identity, playback at its start; no
// meshes and no joint texture (those are the GPU half's). Playback runs on it without a GPU.
CharacterModel posable_model(CharacterData&& data);

// The mesh half of the upload: one material group per image (under `material_layout`), the meshes, and the
// posable model around them. The joint texture is the renderer's and is added by the caller.
// `prepared`, when it holds one entry per image, are the images' textures made ready beforehand
// (prepare_character_textures); otherwise they are prepared here, side by side.
CharacterModel upload_character_meshes(CharacterData data, WGPUDevice device, WGPUQueue queue,
                                       WGPUBindGroupLayout material_layout,
                                       std::span<const PreparedTexture> prepared = {});

// The model's images made ready for upload_character_meshes, on any thread (the mip chains, side by side).
std::vector<PreparedTexture> prepare_character_textures(const CharacterData& data, uint32_t max_dimension);

// The file of slot 0 to 3 read through load_asset and checked. Nothing when the file cannot be read (no
// message) or is not a usable model (its one line printed).
std::optional<CharacterData> read_character_slot(uint64_t slot);

// read_character_slot without printing, for a reader on another thread: the data, or the line to print in
// its place (empty when the file cannot be read).
std::variant<CharacterData, std::string> read_character_file(uint64_t slot);

}  // namespace ulvena
