// The nine animation clips: cycles written as functions of the phase (walk, run, idle, fall) and key poses
// blended in time (the three strikes, the dodge roll, the recoil). Legs reach their feet through two-bone IK, so
// planted feet stay on the ground while the hips move; the gown's panels turn just enough to keep the legs inside,
// and the hair swings after the head.
#include "tools/chargen/clips.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <numbers>

namespace chargen {

constexpr float kPi = std::numbers::pi_v<float>;
constexpr float kTau = 2 * kPi;
constexpr float kKeysPerSecond = 60.0f;  // one key per game step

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
  V3 root, hips, spine, chest, neck, head;
  V3 shrug[2];  // shoulder joints
  V3 arm[2];    // upper arm direction in the chest frame
  float elbow[2] = {0.3f, 0.3f};
  V3 hand[2];
  V3 ankle[2];  // world ankle targets
  float foot_pitch[2] = {0, 0};
  float toe[2] = {0, 0};
  float leg_fk = 0;  // 0: legs reach the ankle targets; 1: legs take thigh / knee angles
  float thigh[2] = {0, 0}, knee[2] = {0, 0};
  float wrap = 0;  // 0: the gown's side panels follow the whole leg; 1: below the knee they hang from it
};

Spec mix(const Spec& a, const Spec& b, float t) {
  Spec r;
  auto v = [t](V3 x, V3 y) { return lerp(x, y, t); };
  auto f = [t](float x, float y) { return x + (y - x) * t; };
  r.root = v(a.root, b.root), r.hips = v(a.hips, b.hips), r.spine = v(a.spine, b.spine);
  r.chest = v(a.chest, b.chest), r.neck = v(a.neck, b.neck), r.head = v(a.head, b.head);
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
  r.wrap = f(a.wrap, b.wrap);
  return r;
}

class Poser {
 public:
  Poser(const Skeleton& s, const GownShape& g) : sk(s), gown(g) {}
  const Skeleton& sk;
  const GownShape& gown;

  // Standing still: arms hanging a little closer than the rest pose, feet under the hips.
  Spec stand() const {
    Spec s;
    s.root = {0, -0.012f * sk.build.height, 0};
    for (int side = 0; side < 2; ++side) {
      s.arm[side] = hang(side, 0.12f, 0.04f);
      s.ankle[side] = rest_ankle(side);
    }
    s.elbow[0] = s.elbow[1] = 0.25f;
    return s;
  }
  V3 rest_ankle(int side) const { return sk.at[Skeleton::foot(side)]; }
  float leg_length() const {
    const auto& at = sk.at;
    return length(at[kShinL] - at[kThighL]) + length(at[kFootL] - at[kShinL]);
  }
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

