// Clip baking, key sampling, transform blending, playback with the fixed step and skinning matrices.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>

#include "pendrik/pendrik.h"
#include "src/main/characters.h"
#include "src/mesh/animation.h"

namespace ulvena {
namespace {

using pendrik::ChannelPath;
using pendrik::ModelAnimation;
using pendrik::ModelChannel;

// The frame step as the loop computes it: 16,666,666 ns as f32 seconds.
const float kDt = static_cast<float>(std::chrono::duration<double>(std::chrono::nanoseconds(16'666'666)).count());

std::vector<float> steps(size_t count, float step, float start = 0.0f) {
  std::vector<float> t;
  for (size_t i = 0; i < count; ++i) t.push_back(start + step * static_cast<float>(i));
  return t;
}

TEST(ClipBaking, LongestChannelGivesTimesAndShortChannelsKeepTheRest) {
  Transform rest;
  rest.scale = {3, 3, 3};
  rest.translation = {0, 7, 0};
  const std::vector<Transform> rest_pose{rest, rest};
  ModelAnimation anim;
  // Joint 0 (node 4): 30 translation keys; joint 1 (node 2): 10 scale values on 10 keys; a later channel with
  // 30 keys too does not replace the kept times; node 3 is no joint; weights are passed over.
  std::vector<float> translations;
  for (int k = 0; k < 30; ++k) translations.insert(translations.end(), {float(k), 0, 0});
  anim.channels.push_back({4, ChannelPath::Translation, steps(30, 0.1f), translations});
  anim.channels.push_back({2, ChannelPath::Scale, steps(10, 0.1f), std::vector<float>(30, 2.0f)});
  anim.channels.push_back({4, ChannelPath::Rotation, steps(30, 0.1f, 0.5f), {}});
  anim.channels.push_back({3, ChannelPath::Translation, steps(40, 0.1f), std::vector<float>(120, 9.0f)});
  anim.channels.push_back({2, ChannelPath::Weights, steps(5, 1.0f), {}});
  const std::vector<int> node_to_joint{-1, -1, 1, -1, 0};
  const AnimationClip clip = load_animation_clip(anim, node_to_joint, rest_pose);
  EXPECT_EQ(clip.name, "unnamed");
  ASSERT_EQ(clip.times.size(), 40u);  // node 3's channel counts for the times, though it is no joint
  ASSERT_EQ(clip.poses.size(), 40u);
  EXPECT_EQ(clip.duration, 4.0f);  // the weights channel's last key: every channel counts for the end
  EXPECT_EQ(clip.poses[9][0].translation, (std::array<float, 3>{9, 0, 0}));
  EXPECT_EQ(clip.poses[29][0].translation, (std::array<float, 3>{29, 0, 0}));
  EXPECT_EQ(clip.poses[30][0].translation, (std::array<float, 3>{0, 7, 0}));  // past its values: rest
  EXPECT_EQ(clip.poses[9][1].scale, (std::array<float, 3>{2, 2, 2}));
  EXPECT_EQ(clip.poses[10][1].scale, (std::array<float, 3>{3, 3, 3}));
  EXPECT_EQ(clip.poses[29][1].scale, (std::array<float, 3>{3, 3, 3}));
  EXPECT_EQ(clip.poses[5][1].translation, (std::array<float, 3>{0, 7, 0}));
}

TEST(ClipBaking, DurationIsTheLatestKeyOrOneWhenTiny) {
  const struct {
    std::vector<std::vector<float>> tracks;
    float duration;
  } cases[] = {
      {{{0.0f, 0.0005f}}, 1.0f},
      {{{0.0f, 0.00099f}}, 1.0f},
      {{{0.0f, 0.001f}}, 0.001f},
      {{{0.0f, 0.5f}, {0.0f, 0.25f, 0.4f}, {2.0f}}, 2.0f},
      {{{0.0f, NAN}, {0.0f, 0.75f}}, 0.75f},
      {{}, 1.0f},
  };
  for (const auto& c : cases) {
    ModelAnimation anim;
    anim.name = "Walk";
    for (const auto& t : c.tracks) anim.channels.push_back({0, ChannelPath::Translation, t, {}});
    const AnimationClip clip = load_animation_clip(anim, std::vector<int>{0}, std::vector<Transform>(1));
    EXPECT_EQ(clip.duration, c.duration);
    EXPECT_EQ(clip.name, "Walk");
  }
}

TEST(ClipSampling, KeyTimeCases) {
  const struct {
    std::vector<float> times;
    float t;
    size_t a, b;
    float factor;
  } cases[] = {
      {{0, 0.5f, 1.0f}, 0.25f, 0, 1, 0.5f},   {{0, 0.5f, 1.0f}, 0.5f, 0, 1, 1.0f},
      {{0, 0.5f, 1.0f}, 1.2f, 2, 2, 0.0f},    {{0, 0.5f, 1.0f}, 0.0f, 0, 1, 0.0f},
      {{0, 0.5f, 1.0f}, -1.0f, 0, 1, -2.0f},  {{0, 0.5f, 0.5f, 1.0f}, 0.5f, 0, 1, 1.0f},
      {{0.5f, 0.5f, 1.0f}, 0.5f, 0, 1, 0.0f}, {{0.7f}, 0.2f, 0, 0, 0.0f},
      {{0, NAN, 1.0f}, 0.5f, 1, 2, 0.0f},  // a NaN key counts as below t; its interval gives 0
  };
  for (const auto& c : cases) {
    auto s = sample_clip(c.times, c.t);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->a, c.a) << c.t;
    EXPECT_EQ(s->b, c.b) << c.t;
    EXPECT_EQ(s->factor, c.factor) << c.t;
  }
  EXPECT_FALSE(sample_clip({}, 0.0f));
}

Transform rot(float x, float y, float z, float w) {
  Transform t;
  t.rotation = {x, y, z, w};
  return t;
}

TEST(InterpolateTransform, ShortestArcNlerpAndSlerp) {
  // Opposite signs are the same rotation: b is negated and the result stays put.
  for (float t : {0.0f, 0.3f, 1.0f})
    EXPECT_EQ(interpolate_transform(rot(0, 0, 0, 1), rot(0, 0, 0, -1), t).rotation, (std::array<float, 4>{0, 0, 0, 1}));
  // d = cos(0.01) = 0.99995 > 0.9995: normalised linear blend.
  const Transform near = interpolate_transform(rot(0, 0, 0, 1), rot(0, 0, std::sin(0.01f), std::cos(0.01f)), 0.5f);
  EXPECT_NEAR(near.rotation[2], 0.0049999792f, 1e-7f);
  EXPECT_NEAR(near.rotation[3], 0.9999875f, 1e-7f);
  // d = 0: spherical, 45 degrees between identity and a half turn about z at t = 0.25.
  const Transform far = interpolate_transform(rot(0, 0, 0, 1), rot(0, 0, 1, 0), 0.25f);
  EXPECT_NEAR(far.rotation[2], 0.38268343f, 1e-6f);
  EXPECT_NEAR(far.rotation[3], 0.92387953f, 1e-6f);
  // Translation and scale are linear.
  Transform a, b;
  a.translation = {0, 2, 4};
  b.translation = {4, 2, 0};
  b.scale = {3, 1, 1};
  const Transform mid = interpolate_transform(a, b, 0.25f);
  EXPECT_EQ(mid.translation, (std::array<float, 3>{1, 2, 3}));
  EXPECT_EQ(mid.scale, (std::array<float, 3>{1.5f, 1, 1}));
}

AnimationClip clip_of(const std::string& name, std::vector<float> times, float duration, float x_per_key = 1.0f) {
  AnimationClip clip;
  clip.name = name;
  clip.duration = duration;
  for (size_t k = 0; k < times.size(); ++k) {
    Transform t;
    t.translation = {x_per_key * static_cast<float>(k), 0, 0};
    clip.poses.push_back({t});
  }
  clip.times = std::move(times);
  return clip;
}

PosableModel one_joint_model(std::vector<AnimationClip> clips) {
  PosableModel m;
  m.joint_count = 1;
  m.parents = {std::nullopt};
  m.joint_order = {0};
  m.inverse_bind_matrices = {mat4_identity()};
  m.rest_pose = {Transform{}};
  m.skin_matrices = {mat4_identity()};
  m.clips = std::move(clips);
  return m;
}

constexpr AnimState kIdle = AnimState::Idle, kWalk = AnimState::Walk, kAttack1 = AnimState::Attack1,
                    kDodge = AnimState::Dodge, kHurt = AnimState::Hurt, kFall = AnimState::Fall;

TEST(Playback, CrossFadeReachesOneOnTheStepThePeriodGives) {
  const struct {
    AnimState to;
    float fade;
    int steps;
  } cases[] = {{kAttack1, 0.08f, 5}, {kDodge, 0.08f, 5}, {kHurt, 0.15f, 10}, {kIdle, 0.15f, 10}};
  for (const auto& c : cases) {
    std::vector<AnimationClip> clips{clip_of("Walk", {0, 1}, 1), clip_of("Idle", {0, 1}, 1),
                                     clip_of("Attack1", {0, 1}, 1), clip_of("Dodge", {0, 1}, 1),
                                     clip_of("Hurt", {0, 1}, 1)};
    PosableModel m = one_joint_model(clips);
    update_animation(m, kWalk, kDt);
    EXPECT_EQ(m.blend, 1.0f);  // the first clip was already current: no fade
    update_animation(m, c.to, kDt);
    EXPECT_EQ(m.fade_time, c.fade);
    EXPECT_EQ(m.previous_clip, 0u);
    for (int k = 2; k < c.steps; ++k) update_animation(m, c.to, kDt);
    EXPECT_LT(m.blend, 1.0f) << static_cast<int>(c.to);
    update_animation(m, c.to, kDt);
    EXPECT_EQ(m.blend, 1.0f) << static_cast<int>(c.to);
  }
}

TEST(Playback, LoopingWrapsAndOnceHolds) {
  PosableModel m = one_joint_model({clip_of("Idle", {0, 0.5f, 1.0f}, 1.0f), clip_of("Attack1", {0, 0.6f}, 0.6f)});
  m.time = 0.99f;
  update_animation(m, kIdle, kDt);
  EXPECT_NEAR(m.time, 0.00667f, 1e-5f);
  EXPECT_TRUE(m.looping);
  for (int k = 0; k < 60; ++k) update_animation(m, kAttack1, kDt);
  EXPECT_FALSE(m.looping);
  EXPECT_EQ(m.time, 0.6f);
  EXPECT_EQ(m.blend, 1.0f);
  EXPECT_EQ(m.skin_matrices[0].at(0, 3), 1.0f);  // the last pose: x = 1 at key 1
  // Re-entering the state while its clip is current does not restart it.
  update_animation(m, kAttack1, kDt);
  EXPECT_EQ(m.time, 0.6f);
}

TEST(Playback, NamesMatchExactlyAndUnknownStatesKeepTheClip) {
  PosableModel m = one_joint_model({clip_of("Idle", {0, 1}, 1), clip_of("walk", {0, 1}, 1)});
  update_animation(m, kWalk, kDt);  // "walk" is not "Walk"
  EXPECT_EQ(m.current_clip, 0u);
  update_animation(m, kFall, kDt);  // no "Fall" clip
  EXPECT_EQ(m.current_clip, 0u);
  EXPECT_TRUE(m.looping);
  update_animation(m, static_cast<AnimState>(200), kDt);  // not a state at all
  EXPECT_EQ(m.current_clip, 0u);
}

TEST(Playback, PreviousClipIsFrozenDuringTheFade) {
  // Walk moves x by 1 per key second; Hurt holds x = 10.
  PosableModel m = one_joint_model({clip_of("Walk", {0, 1}, 1), clip_of("Hurt", {0, 1}, 1, 0.0f)});
  m.clips[1].poses[0][0].translation = {10, 0, 0};
  m.clips[1].poses[1][0].translation = {10, 0, 0};
  for (int k = 0; k < 30; ++k) update_animation(m, kWalk, kDt);
  const float walk_x = m.skin_matrices[0].at(0, 3);
  const float walk_time = m.time;
  update_animation(m, kHurt, kDt);
  EXPECT_EQ(m.previous_time, walk_time);
  EXPECT_EQ(m.previous_clip, 0u);
  EXPECT_EQ(m.time, kDt);
  const float blend = m.blend;
  EXPECT_NEAR(m.skin_matrices[0].at(0, 3), walk_x + (10 - walk_x) * blend, 1e-4f);
  update_animation(m, kHurt, kDt);
  EXPECT_NEAR(m.skin_matrices[0].at(0, 3), walk_x + (10 - walk_x) * m.blend, 1e-4f);
}

TEST(Playback, NoClipsPosesTheRest) {
  PosableModel m = one_joint_model({});
  m.rest_pose[0].translation = {0, 2, 0};
  update_animation(m, kWalk, kDt);
  EXPECT_EQ(m.skin_matrices[0].at(1, 3), 2.0f);
  EXPECT_EQ(m.time, 0.0f);
}

Vector apply(const Mat4& m, Vector p) {
  return {m.at(0, 0) * p.x + m.at(0, 1) * p.y + m.at(0, 2) * p.z + m.at(0, 3),
          m.at(1, 0) * p.x + m.at(1, 1) * p.y + m.at(1, 2) * p.z + m.at(1, 3),
          m.at(2, 0) * p.x + m.at(2, 1) * p.y + m.at(2, 2) * p.z + m.at(2, 3)};
}

// Shoulder at the origin, elbow 1 along x, both bent 90 degrees about z: the hand at rest (2, 0, 0) goes to
// (-1, 1, 0), the elbow's own point (1, 0, 0) to (0, 1, 0), a point of the upper arm (0.5, 0, 0) to (0, 0.5, 0),
// and (1, 1, 0) of the forearm folds back onto the shoulder.
TEST(SkinMatrices, TwoJointArm) {
  PosableModel m;
  m.joint_count = 2;
  m.parents = {std::nullopt, 0u};
  m.joint_order = {0, 1};
  Mat4 elbow_bind = mat4_identity();
  elbow_bind.at(0, 3) = -1.0f;
  m.inverse_bind_matrices = {mat4_identity(), elbow_bind};
  Transform shoulder, elbow;
  const float h = std::sqrt(0.5f);
  shoulder.rotation = elbow.rotation = {0, 0, h, h};
  elbow.translation = {1, 0, 0};
  m.rest_pose = {Transform{}, Transform{{0, 0, 0, 1}, {1, 0, 0}, {1, 1, 1}}};
  const std::vector<Transform> pose{shoulder, elbow};
  compute_skin_matrices(m, pose);
  ASSERT_EQ(m.skin_matrices.size(), 2u);
  const struct {
    size_t joint;
    Vector in, out;
  } cases[] = {{0, {0.5f, 0, 0}, {0, 0.5f, 0}},
               {1, {1, 0, 0}, {0, 1, 0}},
               {1, {2, 0, 0}, {-1, 1, 0}},
               {1, {1, 1, 0}, {0, 0, 0}}};
  for (const auto& c : cases) {
    const Vector p = apply(m.skin_matrices[c.joint], c.in);
    EXPECT_NEAR(p.x, c.out.x, 1e-6f);
    EXPECT_NEAR(p.y, c.out.y, 1e-6f);
    EXPECT_NEAR(p.z, c.out.z, 1e-6f);
  }
  // At rest both skinning matrices are identity.
  compute_skin_matrices(m, m.rest_pose);
  for (const Mat4& s : m.skin_matrices)
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(s.m[i], mat4_identity().m[i], 1e-6f);
}

// A loaded slot around a posable model; its GPU half stays empty.
CharacterModel loaded(PosableModel posable) {
  CharacterModel model;
  model.posable = std::move(posable);
  return model;
}

TEST(CharacterSwitch, AnUnloadableSlotIsRetriedAtEveryPress) {
  std::vector<std::optional<CharacterModel>> slots(4);
  slots[0] = loaded(one_joint_model({}));
  uint64_t selected = 0;
  std::vector<uint64_t> tried;
  bool slot1_loads = false;
  auto load = [&](uint64_t slot) -> std::optional<CharacterModel> {
    tried.push_back(slot);
    if (slot == 1 && slot1_loads) return loaded(one_joint_model({}));
    return std::nullopt;
  };
  for (int press = 0; press < 3; ++press) switch_character(slots, selected, load);
  EXPECT_EQ(selected, 0u);
  EXPECT_EQ(tried, (std::vector<uint64_t>{1, 1, 1}));
  slot1_loads = true;
  switch_character(slots, selected, load);
  EXPECT_EQ(selected, 1u);
  // A loaded slot is never loaded again; the selection wraps past 3 only through loadable slots.
  slots[2] = loaded(one_joint_model({}));
  slots[3] = loaded(one_joint_model({}));
  tried.clear();
  for (int press = 0; press < 3; ++press) switch_character(slots, selected, load);
  EXPECT_EQ(selected, 0u);
  EXPECT_TRUE(tried.empty());
}

// Set-up without a GPU: four empty slots, the selection reduced modulo 4, and the one line.
TEST(CharacterSwitch, SetUpReducesTheSelectionAndSaysWhenItIsEmpty) {
  for (uint64_t chosen : {0ull, 5ull, 18446744073709551615ull}) {
    App app;
    app.character_slot = chosen;
    ::testing::internal::CaptureStderr();
    load_character_slots(app);
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "No character model could be loaded\n");
    EXPECT_EQ(app.characters.size(), 4u);
    EXPECT_EQ(app.character_slot, chosen % 4);
    // Without a model nothing is posed and nothing breaks.
    update_character_animation(app, kDt);
    switch_character(app);
    EXPECT_EQ(app.character_slot, chosen % 4);
  }
}


