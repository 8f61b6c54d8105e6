// Animation clips baked at load time and their playback into a character model's skinning matrices.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "src/mesh/anim_state.h"
#include "src/mesh/character_model.h"

namespace pendrik {
struct ModelAnimation;
}

namespace ulvena {

// translation x rotation x scale, column-major.
Mat4 transform_matrix(const Transform& t);

// The transform between a (t = 0) and b (t = 1): linear translation and scale; the rotation along the
// shorter arc, a normalised linear blend when the quaternions are nearly equal, else spherical.
Transform interpolate_transform(const Transform& a, const Transform& b, float t);

// Bakes one animation: value k of each joint channel lands on pose k; properties no channel sets keep the
// rest pose; channels on nodes that are not joints (node_to_joint -1) and weight channels are passed over.
AnimationClip load_animation_clip(const pendrik::ModelAnimation& animation, std::span<const int> node_to_joint,
                                  std::span<const Transform> rest_pose);

// Where a clip is sampled at time t: poses `a` and `b` blended by `factor`. Nothing for a clip without keys.
struct ClipSample {
  size_t a = 0;
  size_t b = 0;
  float factor = 0.0f;
};
std::optional<ClipSample> sample_clip(std::span<const float> times, float t);

// The clip name of each AnimState (Idle 0 to Fall 8) and whether it loops.
struct AnimClipEntry {
  const char* name;
  bool looping;
};
inline constexpr std::array<AnimClipEntry, 9> kAnimClips{{{"Idle", true},
                                                          {"Walk", true},
                                                          {"Run", true},
                                                          {"Attack1", false},
                                                          {"Attack2", false},
                                                          {"Attack3", false},
                                                          {"Dodge", false},
                                                          {"Hurt", false},
                                                          {"Fall", true}}};

// One frame step for the player's animation state: picks the clip of that name, advances and wraps or holds
// its time, runs the cross-fade, and writes the model's skinning matrices. A value outside the table changes
// no clip.
void update_animation(PosableModel& model, AnimState anim_state, float dt);

// skin_matrices[j] = global j x inverse bind j, globals built parents first from the local poses (a joint
// without a local pose uses its rest transform).
void compute_skin_matrices(PosableModel& model, std::span<const Transform> local_pose);

}  // namespace ulvena