      // Leg: two-bone IK in the hips' frame, the knee pointing forward. The knee is placed first and each bone
      // turned from its own rest direction onto it, so the ankle lands exactly on its target.
      const int th = Skeleton::thigh(side), sh = Skeleton::shin(side), ft = Skeleton::foot(side);
      const V3 thigh_at = hips_at + rotate(hips, at[th] - at[kHips]);
      const V3 d = rotate(conj(hips), s.ankle[side] - thigh_at);
      const float l1 = length(at[sh] - at[th]), l2 = length(at[ft] - at[sh]);
      const float dist = std::clamp(length(d), std::fabs(l1 - l2) + 1e-4f, l1 + l2 - 1e-5f);
      const V3 towards = length(d) > 1e-6f ? normalized(d) : V3{0, -1, 0};
      V3 bend = V3{0, 0, 1} - towards * dot(towards, {0, 0, 1});
      bend = length(bend) > 1e-4f ? normalized(bend) : normalized(cross({1, 0, 0}, towards));
      const float alpha = std::acos(std::clamp((l1 * l1 + dist * dist - l2 * l2) / (2 * l1 * dist), -1.0f, 1.0f));
      const V3 knee = towards * (l1 * std::cos(alpha)) + bend * (l1 * std::sin(alpha));
      const V3 ankle = towards * dist;
      const Quat ik_thigh = arc(normalized(at[sh] - at[th]), normalized(knee));
      const Quat ik_shin = arc(normalized(at[ft] - at[sh]), normalized(rotate(conj(ik_thigh), ankle - knee)));
      const Quat fk_thigh = axis_angle({1, 0, 0}, s.thigh[side]);
      const Quat fk_shin = axis_angle({1, 0, 0}, s.knee[side]);
      const Quat q_thigh = nlerp(ik_thigh, fk_thigh, s.leg_fk);
      const Quat q_shin = nlerp(ik_shin, fk_shin, s.leg_fk);
      p.rot[th] = q_thigh;
      p.rot[sh] = q_shin;
      // A foot points straight ahead with its own pitch, whatever the hips do, so a planted foot does not turn
      // on the ground; in the air it simply follows the shin.
      const Quat want = axis_angle({1, 0, 0}, s.foot_pitch[side]);
      const Quat planted = conj(hips * q_thigh * q_shin) * want;
      p.rot[ft] = nlerp(planted, axis_angle({1, 0, 0}, s.foot_pitch[side]), s.leg_fk);
      p.rot[Skeleton::toe(side)] = axis_angle({1, 0, 0}, s.toe[side]);
    }
    dress(p, s.wrap);
    return p;
  }

 private:
  // A point of a leg with the room it needs (its radius plus the cloth's clearance), in the hips' frame.
  struct LegPoint {
    V3 p;
    float r;
  };
  std::vector<LegPoint> leg_points(const Pose& p) const {
    const auto& at = sk.at;
    const float H = sk.build.height, k = sk.build.limbs, room = gown.clearance;
    std::vector<LegPoint> out;
    for (int side = 0; side < 2; ++side) {
      const int th = Skeleton::thigh(side), sh = Skeleton::shin(side), ft = Skeleton::foot(side);
      const V3 knee = at[th] + rotate(p.rot[th], at[sh] - at[th]);
      const Quat shin_q = p.rot[th] * p.rot[sh];
      const V3 ankle = knee + rotate(shin_q, at[ft] - at[sh]);
      const V3 toe = ankle + rotate(shin_q * p.rot[ft], at[Skeleton::toe(side)] - at[ft]);
      for (int i = 0; i <= 4; ++i) {
        const float t = float(i) / 4.0f;
        out.push_back({lerp(at[th], knee, t), (0.054f + (0.036f - 0.054f) * t) * H * k + room});
        out.push_back({lerp(knee, ankle, t), (0.036f + (0.024f - 0.036f) * t) * H * k + room});
      }
      const V3 heel = ankle + rotate(shin_q * p.rot[ft], V3{0, -0.02f, -0.04f} * H);
      out.push_back({heel, 0.03f * H + room});
      out.push_back({toe, 0.03f * H + room});
      out.push_back({lerp(ankle, toe, 0.5f), 0.03f * H + room});
    }
    return out;
  }
  // The rest distance of the cloth in front of (dir 1) or behind (dir -1) the body at height y.
  float outline(float y, float dir) const {
    const auto& rows = gown.rows;
    if (y >= rows.front().y) return dir > 0 ? rows.front().front : -rows.front().back;
    for (size_t i = 0; i + 1 < rows.size(); ++i)
      if (y >= rows[i + 1].y) {
        const float t = (y - rows[i].y) / (rows[i + 1].y - rows[i].y);
        const float f = rows[i].front + (rows[i + 1].front - rows[i].front) * t;
        const float b = rows[i].back + (rows[i + 1].back - rows[i].back) * t;
        return dir > 0 ? f : -b;
      }
    return dir > 0 ? rows.back().front : -rows.back().back;
  }
  // Front (dir 1) or back (dir -1) panel: the least swing of its upper joint, then of its lower one (as a pitch
  // in the hips' frame, 0 hanging straight), that keeps every leg point inside the cloth above the hem.
  std::pair<float, float> panel_swing(const std::vector<LegPoint>& pts, float dir) const {
    const V3 p1 = sk.at[Skeleton::gown(0, 0)], p2 = sk.at[Skeleton::gown(0, 1)];
    // Rotation of the panel by `a` radians outwards about a pivot, and back.
    auto turn = [dir](V3 v, float a) {
      const float c = std::cos(a), sn = std::sin(a) * dir;
      return V3{v.x, v.y * c + v.z * sn, -v.y * sn + v.z * c};
    };
    auto fits = [&](V3 q, float r) { return dir * q.z + r <= outline(q.y, dir); };
    float upper = 0;
    for (; upper < 2.6f; upper += 0.01f) {
      bool ok = true;
      for (const LegPoint& lp : pts) {
        const V3 q = p1 + turn(lp.p - p1, -upper);
        if (q.y >= p2.y && !fits({q.x, std::min(q.y, p1.y), q.z}, lp.r)) ok = false;
      }
      if (ok) break;
    }
    const V3 pivot = p1 + turn(p2 - p1, upper);
    float lower = std::min(upper, 0.0f);
    for (; lower < 2.6f; lower += 0.01f) {
      bool ok = true;
      for (const LegPoint& lp : pts) {
        const V3 q = p2 + turn(lp.p - pivot, -lower);
        if (q.y < p2.y && q.y > gown.hem_y && !fits(q, lp.r)) ok = false;
      }
      if (ok) break;
    }
    return {upper, lower};
  }
  // The gown's panels: the side ones copy their leg (below the knee only as far as `wrap` lets them), front and
  // back swing out as far as the legs need.
  void dress(Pose& p, float wrap) const {
    for (int side = 0; side < 2; ++side) {
      const int panel = side ? 3 : 1;
      const Quat thigh = p.rot[Skeleton::thigh(side)];
      p.rot[Skeleton::gown(panel, 0)] = thigh;
      // With the legs tucked tight (the roll), the side below the knee hangs from it instead of turning back up
      // the shin: turned back, it folds the gown into a wedge open between the sides and the front and back.
      p.rot[Skeleton::gown(panel, 1)] = nlerp(p.rot[Skeleton::shin(side)], conj(thigh), wrap);
    }
    if (gown.rows.empty()) return;
    const std::vector<LegPoint> pts = leg_points(p);
    for (int panel : {0, 2}) {
      const float dir = panel == 0 ? 1.0f : -1.0f;
      const auto [upper, lower] = panel_swing(pts, dir);
      // Forward is a negative turn about x.
      p.rot[Skeleton::gown(panel, 0)] = axis_angle({1, 0, 0}, -dir * upper);
      p.rot[Skeleton::gown(panel, 1)] = axis_angle({1, 0, 0}, -dir * (lower - upper));
    }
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

// A stride pattern: a foot is on the ground for `duty` of the cycle and travels `stride` backwards in that time,
// exactly the ground the body covers at the game's speed, so it stands still on the ground.
struct Gait {
  float period = 0.5f, duty = 0.3f, lift = 0.1f;
  float stride() const { return kModelMoveSpeed * duty * period; }
  float flight() const { return std::max(0.0f, (1 - 2 * duty) * period / 2); }  // seconds with no foot down
};

// A foot's place at a phase of the cycle (0 when it touches down): on the ground moving back at the body's speed,
// then lifted forward, leaving and meeting the ground at that speed.
struct FootPlace {
  float z, lift, pitch;
};
FootPlace gait(float phase, const Gait& g) {
  phase -= std::floor(phase);
  const float half = g.stride() / 2;
  if (phase < g.duty) return {half - kModelMoveSpeed * phase * g.period, 0, 0};
  const float u = (phase - g.duty) / (1 - g.duty);
  const float swing = (1 - g.duty) * g.period;
  const float leave = -0.8f * kModelMoveSpeed * swing, meet = -kModelMoveSpeed * swing;
  const float u2 = u * u, u3 = u2 * u;
  const float z = (2 * u3 - 3 * u2 + 1) * -half + (u3 - 2 * u2 + u) * leave + (-2 * u3 + 3 * u2) * half +
                  (u3 - u2) * meet;
  const float arc_up = std::sin(kPi * u);
  return {z, g.lift * arc_up * (1.0f + 0.4f * (1 - u)), 0.7f * (1 - u) * arc_up - 0.2f * u * arc_up};
}

// Height of the hips over a step: a ballistic flight under the game's gravity between touchdowns, and a spring
// into the stance leg that takes the landing at the speed it came down with. `phase` runs over one step.
float bounce(float phase, const Gait& g, float touchdown) {
  phase -= std::floor(phase);
  const float step = g.period / 2, stance = g.duty * g.period, flight = g.flight();
  const float t = phase * step;
  const float sink = kModelGravity * flight / 2 * stance / kPi;
  if (t < stance) return touchdown - sink * std::sin(kPi * t / stance);
  const float f = t - stance;
  return touchdown + kModelGravity / 2 * f * (flight - f);
}

// The ponytail swings after the head: a chain of points under gravity and the air the body moves through,
// held to its length and pulled gently back to its own shape, kept out of the head and the back.
class HairChain {
 public:
  explicit HairChain(const Skeleton& sk) : sk_(sk) {
    const auto& at = sk.at;
    rest_[0] = at[kHair1], rest_[1] = at[kHair2], rest_[2] = at[kHair3];
    rest_[3] = at[kHair3] + (at[kHair3] - at[kHair2]);
    for (int i = 0; i < 3; ++i) len_[i] = length(rest_[i + 1] - rest_[i]);
  }

  // Writes the hair joints of every pose of `clip`; `wind` is the air's speed past the body (model units/s) at a
  // time. A looping clip is run a few times so that it starts as it ends.
  void settle(Clip& clip, const std::function<V3(float)>& wind) {
    const size_t n = clip.poses.size();
    std::array<V3, 4> pts, prev;
    Frame f0 = frame(clip.poses[0]);
    for (int i = 0; i < 4; ++i) pts[i] = prev[i] = f0.place(rest_[i] - rest_[0]) + f0.root;
    auto run = [&](size_t k, float dt) {
      const Frame f = frame(clip.poses[k]);
      step(pts, prev, f, wind(clip.times[k]), dt);
    };
    // Hang still in the first pose, then play.
    for (int i = 0; i < 240; ++i) run(0, 1.0f / 240.0f);
    const int rounds = clip.loops ? 4 : 1;
    std::vector<std::array<V3, 4>> last(n);
    for (int r = 0; r < rounds; ++r)
      for (size_t k = 0; k < n; ++k) {
        if (k > 0 || r > 0) {
          const float dt = k > 0 ? clip.times[k] - clip.times[k - 1] : 0.0f;
          for (int sub = 0; sub < 4; ++sub) run(k, dt / 4);
        }
        last[k] = pts;
      }
    for (size_t k = 0; k < n; ++k) aim(clip.poses[k], last[k]);
    if (clip.loops) clip.poses.back() = clip.poses.front();
  }

 private:
  struct Frame {
    Quat rot;
    V3 root, head, head_centre, hips, neck;
    V3 place(V3 v) const { return rotate(rot, v); }
  };
  // The head's placement in the model: forward kinematics down the spine.
  Frame frame(const Pose& p) const {
    const auto& at = sk_.at;
    Quat r = p.rot[kHips];
    V3 pos = at[kHips] + p.root;
    Frame f;
    f.hips = pos;
    for (int j : {kSpine, kChest, kNeck, kHead}) {
      pos = pos + rotate(r, at[j] - at[kJointParents[j]]);
      r = r * p.rot[j];
      if (j == kNeck) f.neck = pos;
    }
    f.rot = r;
    f.head = pos;
    f.root = pos + rotate(r, at[kHair1] - at[kHead]);
    f.head_centre = pos + rotate(r, sk_.head_centre - at[kHead]);
    return f;
  }
  void step(std::array<V3, 4>& pts, std::array<V3, 4>& prev, const Frame& f, V3 wind, float dt) const {
    if (dt <= 0) return;
    const V3 gravity{0, -kModelGravity, 0};
    pts[0] = prev[0] = f.root;
    for (int i = 1; i < 4; ++i) {
      const V3 vel = (pts[i] - prev[i]) * (1.0f / dt);
      const V3 acc = gravity + (wind - vel) * 3.0f;
      const V3 next = pts[i] + (pts[i] - prev[i]) * 0.985f + acc * (dt * dt);
      prev[i] = pts[i];
      pts[i] = next;
    }
    for (int it = 0; it < 4; ++it) {
      // Shape: each point drawn towards where the rest shape would put it after its parent.
      for (int i = 1; i < 4; ++i) {
        const V3 along = i == 1 ? f.place(rest_[1] - rest_[0])
                                : normalized(pts[i - 1] - pts[i - 2]) * len_[i - 1];
        pts[i] = lerp(pts[i], pts[i - 1] + along, i == 1 ? 0.06f : 0.03f);
      }
      for (int i = 1; i < 4; ++i) {
        const V3 d = pts[i] - pts[i - 1];
        const float l = length(d);
        if (l > 1e-6f) pts[i] = pts[i - 1] + d * (len_[i - 1] / l);
        // Out of the head, and out of a capsule round the spine.
        const V3 c = pts[i] - f.head_centre;
        const float head_r = sk_.head_radii.y * 1.05f;
        if (length(c) < head_r) pts[i] = f.head_centre + normalized(c) * head_r;
        const V3 spine = f.neck - f.hips;
        const V3 near = f.hips + spine * clamp01(dot(pts[i] - f.hips, spine) / dot(spine, spine));
        const V3 off = pts[i] - near;
        const float back_r = 0.085f * sk_.build.height;
        if (length(off) < back_r && length(off) > 1e-6f) pts[i] = near + normalized(off) * back_r;
      }
    }
  }
  // Local rotations of the three hair joints that lay the rest tail along the points.
  void aim(Pose& p, const std::array<V3, 4>& pts) const {
    Quat world = frame(p).rot;
    for (int i = 0; i < 3; ++i) {
      const V3 rest_dir = normalized(rest_[i + 1] - rest_[i]);
      const V3 want = normalized(rotate(conj(world), pts[i + 1] - pts[i]));
      const Quat local = arc(rest_dir, want);
      p.rot[kHair1 + i] = local;
      world = world * local;
    }
  }

  const Skeleton& sk_;
  std::array<V3, 4> rest_;
  std::array<float, 3> len_;
};

}  // namespace

