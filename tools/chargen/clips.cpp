// The nine animation clips: cycles written as functions of the phase (walk, run, idle, fall) and key poses
// blended in time (the three strikes, the dodge roll, the recoil). Legs reach their feet through two-bone IK, so
// planted feet stay on the ground while the hips move.
#include "tools/chargen/clips.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <numbers>

namespace chargen {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTau = 2 * kPi;
constexpr float kKeysPerSecond = 30.0f;

namespace {

Quat conj(Quat q) { return {-q.x, -q.y, -q.z, q.w}; }

// Rotation taking unit vector a onto unit vector b by the shortest arc.
Quat arc(V3 a, V3 b) {
  const V3 c = cross(a, b);
  return unit({c.x, c.y, c.z, 1.0f + dot(a, b)});
}

Quat nlerp(Quat a, Quat b, float t) {
  if (a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w < 0) b = {-b.x, -b.y, -b.z, -b.w};
  return unit({a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t, a.z + (b.z - a.z) * t, a.w + (b.w - a.w) * t});
}

// What a key pose says, in terms that blend linearly: Euler angles of the trunk, arm directions in the chest's
// frame with elbow bends, ankle targets on the ground (or, weighted by leg_fk, thigh and knee angles).
struct Spec {
  V3 root, hips, spine, chest, neck, head, hair1, hair2;
  V3 shrug[2];  // shoulder joints
  V3 arm[2];    // upper arm direction in the chest frame
  float elbow[2] = {0.3f, 0.3f};
  V3 hand[2];
  V3 ankle[2];  // world ankle targets
  float foot_pitch[2] = {0, 0};
  float toe[2] = {0, 0};
  float leg_fk = 0;  // 0: legs reach the ankle targets; 1: legs take thigh / knee angles
  float thigh[2] = {0, 0}, knee[2] = {0, 0};
};

Spec mix(const Spec& a, const Spec& b, float t) {
  Spec r;
  auto v = [t](V3 x, V3 y) { return lerp(x, y, t); };
  auto f = [t](float x, float y) { return x + (y - x) * t; };
  r.root = v(a.root, b.root), r.hips = v(a.hips, b.hips), r.spine = v(a.spine, b.spine);
  r.chest = v(a.chest, b.chest), r.neck = v(a.neck, b.neck), r.head = v(a.head, b.head);
  r.hair1 = v(a.hair1, b.hair1), r.hair2 = v(a.hair2, b.hair2);
  for (int s = 0; s < 2; ++s) {
    r.shrug[s] = v(a.shrug[s], b.shrug[s]);
    r.arm[s] = normalized(v(a.arm[s], b.arm[s]));
    r.elbow[s] = f(a.elbow[s], b.elbow[s]);
    r.hand[s] = v(a.hand[s], b.hand[s]);
    r.ankle[s] = v(a.ankle[s], b.ankle[s]);
    r.foot_pitch[s] = f(a.foot_pitch[s], b.foot_pitch[s]);
    r.toe[s] = f(a.toe[s], b.toe[s]);
    r.thigh[s] = f(a.thigh[s], b.thigh[s]);
    r.knee[s] = f(a.knee[s], b.knee[s]);
  }
  r.leg_fk = f(a.leg_fk, b.leg_fk);
  return r;
}

class Poser {
 public:
  explicit Poser(const Skeleton& s) : sk(s) {}
  const Skeleton& sk;

  // Standing still: arms hanging a little closer than the rest pose, feet under the hips.
  Spec stand() const {
    Spec s;
    s.root = {0, -0.012f * sk.build.height, 0};
    for (int side = 0; side < 2; ++side) {
      s.arm[side] = hang(side, 0.12f, 0.04f);
      s.ankle[side] = rest_ankle(side);
    }
    s.elbow[0] = s.elbow[1] = 0.25f;
    s.hair1 = {0.05f, 0, 0};
    return s;
  }
  V3 rest_ankle(int side) const { return sk.at[Skeleton::foot(side)]; }
  // A hanging arm `out` radians from the vertical, swung `forward` radians to the front.
  static V3 hang(int side, float out, float forward) {
    const float sx = side ? -1.0f : 1.0f;
    return normalized({sx * std::sin(out), -std::cos(out) * std::cos(forward), std::cos(out) * std::sin(forward)});
  }

