// Clip baking, key sampling, transform blending and the per-step playback of the selected character.
#include "src/mesh/animation.h"

#include <algorithm>
#include <cmath>

#include "pendrik/pendrik.h"

namespace ulvena {

// Each of the first three columns is a quaternion-rotated axis multiplied by that axis's scale
// factor, so scale applies before rotation. The fourth column carries the translation and a 1.
Mat4 transform_matrix(const Transform& t) {
  const auto [x, y, z, w] = t.rotation;
  const auto [sx, sy, sz] = t.scale;
  Mat4 m;
  m.m = {(1 - 2 * (y * y + z * z)) * sx,
         2 * (x * y + w * z) * sx,
         2 * (x * z - w * y) * sx,
         0,
         2 * (x * y - w * z) * sy,
         (1 - 2 * (x * x + z * z)) * sy,
         2 * (y * z + w * x) * sy,
         0,
         2 * (x * z + w * y) * sz,
         2 * (y * z - w * x) * sz,
         (1 - 2 * (x * x + y * y)) * sz,
         0,
         t.translation[0],
         t.translation[1],
         t.translation[2],
         1};
  return m;
}

Transform interpolate_transform(const Transform& a, const Transform& b, float t) {
  Transform r;
  for (int i = 0; i < 3; ++i) {
    r.translation[i] = a.translation[i] + (b.translation[i] - a.translation[i]) * t;
    r.scale[i] = a.scale[i] + (b.scale[i] - a.scale[i]) * t;
  }
  // q and -q encode the same rotation. Flipping b when the dot product is negative makes both
  // blends below take the shorter arc.
  std::array<float, 4> q = b.rotation;
  float d = a.rotation[0] * q[0] + a.rotation[1] * q[1] + a.rotation[2] * q[2] + a.rotation[3] * q[3];
  if (d < 0) {
    for (float& c : q) c = -c;
    d = -d;
  }
  // Near d = 1, theta and sin(theta) approach zero and the slerp weights would divide by almost
  // nothing. The normalised linear blend avoids that.
  if (d > 0.9995f) {
    float len2 = 0;
    for (int i = 0; i < 4; ++i) {
      r.rotation[i] = a.rotation[i] + (q[i] - a.rotation[i]) * t;
      len2 += r.rotation[i] * r.rotation[i];
    }
    const float len = std::sqrt(len2);
    // A zero length can only come from components that cancel out. The identity rotation stands
    // in, rather than dividing by zero.
    if (len == 0) {
      r.rotation = {0, 0, 0, 1};
    } else {
      for (float& c : r.rotation) c /= len;
    }
  } else {
    const float theta = std::acos(d);
    const float s = std::sin(theta);
    // For example, with t = 0.5 and theta = pi/2, s = 1 and both weights are sin(pi/4), about
    // 0.707.
    const float wa = std::sin((1 - t) * theta) / s, wb = std::sin(t * theta) / s;
    for (int i = 0; i < 4; ++i) r.rotation[i] = a.rotation[i] * wa + q[i] * wb;
  }
  return r;
}

AnimationClip load_animation_clip(const pendrik::ModelAnimation& animation, std::span<const int> node_to_joint,
                                  std::span<const Transform> rest_pose) {
  AnimationClip clip;
  clip.name = animation.name.empty() ? "unnamed" : animation.name;
  // First pass: the longest time track and the latest end over every channel.
  const std::vector<float>* kept = nullptr;
  float end = 0.0f;
  for (const pendrik::ModelChannel& channel : animation.channels) {
    if (channel.times.empty()) continue;
    // With equal lengths the first channel wins. Every other channel is indexed by key number, not
    // by its own times, so its value k lands on pose k whatever time that value was keyed at.
    if (!kept || channel.times.size() > kept->size()) kept = &channel.times;
    end = std::fmax(end, channel.times.back());  // a NaN on either side yields the other
  }
  if (kept) {
    clip.times = *kept;
    // Each pose starts as a copy of the rest pose, so a property that no channel writes keeps its
    // rest value.
    clip.poses.assign(kept->size(), std::vector<Transform>(rest_pose.begin(), rest_pose.end()));
  }
  // Second pass: value k of a joint's channel replaces that property in pose k.
  for (const pendrik::ModelChannel& channel : animation.channels) {
    if (channel.node < 0 || static_cast<size_t>(channel.node) >= node_to_joint.size()) continue;
    const int joint = node_to_joint[static_cast<size_t>(channel.node)];
    if (joint < 0 || static_cast<size_t>(joint) >= rest_pose.size()) continue;
    const size_t width = channel.path == pendrik::ChannelPath::Rotation ? 4 : 3;
    // The loop stops at whichever runs out first, poses or values. For example, a rotation channel
    // holding 8 floats fills poses 0 and 1 only.
    for (size_t k = 0; k < clip.poses.size() && (k + 1) * width <= channel.values.size(); ++k) {
      Transform& t = clip.poses[k][static_cast<size_t>(joint)];
      const float* v = &channel.values[k * width];
      switch (channel.path) {
        case pendrik::ChannelPath::Translation: std::copy(v, v + 3, t.translation.begin()); break;
        case pendrik::ChannelPath::Rotation: std::copy(v, v + 4, t.rotation.begin()); break;
        case pendrik::ChannelPath::Scale: std::copy(v, v + 3, t.scale.begin()); break;
        case pendrik::ChannelPath::Weights: break;
      }
    }
  }
  // end stays 0 when no channel has keys, which gives such a clip a 1-second duration.
  clip.duration = end < 0.001f ? 1.0f : end;
  return clip;
}

std::optional<ClipSample> sample_clip(std::span<const float> times, float t) {
  if (times.empty()) return std::nullopt;
  if (times.size() < 2) return ClipSample{0, 0, 0.0f};
  // The first key time not below t ends the span. For example, times {0, 0.5, 1} at t = 0.75 gives
  // j = 1 and a factor of 0.5. A t past the last key falls through and holds the last pose.
  for (size_t j = 0; j + 1 < times.size(); ++j) {
    // A NaN key time counts as below t.
    if (!(times[j + 1] >= t)) continue;
    const float span = times[j + 1] - times[j];
    return ClipSample{j, j + 1, span > 0 ? (t - times[j]) / span : 0.0f};
  }
  return ClipSample{times.size() - 1, times.size() - 1, 0.0f};
}

namespace {

bool is_quick_fade_clip(const std::string& name) {
  return name == "Attack1" || name == "Attack2" || name == "Attack3" || name == "Dodge";
}

// Joint j's transform in a clip at a sample; the rest transform where the clip has no pose for it.
Transform sampled(const AnimationClip& clip, const ClipSample& s, size_t j, const Transform& rest) {
  const auto& pa = clip.poses[s.a];
  const auto& pb = clip.poses[s.b];
  if (j >= pa.size() || j >= pb.size()) return rest;
  return interpolate_transform(pa[j], pb[j], s.factor);
}

}  // namespace

void update_animation(PosableModel& model, AnimState anim_state, float dt) {
  const size_t clip_count = model.clips.size();
  // 1. The clip of the state; an unknown name leaves the current clip playing.
  const auto state = static_cast<size_t>(anim_state);
  // A state is matched by clip name. Reselecting the clip that is already current neither restarts
  // it nor starts a fade.
  if (clip_count > 0 && state < kAnimClips.size()) {
    const AnimClipEntry& entry = kAnimClips[state];
    for (size_t i = 0; i < clip_count; ++i) {
      if (model.clips[i].name != entry.name) continue;
      if (i != model.current_clip) {
        model.previous_clip = model.current_clip;
        // The previous clip's time is stored once and is not advanced afterwards, so the fade
        // blends out of a still pose.
        model.previous_time = model.time;
        model.blend = 0.0f;
        model.fade_time = is_quick_fade_clip(model.clips[i].name) ? kQuickFade : kFade;
        model.current_clip = static_cast<uint32_t>(i);
        model.time = 0.0f;
      }
      // looping is refreshed on every matched step, not only on a switch.
      model.looping = entry.looping;
      break;
    }
  }
  // 2. Advance, wrapping or holding.
  const AnimationClip* current = model.current_clip < clip_count ? &model.clips[model.current_clip] : nullptr;
  if (current) {
    model.time += dt;
    const float d = current->duration;
    if (model.looping && d > 0) {
      // For example, with a duration of 1.0, a time of 1.25 wraps to 0.25.
      model.time = std::fmod(model.time, d);
    } else {
      // A clip that does not loop clamps at its end and keeps showing its last pose. A NaN time is
      // put at the end.
      model.time = std::isnan(model.time) ? d : std::min(model.time, d);
    }
  }
  // 3. The cross-fade.
  if (model.blend < 1.0f && model.fade_time > 0.0f) model.blend = std::min(model.blend + dt / model.fade_time, 1.0f);
  // 4. Samples of the current clip and, while fading, the previous one (frozen at its time).
  std::optional<ClipSample> now, before;
  if (current) now = sample_clip(current->times, model.time);
  const AnimationClip* previous = nullptr;
  // Once blend reaches 1 the previous clip is no longer sampled at all.
  if (model.blend < 1.0f && model.previous_clip < clip_count) {
    previous = &model.clips[model.previous_clip];
    before = sample_clip(previous->times, model.previous_time);
  }
  // 5. Local poses.
  const size_t n = model.joint_count;
  std::vector<Transform> local(n);
  for (size_t j = 0; j < n; ++j) {
    const Transform rest = j < model.rest_pose.size() ? model.rest_pose[j] : Transform{};
    const Transform cur = now ? sampled(*current, *now, j, rest) : rest;
    if (model.blend < 1.0f) {
      const Transform prev = before ? sampled(*previous, *before, j, rest) : rest;
      // At blend 0 this yields the frozen previous pose, so the first step after a switch shows no
      // jump.
      local[j] = interpolate_transform(prev, cur, model.blend);
    } else {
      local[j] = cur;
    }
  }
  // 6 and 7.
  compute_skin_matrices(model, local);
}

void compute_skin_matrices(PosableModel& model, std::span<const Transform> local_pose) {
  const size_t n = model.joint_count;
  std::vector<Mat4> global(n, mat4_identity());
  // joint_order lists parents before their children, so global[*parent] is already final when a
  // child reads it. A joint missing from the order keeps the identity matrix.
  for (uint32_t j : model.joint_order) {
    if (j >= n) continue;
    const Mat4 m = transform_matrix(j < local_pose.size()        ? local_pose[j]
                                    : j < model.rest_pose.size() ? model.rest_pose[j]
                                                                 : Transform{});
    const std::optional<uint32_t> parent = j < model.parents.size() ? model.parents[j] : std::nullopt;
    // A missing or out-of-range parent makes the joint a root, so its local matrix is used as its
    // global one.
    global[j] = parent && *parent < n ? global[*parent] * m : m;
  }
  model.skin_matrices.resize(n);
  // When inverse bind matrices are fewer than the joints, the extra joints use their global matrix
  // unchanged.
  for (size_t j = 0; j < n; ++j)
    model.skin_matrices[j] =
        j < model.inverse_bind_matrices.size() ? global[j] * model.inverse_bind_matrices[j] : global[j];
}

}  // namespace ulvena