std::vector<Clip> make_clips(const Skeleton& sk, float vigour, const GownShape& gown) {
  const Poser P(sk, gown);
  const float H = sk.build.height;
  const float L = P.leg_length();
  HairChain hair(sk);
  std::vector<Clip> clips;
  const V3 still{0, 0, 0}, running{0, 0, -kModelMoveSpeed};
  auto keep_still = [&](float) { return still; };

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
    return s;
  }));
  hair.settle(clips.back(), keep_still);

  // Walk and Run both play while the player moves at full speed (Walk for a stick pushed part of the way), so
  // both cover the same ground: the walk as quick light steps barely leaving the ground, the run as long
  // bounding strides. The hips sit low enough for the stance leg to reach both ends of its stride.
  auto touchdown = [&](const Gait& g) {
    const float reach = 0.97f * L, half = g.stride() / 2 + 0.01f * H;
    return P.rest_ankle(0).y + std::sqrt(reach * reach - half * half) - sk.at[kThighL].y;
  };
  Gait walk;
  walk.duty = 0.3f;
  walk.period = 0.82f * L / (kModelMoveSpeed * walk.duty);
  walk.lift = 0.055f * H;
  const float walk_td = touchdown(walk);
  clips.push_back(cycle("Walk", walk.period, P, [&](float ph) {
    Spec s = P.stand();
    const float c = std::cos(kTau * ph);
    s.root.y = bounce(2 * ph, walk, walk_td);
    s.hips = {0.03f, -0.08f * c, 0};
    s.spine = {0.06f, 0, 0};
    s.chest = {0, 0.14f * c, 0};
    s.head = {-0.05f, -0.07f * c, 0};
    for (int side = 0; side < 2; ++side) {
      const float sgn = side ? -1.0f : 1.0f;
      const FootPlace f = gait(ph + (side ? 0.5f : 0.0f), walk);
      s.ankle[side] = P.rest_ankle(side) + V3{0, f.lift, f.z};
      s.foot_pitch[side] = f.pitch;
      const float swing = -0.45f * vigour * sgn * c;  // forward while the same side's leg is back
      s.arm[side] = Poser::hang(side, 0.12f, swing);
      s.elbow[side] = 0.8f + 0.3f * std::max(0.0f, swing / (0.45f * vigour));
    }
    return s;
  }));
  hair.settle(clips.back(), [&](float) { return running; });

  Gait run;
  run.duty = 0.2f;
  run.period = 0.9f * L / (kModelMoveSpeed * run.duty);
  run.lift = 0.13f * H;
  const float run_td = touchdown(run);
  clips.push_back(cycle("Run", run.period, P, [&](float ph) {
    Spec s = P.stand();
    const float c = std::cos(kTau * ph);
    s.root.y = bounce(2 * ph, run, run_td);
    s.hips = {0.08f, -0.14f * c, 0};
    s.spine = {0.16f, 0, 0};
    s.chest = {0.04f, 0.26f * c, 0};
    s.neck = {-0.08f, 0, 0};
    s.head = {-0.14f, -0.12f * c, 0};
    for (int side = 0; side < 2; ++side) {
      const float sgn = side ? -1.0f : 1.0f;
      const FootPlace f = gait(ph + (side ? 0.5f : 0.0f), run);
      s.ankle[side] = P.rest_ankle(side) + V3{0, f.lift, f.z};
      s.foot_pitch[side] = f.pitch * 1.3f;
      const float swing = -0.75f * vigour * sgn * c;
      s.arm[side] = Poser::hang(side, 0.16f, swing);
      s.elbow[side] = 1.45f + 0.2f * sgn * c;
    }
    return s;
  }));
  hair.settle(clips.back(), [&](float) { return running; });
  // The three strikes of the combo start from a guard with the left foot forward, the blade hand (right) held
  // at the waist and the free hand up in front. Arm directions are in the chest's frame.
  auto guard = [&]() {
    Spec s = P.stand();
    s.root = {0, -0.06f * H, 0};
    s.hips = {0.05f, -0.25f, 0};
    s.spine = {0.08f, 0.1f, 0};
    s.chest = {0, 0.12f, 0};
    s.head = {0, 0.05f, 0};
    s.ankle[0] = P.rest_ankle(0) + V3{0.01f * H, 0, 0.07f * H};
    s.ankle[1] = P.rest_ankle(1) + V3{-0.01f * H, 0, -0.07f * H};
    s.arm[0] = normalized({0.3f, -0.55f, 0.75f});
    s.elbow[0] = 1.5f;
    s.arm[1] = normalized({-0.35f, -0.75f, 0.55f});
    s.elbow[1] = 1.2f;
    return s;
  };
  // Attack1: the blade hand drawn back high over the right shoulder, then a flat cut across to the left, the
  // body turning into it and the free hand pulled in to the chest.
  Spec a1_wind = guard();
  a1_wind.hips.y = -0.45f, a1_wind.spine.y = -0.2f, a1_wind.chest.y = -0.35f;
  a1_wind.arm[1] = normalized({-0.55f, 0.45f, -0.3f}), a1_wind.elbow[1] = 1.5f;
  a1_wind.arm[0] = normalized({0.15f, -0.35f, 0.92f}), a1_wind.elbow[0] = 0.9f;
  a1_wind.hand[1] = {0, 0, -0.4f};
  Spec a1_hit = guard();
  a1_hit.root = {0, -0.08f * H, 0.03f * H};
  a1_hit.ankle[0].z = P.rest_ankle(0).z + 0.13f * H;
  a1_hit.hips.y = 0.2f, a1_hit.spine = {0.12f, 0.25f, 0}, a1_hit.chest.y = 0.45f;
  a1_hit.arm[1] = normalized({0.3f, -0.05f, 0.95f}), a1_hit.elbow[1] = 0.1f;
  a1_hit.arm[0] = normalized({0.45f, -0.7f, 0.25f}), a1_hit.elbow[0] = 2.0f;
  a1_hit.hand[1] = {0, 0, 0.3f};
  Spec a1_end = a1_hit;
  a1_end.chest.y = 0.35f, a1_end.spine.y = 0.18f;
  a1_end.arm[1] = normalized({0.35f, -0.4f, 0.85f}), a1_end.elbow[1] = 0.45f;
  clips.push_back(keyed("Attack1", P, {{0, guard()}, {0.11f, a1_wind}, {0.2f, a1_hit}, {0.42f, a1_end}}));
  hair.settle(clips.back(), keep_still);

  // Attack2: from there the blade hand comes back across to the left shoulder and cuts backhand out to the
  // right with a step of the right foot.
  Spec a2_wind = a1_end;
  a2_wind.chest.y = 0.6f, a2_wind.spine.y = 0.3f;
  a2_wind.arm[1] = normalized({0.55f, 0.25f, 0.8f}), a2_wind.elbow[1] = 1.9f;
  a2_wind.hand[1] = {0, 0, 0.6f};
  Spec a2_hit = guard();
  a2_hit.root = {0, -0.085f * H, 0.04f * H};
  a2_hit.ankle[1] = P.rest_ankle(1) + V3{-0.015f * H, 0, 0.12f * H};
  a2_hit.ankle[0] = P.rest_ankle(0) + V3{0.01f * H, 0, -0.03f * H};
  a2_hit.hips.y = 0.3f, a2_hit.spine = {0.1f, -0.25f, 0}, a2_hit.chest.y = -0.55f;
  a2_hit.arm[1] = normalized({-0.75f, 0.0f, 0.66f}), a2_hit.elbow[1] = 0.1f;
  a2_hit.arm[0] = normalized({0.4f, -0.6f, 0.55f}), a2_hit.elbow[0] = 1.8f;
  a2_hit.hand[1] = {0, 0, -0.3f};
  Spec a2_end = a2_hit;
  a2_end.chest.y = -0.4f;
  a2_end.arm[1] = normalized({-0.6f, -0.4f, 0.7f}), a2_end.elbow[1] = 0.5f;
  clips.push_back(keyed("Attack2", P, {{0, a1_end}, {0.1f, a2_wind}, {0.21f, a2_hit}, {0.42f, a2_end}}));
  hair.settle(clips.back(), keep_still);

  // Attack3: the finisher, a leap with both hands together overhead and a smash to the ground in front.
  Spec a3_up = a2_end;
  a3_up.root = {0, 0.06f * H, 0.01f * H};
  a3_up.hips = {-0.1f, 0, 0}, a3_up.spine = {-0.2f, 0, 0}, a3_up.chest = {-0.15f, 0, 0}, a3_up.head = {-0.15f, 0, 0};
  a3_up.arm[0] = normalized({-0.1f, 1, -0.15f}), a3_up.elbow[0] = 0.6f;
  a3_up.arm[1] = normalized({0.1f, 1, -0.15f}), a3_up.elbow[1] = 0.6f;
  a3_up.hand[1] = {};
  for (int side = 0; side < 2; ++side) a3_up.ankle[side] = P.rest_ankle(side) + V3{0, 0.09f * H, -0.02f * H};
  a3_up.foot_pitch[0] = a3_up.foot_pitch[1] = 0.4f;
  Spec a3_hit = guard();
  a3_hit.root = {0, -0.13f * H, 0.03f * H};
  a3_hit.hips = {0.2f, 0, 0}, a3_hit.spine = {0.4f, 0, 0}, a3_hit.chest = {0.15f, 0, 0}, a3_hit.head = {-0.3f, 0, 0};
  a3_hit.ankle[0] = P.rest_ankle(0) + V3{0.02f * H, 0, 0.1f * H};
  a3_hit.ankle[1] = P.rest_ankle(1) + V3{-0.02f * H, 0, -0.1f * H};
  a3_hit.arm[0] = normalized({-0.05f, -0.45f, 0.9f}), a3_hit.elbow[0] = 0.08f;
  a3_hit.arm[1] = normalized({0.05f, -0.45f, 0.9f}), a3_hit.elbow[1] = 0.08f;
  Spec a3_end = a3_hit;
  a3_end.root.y = -0.1f * H;
  a3_end.spine.x = 0.3f;
  clips.push_back(keyed("Attack3", P, {{0, a2_end}, {0.18f, a3_up}, {0.31f, a3_hit}, {0.6f, a3_end}}));
  hair.settle(clips.back(), keep_still);

  // Dodge: a forward roll, knees tucked to the chest, the whole body turning once about the hips.
  Spec d_crouch = P.stand();
  d_crouch.wrap = 1;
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
      // Thighs level with the hips, forearms folded against the chest.
      s.thigh[side] = -1.65f, s.knee[side] = 2.2f, s.foot_pitch[side] = 0.3f;
      s.arm[side] = normalized({side ? -0.35f : 0.35f, -0.75f, 0.35f}), s.elbow[side] = 2.3f;
    }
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
  // The dodge carries the player at 18 units a second for a quarter of a second.
  hair.settle(clips.back(), [](float t) { return t < 0.25f ? V3{0, 0, -18.0f / kGameScale} : V3{0, 0, 0}; });

  // Hurt: a recoil from a blow to the front. The head and shoulders snap back and the body folds round the hit,
  // both forearms come up in front as a late guard, one foot steps back to catch the weight; then a hunched
  // recovery, hands still up.
  Spec h_hit = P.stand();
  h_hit.root = {0, -0.05f * H, -0.04f * H};
  h_hit.hips = {-0.1f, 0.1f, 0};
  h_hit.spine = {-0.18f, 0.08f, 0.05f}, h_hit.chest = {-0.2f, 0.1f, 0}, h_hit.neck.x = -0.15f, h_hit.head = {-0.4f, 0.1f, 0.1f};
  h_hit.ankle[1] = P.rest_ankle(1) + V3{-0.01f * H, 0, -0.1f * H};
  h_hit.ankle[0] = P.rest_ankle(0) + V3{0, 0, 0.02f * H};
  h_hit.shrug[0] = {0, 0, 0.12f}, h_hit.shrug[1] = {0, 0, -0.12f};
  h_hit.arm[0] = normalized({0.3f, -0.45f, 0.85f}), h_hit.arm[1] = normalized({-0.3f, -0.4f, 0.85f});
  h_hit.elbow[0] = h_hit.elbow[1] = 2.1f;
  h_hit.hand[0] = h_hit.hand[1] = {0.3f, 0, 0};
  Spec h_mid = h_hit;
  h_mid.root = {0, -0.07f * H, -0.03f * H};
  h_mid.hips = {0.1f, 0.05f, 0}, h_mid.spine = {0.2f, 0.05f, 0}, h_mid.chest = {0.12f, 0.05f, 0};
  h_mid.neck.x = 0.05f, h_mid.head = {0.15f, 0.05f, 0.05f};
  h_mid.arm[0] = normalized({0.25f, -0.7f, 0.65f}), h_mid.arm[1] = normalized({-0.25f, -0.7f, 0.65f});
  h_mid.elbow[0] = h_mid.elbow[1] = 1.8f;
  Spec h_end = h_mid;
  h_end.root = {0, -0.05f * H, -0.02f * H};
  h_end.spine.x = 0.15f, h_end.chest.x = 0.05f, h_end.head.x = 0.12f;
  h_end.arm[0] = Poser::hang(0, 0.2f, 0.45f), h_end.arm[1] = normalized({-0.25f, -0.75f, 0.6f});
  h_end.elbow[0] = 1.0f, h_end.elbow[1] = 1.6f;
  clips.push_back(keyed("Hurt", P, {{0, P.stand()}, {0.07f, h_hit}, {0.22f, h_mid}, {0.45f, h_end}}));
  // The blow knocks the player back at 8 units a second.
  hair.settle(clips.back(), [](float t) { return t < 0.3f ? V3{0, 0, 8.0f / kGameScale} : V3{0, 0, 0}; });

  // Fall: arms windmilling overhead and legs pedalling; the air rushing up lifts the hair.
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
    return s;
  }));
  hair.settle(clips.back(), [](float t) { return V3{0.3f * std::sin(kTau * t / 0.8f), 9.0f, 0}; });
  return clips;
}

}  // namespace chargen
