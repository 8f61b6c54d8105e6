// The character skeleton built from a body build, and skin weights.
#include "tools/chargen/rig.h"

#include <algorithm>
#include <cmath>

namespace chargen {

const std::array<const char*, kJointCount> kJointNames = {
    "hips",   "spine",      "chest",       "neck",      "head",   "shoulder.L", "upper_arm.L", "forearm.L",
    "hand.L", "shoulder.R", "upper_arm.R", "forearm.R", "hand.R", "thigh.L",    "shin.L",      "foot.L",
    "toe.L",  "thigh.R",    "shin.R",      "foot.R",    "toe.R",  "hair.1",     "hair.2",      "hair.3",
    "gown.F.1", "gown.F.2", "gown.L.1",    "gown.L.2",    "gown.B.1", "gown.B.2", "gown.R.1", "gown.R.2"};

const std::array<int, kJointCount> kJointParents = {-1,         kHips,      kSpine,    kChest, kNeck,      kChest,
                                                    kShoulderL, kUpperArmL, kForearmL, kChest, kShoulderR, kUpperArmR,
                                                    kForearmR,  kHips,      kThighL,   kShinL, kFootL,     kHips,
                                                    kThighR,    kShinR,     kFootR,    kHead,  kHair1,     kHair2,
                                                    kHips,      kGownF1,    kHips,     kGownL1, kHips,     kGownB1,
                                                    kHips,      kGownR1};

Skeleton make_skeleton(const Build& b) {
  // Lay the figure out in raw units, then scale it so the top of the head sits at the build's height.
  const float ankle = 0.045f, thigh_y = ankle + b.leg;
  const float hips_y = thigh_y + 0.03f, spine_y = hips_y + 0.08f, chest_y = hips_y + 0.17f;
  const float neck_y = hips_y + 0.29f, head_y = neck_y + 0.055f;
  const float head_centre_y = head_y + b.head * 0.72f;
  const float top = head_centre_y + b.head;
  const float k = b.height / top;

  Skeleton s;
  s.build = b;
  auto& at = s.at;
  at[kHips] = {0, hips_y, 0};
  at[kSpine] = {0, spine_y, -0.005f};
  at[kChest] = {0, chest_y, -0.005f};
  at[kNeck] = {0, neck_y, -0.01f};
  at[kHead] = {0, head_y, -0.005f};
  s.forearm = b.arm * 0.93f;
  s.hand = b.arm * 0.5f;
  for (int side = 0; side < 2; ++side) {
    const float sx = side ? -1.0f : 1.0f;
    at[Skeleton::shoulder(side)] = {sx * 0.025f, neck_y - 0.02f, -0.01f};
    const V3 shoulder{sx * b.shoulders, neck_y - 0.035f, -0.012f};
    const V3 dir{sx * std::sin(b.arm_spread), -std::cos(b.arm_spread), 0};
    s.arm_dir[side] = dir;
    at[Skeleton::upper_arm(side)] = shoulder;
    at[Skeleton::forearm_joint(side)] = shoulder + dir * b.arm;
    at[Skeleton::hand_joint(side)] = shoulder + dir * (b.arm + s.forearm);
    at[Skeleton::thigh(side)] = {sx * b.hips, thigh_y, 0};
    at[Skeleton::shin(side)] = {sx * b.hips, ankle + b.leg * 0.5f, 0.004f};
    at[Skeleton::foot(side)] = {sx * b.hips, ankle, 0};
    at[Skeleton::toe(side)] = {sx * b.hips, 0.016f, 0.085f};
  }
  // The hair joints run down a tail hanging from the back of the head, a little away from the neck.
  at[kHair1] = {0, head_centre_y + 0.02f, -b.head * 0.85f};
  const V3 tail = normalized(V3{0, -1, -0.22f}) * 0.13f;
  at[kHair2] = at[kHair1] + tail;
  at[kHair3] = at[kHair2] + tail;
  // Front and back panels turn about the middle of the body at the waist, so the cloth over the hip joints
  // swings out with them, and about the middle of the knees; side panels about the leg's own joints, so they can
  // follow the leg exactly.
  for (int panel = 0; panel < 4; ++panel) {
    const int leg = panel == 1 ? 0 : 1;
    const bool side = panel == 1 || panel == 3;
    const float x = side ? at[Skeleton::thigh(leg)].x : 0.0f;
    at[Skeleton::gown(panel, 0)] = {x, side ? thigh_y : thigh_y + 0.08f, 0};
    at[Skeleton::gown(panel, 1)] = {x, at[Skeleton::shin(leg)].y, at[Skeleton::shin(leg)].z};
  }
  for (V3& p : at) p = p * k;
  s.head_centre = V3{0, head_centre_y, 0.004f} * k;
  s.head_radii = V3{b.head * 0.86f, b.head, b.head * 0.92f} * k;
  s.ankle_y = ankle * k;
  s.crotch_y = (thigh_y - 0.045f) * k;
  s.forearm *= k;
  s.hand *= k;
  s.build.arm *= k;
  s.build.shoulders *= k;
  s.build.hips *= k;
  s.build.waist *= k;
  s.build.chest *= k;
  s.build.leg *= k;
  s.build.head *= k;
  return s;
}

Skin make_skin(std::vector<std::pair<int, float>> influences) {
  // Merge repeated joints, keep the four strongest and share 1024 parts among them by largest remainder.
  std::vector<std::pair<int, float>> merged;
  for (const auto& [j, w] : influences) {
    if (!(w > 0) || !std::isfinite(w)) continue;
    auto it = std::find_if(merged.begin(), merged.end(), [&](const auto& m) { return m.first == j; });
    if (it != merged.end())
      it->second += w;
    else
      merged.push_back({j, w});
  }
  std::stable_sort(merged.begin(), merged.end(), [](const auto& a, const auto& b) { return a.second > b.second; });
  if (merged.size() > 4) merged.resize(4);
  Skin skin;
  if (merged.empty()) return skin;
  float total = 0;
  for (const auto& m : merged) total += m.second;
  std::array<int, 4> parts{};
  std::array<float, 4> rest{};
  int used = 0;
  for (size_t i = 0; i < merged.size(); ++i) {
    const float exact = merged[i].second / total * 1024.0f;
    parts[i] = int(std::floor(exact));
    rest[i] = exact - float(parts[i]);
    used += parts[i];
  }
  while (used < 1024) {
    size_t best = 0;
    for (size_t i = 1; i < merged.size(); ++i)
      if (rest[i] > rest[best]) best = i;
    ++parts[best];
    rest[best] = -1;
    ++used;
  }
  // Drop influences that rounded to nothing; unused slots point at joint 0 with weight 0.
  int slot = 0;
  skin.weights = {0, 0, 0, 0};
  for (size_t i = 0; i < merged.size(); ++i) {
    if (parts[i] == 0) continue;
    skin.joints[slot] = uint8_t(merged[i].first);
    skin.weights[slot] = float(parts[i]) / 1024.0f;
    ++slot;
  }
  return skin;
}

Skin Chain::at(float s) const {
  // a_i ramps from 0 to 1 around knot i (a_0 = 1); joint i gets a_i - a_(i+1), so the weights sum to 1.
  std::vector<std::pair<int, float>> w;
  const size_t n = knots.size();
  for (size_t i = 0; i < n; ++i) {
    auto ramp = [&](size_t k) { return smoothstep(knots[k].s - knots[k].blend, knots[k].s + knots[k].blend, s); };
    const float a = i == 0 ? 1.0f : ramp(i);
    const float next = i + 1 < n ? ramp(i + 1) : 0.0f;
    if (a - next > 1e-4f) w.push_back({knots[i].joint, a - next});
  }
  return make_skin(std::move(w));
}

}  // namespace chargen