// Set-up from files read beforehand on worker threads: each slot's line is printed at the slot's turn, in slot
// order, before the set-up's own line; a file that could not be read prints nothing.
TEST(CharacterSwitch, FilesReadAheadPrintTheirLinesInSlotOrder) {
  App app;
  app.character_slot = 6;
  std::vector<CharacterFile> files(4);
  files[0].data = std::string("Failed to load glTF assets/models/Uvel.glb: broken");
  files[1].data = std::string();
  files[2].data = std::string("No skin found in glTF assets/models/Zoha.glb");
  files[3].data = std::string("Failed to load glTF assets/models/Moir.glb: broken");
  ::testing::internal::CaptureStderr();
  load_character_slots(app, std::move(files));
  EXPECT_EQ(::testing::internal::GetCapturedStderr(),
            "Failed to load glTF assets/models/Uvel.glb: broken\n"
            "No skin found in glTF assets/models/Zoha.glb\n"
            "Failed to load glTF assets/models/Moir.glb: broken\n"
            "No character model could be loaded\n");
  EXPECT_EQ(app.characters.size(), 4u);
  EXPECT_EQ(app.character_slot, 2u);
}

// The real files read side by side: the same data as reading them one by one.
TEST(CharacterSwitch, FilesReadSideBySideMatchOneByOne) {
  const std::vector<CharacterFile> files = read_character_files(8192);
  ASSERT_EQ(files.size(), 4u);
  for (uint64_t slot = 0; slot < 4; ++slot) {
    auto alone = read_character_file(slot);
    ASSERT_EQ(files[slot].data.index(), alone.index()) << "slot " << slot;
    if (const auto* data = std::get_if<CharacterData>(&alone)) {
      const auto& ahead = std::get<CharacterData>(files[slot].data);
      EXPECT_EQ(ahead.primitives.size(), data->primitives.size());
      EXPECT_EQ(ahead.parents, data->parents);
      ASSERT_EQ(files[slot].textures.size(), data->images.size());
      for (size_t i = 0; i < data->images.size(); ++i) {
        const auto& image = data->images[i];
        const PreparedTexture one = prepare_model_texture(image.pixels, image.width, image.height, 8192);
        ASSERT_EQ(files[slot].textures[i].chain.size(), one.chain.size());
        for (size_t k = 0; k < one.chain.size(); ++k)
          EXPECT_EQ(files[slot].textures[i].chain[k].pixels, one.chain[k].pixels) << slot << " " << i << " " << k;
      }
    } else {
      EXPECT_EQ(std::get<std::string>(files[slot].data), std::get<std::string>(alone));
    }
  }
}

}  // namespace
}  // namespace ulvena