  Pose solve(const Spec& s) const {
    Pose p;
    const auto& at = sk.at;
    p.root = s.root;
    p.rot[kHips] = euler(s.hips);
    p.rot[kSpine] = euler(s.spine);
    p.rot[kChest] = euler(s.chest);
    p.rot[kNeck] = euler(s.neck);
    p.rot[kHead] = euler(s.head);
    p.rot[kHair1] = euler(s.hair1);
    p.rot[kHair2] = euler(s.hair2);
    const Quat hips = p.rot[kHips];
    const V3 hips_at = at[kHips] + s.root;
    for (int side = 0; side < 2; ++side) {
      // Arm: aim the upper arm, then bend the elbow about the axis across the hanging arm.
      const Quat shrug = euler(s.shrug[side]);
      p.rot[Skeleton::shoulder(side)] = shrug;
      const V3 rest_dir = sk.arm_dir[side];
      p.rot[Skeleton::upper_arm(side)] = conj(shrug) * arc(rest_dir, normalized(s.arm[side]));
      const V3 hinge = normalized(cross(rest_dir, {0, 0, 1}));
      p.rot[Skeleton::forearm_joint(side)] = axis_angle(hinge, s.elbow[side]);
      p.rot[Skeleton::hand_joint(side)] = euler(s.hand[side]);

      // Leg: two-bone IK in the hips' frame, the knee pointing forward.
      const int th = Skeleton::thigh(side), sh = Skeleton::shin(side), ft = Skeleton::foot(side);
      const V3 thigh_at = hips_at + rotate(hips, at[th] - at[kHips]);
      const V3 d = rotate(conj(hips), s.ankle[side] - thigh_at);
      const float l1 = length(at[sh] - at[th]), l2 = length(at[ft] - at[sh]);
      const float roll = std::atan2(d.x - (at[ft].x - at[th].x), -d.y);
      const float down = std::sqrt(d.x * d.x + d.y * d.y);
      const float dist = std::clamp(std::sqrt(down * down + d.z * d.z), std::fabs(l1 - l2) + 1e-4f, l1 + l2 - 1e-5f);
      const float phi = std::atan2(d.z, down);
      const float alpha = std::acos(std::clamp((l1 * l1 + dist * dist - l2 * l2) / (2 * l1 * dist), -1.0f, 1.0f));
      const float beta = kPi - std::acos(std::clamp((l1 * l1 + l2 * l2 - dist * dist) / (2 * l1 * l2), -1.0f, 1.0f));
      const Quat ik_thigh = axis_angle({0, 0, 1}, roll) * axis_angle({1, 0, 0}, -(phi + alpha));
      const Quat ik_shin = axis_angle({1, 0, 0}, beta);
      const Quat fk_thigh = axis_angle({1, 0, 0}, s.thigh[side]);
      const Quat fk_shin = axis_angle({1, 0, 0}, s.knee[side]);
      const Quat q_thigh = nlerp(ik_thigh, fk_thigh, s.leg_fk);
      const Quat q_shin = nlerp(ik_shin, fk_shin, s.leg_fk);
      p.rot[th] = q_thigh;
      p.rot[sh] = q_shin;
      // The foot keeps the hips' heading and its own pitch; in the air it simply follows the shin.
      const Quat want = axis_angle({0, 1, 0}, s.hips.y) * axis_angle({1, 0, 0}, s.foot_pitch[side]);
      const Quat planted = conj(hips * q_thigh * q_shin) * want;
      p.rot[ft] = nlerp(planted, axis_angle({1, 0, 0}, s.foot_pitch[side]), s.leg_fk);
      p.rot[Skeleton::toe(side)] = axis_angle({1, 0, 0}, s.toe[side]);
    }
    return p;
  }
};

// Samples a cycle of `period` seconds; the last key repeats the first pose so the loop closes exactly.
Clip cycle(const std::string& name, float period, const Poser& poser, const std::function<Spec(float)>& at_phase) {
  Clip c{name, true, {}, {}};
  const int n = std::max(2, int(std::lround(period * kKeysPerSecond)));
  for (int i = 0; i <= n; ++i) {
    c.times.push_back(period * float(i) / float(n));
    c.poses.push_back(i == n ? c.poses.front() : poser.solve(at_phase(float(i) / float(n))));
  }
  return c;
}

// Key poses at given times, eased between neighbours.
Clip keyed(const std::string& name, const Poser& poser, const std::vector<std::pair<float, Spec>>& keys) {
  Clip c{name, false, {}, {}};
  const float end = keys.back().first;
  const int n = std::max(2, int(std::lround(end * kKeysPerSecond)));
  for (int i = 0; i <= n; ++i) {
    const float t = end * float(i) / float(n);
    size_t k = 0;
    while (k + 2 < keys.size() && keys[k + 1].first <= t) ++k;
    const float span = keys[k + 1].first - keys[k].first;
    const float u = smoothstep(0, 1, (t - keys[k].first) / span);
    c.times.push_back(t);
    c.poses.push_back(poser.solve(mix(keys[k].second, keys[k + 1].second, u)));
  }
  return c;
}

// A foot's place in a gait cycle: on the ground moving back for the stance share, then lifted forward.
struct FootPlace {
  float z, lift, pitch;
};
FootPlace gait(float phase, float stance, float stride, float lift, float kick) {
  phase -= std::floor(phase);
  if (phase < stance) {
    const float q = phase / stance;
    return {stride / 2 - stride * q, 0, 0};
  }
  const float q = (phase - stance) / (1 - stance);
  const float arc_up = std::sin(kPi * q);
  return {-stride / 2 + stride * smoothstep(0, 1, q) - kick * arc_up * (1 - q), lift * arc_up,
          0.6f * (1 - q) * arc_up - 0.25f * q * arc_up};
}

}  // namespace

std::vector<Clip> make_clips(const Skeleton& sk, float vigour) {
  const Poser P(sk);
  const float H = sk.build.height;
  std::vector<Clip> clips;

  // Idle: slow breathing, the chest rising and the shoulders lifting with it, the head drifting.
  clips.push_back(cycle("Idle", 2.4f, P, [&](float ph) {
    Spec s = P.stand();
    const float b = std::sin(kTau * ph), b2 = std::sin(kTau * ph + 1.2f);
    s.root.y += 0.004f * H * b;
    s.spine = {0.02f, 0.02f * b2, 0};
    s.chest = {-0.03f * b, 0, 0};
    s.neck = {0.02f * b, 0, 0};
    s.head = {0.04f * b2, 0.05f * std::sin(kTau * ph * 2 + 0.5f) * 0.5f, 0.02f * b2};
    s.shrug[0] = {0, 0, 0.04f * (b + 1) / 2};
    s.shrug[1] = {0, 0, -0.04f * (b + 1) / 2};
    for (int side = 0; side < 2; ++side) s.arm[side] = Poser::hang(side, 0.13f + 0.02f * b, 0.05f + 0.03f * b2);
    s.elbow[0] = s.elbow[1] = 0.28f + 0.06f * b;
    s.hair1 = {0.06f + 0.03f * b2, 0, 0};
    s.hair2 = {0.04f * b, 0, 0};
    return s;
  }));

  // Walk: two steps a second; each arm swings with the opposite leg.
  const float stride = 0.3f * H * vigour;
  clips.push_back(cycle("Walk", 1.0f, P, [&](float ph) {
    Spec s = P.stand();
    const float c = std::cos(kTau * ph);
    s.root.y = -0.035f * H + 0.012f * H * std::cos(2 * kTau * (ph - 0.29f));
    s.hips = {0, -0.1f * c, 0};
    s.spine = {0.05f, 0, 0};
    s.chest = {0, 0.18f * c, 0};
    s.head = {-0.03f, -0.08f * c, 0};
    for (int side = 0; side < 2; ++side) {
      const float sgn = side ? -1.0f : 1.0f;
      const FootPlace f = gait(ph + (side ? 0.5f : 0.0f), 0.58f, stride, 0.06f * H, 0.02f * H);
      s.ankle[side] = P.rest_ankle(side) + V3{0, f.lift, f.z};
      s.foot_pitch[side] = f.pitch;
      const float swing = -0.4f * vigour * sgn * c;  // forward while the same side's leg is back
      s.arm[side] = Poser::hang(side, 0.1f, swing);
      s.elbow[side] = 0.3f + 0.35f * std::max(0.0f, swing / (0.4f * vigour));
    }
    s.hair1 = {0.12f + 0.06f * std::sin(2 * kTau * ph), 0, 0};
    s.hair2 = {0.08f * std::sin(2 * kTau * ph - 1), 0, 0};
    return s;
  }));

  // Run: leaning forward, elbows bent, both feet off the ground between steps.
  clips.push_back(cycle("Run", 0.66f, P, [&](float ph) {
    Spec s = P.stand();
    const float c = std::cos(kTau * ph);
    s.root.y = -0.05f * H - 0.018f * H * std::cos(2 * kTau * (ph - 0.18f));
    s.hips = {0.08f, -0.16f * c, 0};
    s.spine = {0.16f, 0, 0};
    s.chest = {0.04f, 0.28f * c, 0};
    s.neck = {-0.08f, 0, 0};
    s.head = {-0.14f, -0.12f * c, 0};
    for (int side = 0; side < 2; ++side) {
      const float sgn = side ? -1.0f : 1.0f;
      const FootPlace f = gait(ph + (side ? 0.5f : 0.0f), 0.36f, 0.34f * H * vigour, 0.14f * H, 0.1f * H);
      s.ankle[side] = P.rest_ankle(side) + V3{0, f.lift, f.z};
      s.foot_pitch[side] = f.pitch * 1.3f;
      const float swing = -0.75f * vigour * sgn * c;
      s.arm[side] = Poser::hang(side, 0.16f, swing);
      s.elbow[side] = 1.45f + 0.2f * sgn * c;
    }
    s.hair1 = {0.45f + 0.12f * std::sin(2 * kTau * ph), 0, 0.05f * c};
    s.hair2 = {0.2f + 0.1f * std::sin(2 * kTau * ph - 1), 0, 0};
    return s;
  }));

  // The three strikes of the combo start from a guard with the left foot forward.
  auto guard = [&]() {
    Spec s = P.stand();
    s.root = {0, -0.06f * H, 0};
    s.hips = {0.05f, -0.25f, 0};
    s.spine = {0.08f, 0.1f, 0};
    s.chest = {0, 0.12f, 0};
    s.head = {0, 0.05f, 0};
    s.ankle[0] = P.rest_ankle(0) + V3{0.01f * H, 0, 0.07f * H};
    s.ankle[1] = P.rest_ankle(1) + V3{-0.01f * H, 0, -0.07f * H};
    s.arm[0] = normalized({0.35f, -0.45f, 0.8f});
    s.elbow[0] = 1.3f;
    s.arm[1] = normalized({-0.3f, -0.6f, 0.7f});
    s.elbow[1] = 1.1f;
    s.hair1 = {0.1f, 0, 0};
    return s;
  };
  // Attack1: wind up to the right, slash across to the left.
  Spec a1_wind = guard();
  a1_wind.hips.y = -0.45f, a1_wind.chest.y = -0.35f, a1_wind.spine.y = -0.2f;
  a1_wind.arm[1] = normalized({-0.85f, 0.2f, -0.45f}), a1_wind.elbow[1] = 0.7f;
  a1_wind.arm[0] = normalized({0.3f, -0.2f, 0.9f}), a1_wind.elbow[0] = 0.6f;
  a1_wind.hand[1] = {0, 0, -0.4f};
  Spec a1_hit = guard();
  a1_hit.root = {0, -0.08f * H, 0.03f * H};
  a1_hit.ankle[0].z = P.rest_ankle(0).z + 0.13f * H;
  a1_hit.hips.y = 0.2f, a1_hit.chest.y = 0.45f, a1_hit.spine = {0.12f, 0.25f, 0};
  a1_hit.arm[1] = normalized({0.65f, 0.05f, 0.75f}), a1_hit.elbow[1] = 0.12f;
  a1_hit.arm[0] = normalized({0.55f, -0.6f, -0.5f}), a1_hit.elbow[0] = 1.4f;
  a1_hit.hand[1] = {0, 0, 0.3f};
  a1_hit.hair1 = {0.3f, 0, -0.4f};
  Spec a1_end = a1_hit;
  a1_end.chest.y = 0.35f, a1_end.spine.y = 0.18f;
  a1_end.arm[1] = normalized({0.6f, -0.45f, 0.6f}), a1_end.elbow[1] = 0.5f;
  a1_end.hair1 = {0.15f, 0, -0.15f};
  clips.push_back(keyed("Attack1", P, {{0, guard()}, {0.11f, a1_wind}, {0.2f, a1_hit}, {0.42f, a1_end}}));

  // Attack2: from there, a backhand cut to the right with a step of the right foot.
  Spec a2_wind = a1_end;
  a2_wind.chest.y = 0.7f, a2_wind.spine.y = 0.3f;
  a2_wind.arm[1] = normalized({0.75f, 0.35f, 0.3f}), a2_wind.elbow[1] = 1.3f;
  a2_wind.hand[1] = {0, 0, 0.6f};
  Spec a2_hit = guard();
  a2_hit.root = {0, -0.085f * H, 0.04f * H};
  a2_hit.ankle[1] = P.rest_ankle(1) + V3{-0.015f * H, 0, 0.12f * H};
  a2_hit.ankle[0] = P.rest_ankle(0) + V3{0.01f * H, 0, -0.03f * H};
  a2_hit.hips.y = 0.3f, a2_hit.spine = {0.1f, -0.25f, 0}, a2_hit.chest.y = -0.55f;
  a2_hit.arm[1] = normalized({-0.85f, 0.05f, 0.5f}), a2_hit.elbow[1] = 0.1f;
  a2_hit.arm[0] = normalized({0.6f, -0.4f, 0.5f}), a2_hit.elbow[0] = 1.2f;
  a2_hit.hand[1] = {0, 0, -0.3f};
  a2_hit.hair1 = {0.3f, 0, 0.45f};
  Spec a2_end = a2_hit;
  a2_end.chest.y = -0.4f;
  a2_end.arm[1] = normalized({-0.7f, -0.35f, 0.6f}), a2_end.elbow[1] = 0.5f;
  a2_end.hair1 = {0.15f, 0, 0.15f};
  clips.push_back(keyed("Attack2", P, {{0, a1_end}, {0.1f, a2_wind}, {0.21f, a2_hit}, {0.42f, a2_end}}));

  // Attack3: the finisher, a leap with both arms overhead and a smash to the ground.
  Spec a3_up = a2_end;
  a3_up.root = {0, 0.06f * H, 0.01f * H};
  a3_up.hips = {-0.1f, 0, 0}, a3_up.spine = {-0.2f, 0, 0}, a3_up.chest = {-0.15f, 0, 0}, a3_up.head = {-0.15f, 0, 0};
  a3_up.arm[0] = normalized({0.15f, 1, -0.1f}), a3_up.elbow[0] = 0.7f;
  a3_up.arm[1] = normalized({-0.15f, 1, -0.1f}), a3_up.elbow[1] = 0.7f;
  a3_up.hand[1] = {};
  for (int side = 0; side < 2; ++side) a3_up.ankle[side] = P.rest_ankle(side) + V3{0, 0.09f * H, -0.02f * H};
  a3_up.foot_pitch[0] = a3_up.foot_pitch[1] = 0.4f;
  a3_up.hair1 = {-0.3f, 0, 0};
  Spec a3_hit = guard();
  a3_hit.root = {0, -0.13f * H, 0.03f * H};
  a3_hit.hips = {0.2f, 0, 0}, a3_hit.spine = {0.4f, 0, 0}, a3_hit.chest = {0.15f, 0, 0}, a3_hit.head = {-0.3f, 0, 0};
  a3_hit.ankle[0] = P.rest_ankle(0) + V3{0.02f * H, 0, 0.1f * H};
  a3_hit.ankle[1] = P.rest_ankle(1) + V3{-0.02f * H, 0, -0.1f * H};
  a3_hit.arm[0] = normalized({0.12f, -0.45f, 0.9f}), a3_hit.elbow[0] = 0.08f;
  a3_hit.arm[1] = normalized({-0.12f, -0.45f, 0.9f}), a3_hit.elbow[1] = 0.08f;
  a3_hit.hair1 = {0.7f, 0, 0};
  Spec a3_end = a3_hit;
  a3_end.root.y = -0.1f * H;
  a3_end.spine.x = 0.3f;
  a3_end.hair1 = {0.3f, 0, 0};
  clips.push_back(keyed("Attack3", P, {{0, a2_end}, {0.18f, a3_up}, {0.31f, a3_hit}, {0.6f, a3_end}}));

  // Dodge: a forward roll, knees tucked to the chest, the whole body turning once about the hips.
  Spec d_crouch = P.stand();
  d_crouch.root = {0, -0.14f * H, 0.02f * H};
  d_crouch.hips.x = 0.35f, d_crouch.spine.x = 0.4f, d_crouch.chest.x = 0.2f, d_crouch.head.x = 0.3f;
  for (int side = 0; side < 2; ++side) d_crouch.arm[side] = Poser::hang(side, 0.25f, 1.0f), d_crouch.elbow[side] = 0.6f;
  auto tuck = [&](float turn, float drop) {
    Spec s = d_crouch;
    s.root = {0, -drop * H, 0.03f * H};
    s.hips.x = turn;
    s.spine.x = 0.55f, s.chest.x = 0.4f, s.neck.x = 0.3f, s.head.x = 0.45f;
    s.leg_fk = 1;
    for (int side = 0; side < 2; ++side) {
      s.thigh[side] = -2.0f, s.knee[side] = 2.3f, s.foot_pitch[side] = 0.3f;
      s.arm[side] = normalized({side ? -0.25f : 0.25f, -0.35f, 0.9f}), s.elbow[side] = 1.7f;
    }
    s.hair1 = {0.3f, 0, 0};
    return s;
  };
  Spec d_rise = d_crouch;
  d_rise.hips.x = kTau + 0.3f;
  d_rise.root = {0, -0.12f * H, 0.0f};
  Spec d_end = P.stand();
  d_end.hips.x = kTau;
  clips.push_back(keyed("Dodge", P,
                        {{0, P.stand()},
                         {0.08f, d_crouch},
                         {0.17f, tuck(1.5f, 0.28f)},
                         {0.27f, tuck(3.3f, 0.32f)},
                         {0.37f, tuck(5.1f, 0.26f)},
                         {0.45f, d_rise},
                         {0.55f, d_end}}));

  // Hurt: thrown back by the blow, head snapping back and arms flung out, then a hunched recovery.
  Spec h_hit = P.stand();
  h_hit.root = {0, -0.03f * H, -0.04f * H};
  h_hit.hips.x = -0.12f, h_hit.spine.x = -0.3f, h_hit.chest.x = -0.22f, h_hit.neck.x = -0.1f, h_hit.head.x = -0.45f;
  h_hit.ankle[1] = P.rest_ankle(1) + V3{0, 0, -0.09f * H};
  h_hit.arm[0] = normalized({0.8f, 0.15f, -0.25f}), h_hit.arm[1] = normalized({-0.8f, 0.1f, -0.3f});
  h_hit.elbow[0] = h_hit.elbow[1] = 0.45f;
  h_hit.hair1 = {-0.4f, 0, 0};
  Spec h_mid = mix(h_hit, P.stand(), 0.5f);
  Spec h_end = P.stand();
  h_end.root.y = -0.045f * H;
  h_end.spine.x = 0.15f, h_end.head.x = 0.12f;
  h_end.ankle[1] = P.rest_ankle(1) + V3{0, 0, -0.05f * H};
  h_end.arm[0] = Poser::hang(0, 0.2f, 0.4f), h_end.arm[1] = Poser::hang(1, 0.2f, 0.4f);
  h_end.elbow[0] = h_end.elbow[1] = 0.9f;
  clips.push_back(keyed("Hurt", P, {{0, P.stand()}, {0.08f, h_hit}, {0.22f, h_mid}, {0.45f, h_end}}));

  // Fall: arms windmilling overhead and legs pedalling, hair streaming upwards.
  clips.push_back(cycle("Fall", 0.8f, P, [&](float ph) {
    Spec s = P.stand();
    const float a = kTau * ph;
    s.root = {0, 0.0f, 0};
    s.spine = {-0.12f, 0.06f * std::sin(a), 0};
    s.chest = {-0.06f, 0, 0.05f * std::sin(a)};
    s.head = {-0.2f, 0, 0};
    for (int side = 0; side < 2; ++side) {
      const float sx = side ? -1.0f : 1.0f, w = a + (side ? kPi : 0);
      s.arm[side] = normalized({sx * 0.75f, 0.55f + 0.3f * std::sin(w), 0.35f * std::cos(w)});
      s.elbow[side] = 0.5f + 0.3f * std::sin(w + 1);
      s.ankle[side] = P.rest_ankle(side) + V3{0, 0.07f * H + 0.05f * H * std::sin(w), 0.08f * H * std::cos(w)};
      s.foot_pitch[side] = 0.5f;
    }
    s.hair1 = {2.0f + 0.25f * std::sin(2 * a), 0, 0.15f * std::sin(a)};
    s.hair2 = {0.3f * std::sin(2 * a + 1), 0, 0};
    return s;
  }));
  return clips;
}

}  // namespace chargen
