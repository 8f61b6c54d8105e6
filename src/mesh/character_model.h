// Character models on the CPU: the four skinned models of the character slots, read from glTF with their
// meshes, outfit categories, skeleton and clips, and the posable model that playback runs on. The renderer
// uploads the meshes and gives the model its joint texture.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "src/base/math.h"
#include "src/mesh/mesh_data.h"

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

// A character's skeleton, clips and playback: everything of a model but its GPU half, which the renderer's
// CharacterModel adds around it.
struct PosableModel {
  std::vector<std::optional<uint32_t>> parents;  // nearest ancestor that is a joint; none for a root joint
  std::vector<uint32_t> joint_order;             // every joint once, after its parent joint
  std::vector<Mat4> inverse_bind_matrices;       // one per joint
  std::vector<Transform> rest_pose;              // each joint node's own transform
  std::vector<AnimationClip> clips;              // one per animation, in file order
  std::vector<Mat4> skin_matrices;               // global x inverse bind per joint; identity after loading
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

// Everything of a model file that is not on the GPU.
struct CharacterData {
  std::vector<MeshData> primitives;  // outfit category from the material name, opacity 1
  std::vector<std::optional<uint32_t>> parents;
  std::vector<uint32_t> joint_order;
  std::vector<Mat4> inverse_bind_matrices;
  std::vector<Transform> rest_pose;
  std::vector<AnimationClip> clips;
  std::vector<ImageData> images;  // one per image of the file; empty pixels where decoding failed
};

// Reads a model file's bytes (`path` names it in messages; URIs of external buffers and images are read
// relative to its folder). On failure the one line to print: "Failed to load glTF {}: {}" or
// "No skin found in glTF {}".
std::variant<CharacterData, std::string> read_character_data(std::string_view path, std::span<const uint8_t> bytes);

// Whether following child lists from some node leads back to it (out-of-range children are ignored).
bool child_lists_have_cycle(std::span<const std::vector<int>> children);

// The nearest joint ancestor of every joint, walking up the child lists (the last parent to list a node wins,
// non-joint nodes are passed over). Linear in the nodes: each node's answer is found once and reused; a cycle
// ends a walk.
std::vector<std::optional<uint32_t>> joint_parents(std::span<const int> joint_nodes,
                                                   std::span<const std::vector<int>> children,
                                                   std::span<const int> node_to_joint);

// Appends joint j, preceded by its not yet visited ancestor joints, to `order` (at most parents.size() steps
// up, so a cyclic list cannot hold it).
void node_order_visit(uint32_t j, std::span<const std::optional<uint32_t>> parents, std::vector<uint8_t>& visited,
                      std::vector<uint32_t>& order);

// Every joint once, ancestors first; lower joint indices first where the hierarchy leaves the choice.
std::vector<uint32_t> joint_order_of(std::span<const std::optional<uint32_t>> parents);

// A model's skeleton and clips taken from its data, skinning matrices identity, playback at its start; the
// primitives and images stay behind for the upload. Playback runs on it without a GPU.
PosableModel posable_model(CharacterData&& data);

// The file of slot 0 to 3 read through load_asset and checked. Nothing when the file cannot be read (no
// message) or is not a usable model (its one line printed).
std::optional<CharacterData> read_character_slot(uint64_t slot);

// read_character_slot without printing, for a reader on another thread: the data, or the line to print in
// its place (empty when the file cannot be read).
std::variant<CharacterData, std::string> read_character_file(uint64_t slot);

}  // namespace ulvena
