// The mannequin body and the clothing layers over it.
#include "tools/chargen/dresser.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace chargen {

constexpr float kPi = std::numbers::pi_v<float>;

namespace {

// Piecewise-linear profile through (s, side radius, forward radius, forward offset) keys.
struct Key {
  float s, rs, rf, off;
};
Section profile_at(const std::vector<Key>& keys, float s) {
  if (s <= keys.front().s) return {keys.front().rs, keys.front().rf, keys.front().off};
  for (size_t i = 0; i + 1 < keys.size(); ++i) {
    const Key& a = keys[i];
    const Key& b = keys[i + 1];
    if (s <= b.s) {
      const float t = smoothstep(0, 1, (s - a.s) / (b.s - a.s));
      return {a.rs + (b.rs - a.rs) * t, a.rf + (b.rf - a.rf) * t, a.off + (b.off - a.off) * t};
    }
  }
  return {keys.back().rs, keys.back().rf, keys.back().off};
}

std::vector<std::pair<int, float>> influences(const Skin& s) {
  std::vector<std::pair<int, float>> out;
  for (int i = 0; i < 4; ++i)
    if (s.weights[i] > 0) out.push_back({s.joints[i], s.weights[i]});
  return out;
}

// Weights of a chain by the distance along an axis.
std::function<Skin(V3)> along(V3 origin, V3 axis, Chain chain) {
  return [=](V3 p) { return chain.at(dot(p - origin, axis)); };
}

// Rounds a radius off towards the ends of [0, len]: full size between `a` and len - `b`.
float round_ends(float s, float len, float a, float b) {
  float k = 1;
  if (a > 0 && s < a) k = std::sqrt(std::max(0.0f, 1 - (a - s) * (a - s) / (a * a)));
  if (b > 0 && s > len - b) k = std::sqrt(std::max(0.0f, 1 - (s - len + b) * (s - len + b) / (b * b)));
  return std::max(k, 0.0f);
}

}  // namespace

Skin blend(const Skin& a, const Skin& b, float t) {
  if (t <= 0) return a;
  if (t >= 1) return b;
  auto w = influences(a);
  for (auto& [j, x] : w) x *= 1 - t;
  for (auto [j, x] : influences(b)) w.push_back({j, x * t});
  return make_skin(std::move(w));
}

Dresser::Dresser(Figure& f, Rgb) : fig(f), sk(f.skel), H(f.skel.build.height) {
  const Build& b = sk.build;
  const auto& at = sk.at;
  const float crotch = sk.crotch_y;
  const float limbs = b.limbs;

  // Torso, from the crotch to the base of the neck.
  s_hip = at[kThighL].y + 0.01f * H - crotch;
  s_waist = at[kSpine].y + 0.015f * H - crotch;
  s_chest = at[kChest].y + 0.025f * H - crotch;
  s_armpit = at[kUpperArmL].y - 0.045f * H - crotch;
  s_neck = at[kNeck].y - crotch;
  const float hip_w = b.hips + 0.045f * H * limbs;
  const std::vector<Key> torso_keys = {{0, hip_w * 0.55f, 0.045f * H, 0},
                                       {s_hip * 0.55f, hip_w * 0.95f, 0.064f * H * b.depth, 0},
                                       {s_hip, hip_w, 0.068f * H * b.depth, -0.003f * H},
                                       {s_waist, b.waist, 0.057f * H * b.depth, 0},
                                       {s_chest, b.chest, 0.068f * H * b.depth, 0.006f * H},
                                       {s_armpit, b.chest * 1.03f, 0.064f * H * b.depth, 0.003f * H},
                                       {s_neck - 0.022f * H, b.shoulders * 0.86f, 0.05f * H * b.depth, -0.004f * H},
                                       {s_neck, 0.05f * H, 0.04f * H, -0.006f * H},
                                       {s_neck + 0.02f * H, 0.035f * H, 0.034f * H, -0.006f * H}};
  torso = Limb{{0, crotch, 0},
               {0, 1, 0},
               {0, 0, 1},
               s_neck + 0.02f * H,
               [torso_keys](float s) { return profile_at(torso_keys, s); },
               nullptr};
  torso.skin = [this](V3 p) { return torso_skin(p); };

  // Neck.
  const V3 neck_origin{0, at[kNeck].y - 0.035f * H, -0.008f * H};
  const float neck_r = 0.027f * H * std::sqrt(limbs);
  neck = Limb{
      neck_origin,
      {0, 1, 0},
      {0, 0, 1},
      at[kHead].y + 0.035f * H - neck_origin.y,
      [=](float) {
        return Section{neck_r, neck_r * 1.08f, 0};
      },
      along(
          neck_origin, {0, 1, 0},
          Chain{{{0, kChest, 0}, {0.035f * H, kNeck, 0.012f * H}, {at[kHead].y - neck_origin.y, kHead, 0.012f * H}}})};

  for (int side = 0; side < 2; ++side) {
    const V3 dir = sk.arm_dir[side];
    // Arm, from inside the shoulder to the wrist.
    const float lead = 0.035f * H;
    s_elbow = lead + b.arm;
    s_wrist = lead + b.arm + sk.forearm;
    const V3 arm_origin = at[Skeleton::upper_arm(side)] - dir * lead;
    const std::vector<Key> arm_keys = {{0, 0.03f * H * limbs, 0.032f * H * limbs, 0},
                                       {lead, 0.032f * H * limbs, 0.034f * H * limbs, 0},
                                       {lead + b.arm * 0.5f, 0.028f * H * limbs, 0.029f * H * limbs, 0},
                                       {s_elbow, 0.023f * H * limbs, 0.024f * H * limbs, 0},
                                       {s_elbow + sk.forearm * 0.3f, 0.024f * H * limbs, 0.025f * H * limbs, 0},
                                       {s_wrist, 0.016f * H * limbs, 0.019f * H * limbs, 0},
                                       {s_wrist + 0.006f * H, 0.015f * H * limbs, 0.018f * H * limbs, 0}};
    arm[side] = Limb{arm_origin,
                     dir,
                     {0, 0, 1},
                     s_wrist + 0.006f * H,
                     [arm_keys](float s) { return profile_at(arm_keys, s); },
                     along(arm_origin, dir,
                           Chain{{{0, kChest, 0},
                                  {0.012f * H, Skeleton::shoulder(side), 0.012f * H},
                                  {lead, Skeleton::upper_arm(side), 0.018f * H},
                                  {s_elbow, Skeleton::forearm_joint(side), 0.022f * H},
                                  {s_wrist, Skeleton::hand_joint(side), 0.01f * H}}})};
    // Hand: a mitten, thin across the palm.
    const float hl = sk.hand;
    const V3 hand_origin = at[Skeleton::hand_joint(side)] - dir * (0.004f * H);
    const float thick = 0.012f * H * limbs, wide = 0.021f * H * limbs;
    hand[side] = Limb{
        hand_origin,
        dir,
        {0, 0, 1},
        hl,
        [=](float s) {
          const float k = round_ends(s, hl, 0, hl * 0.45f);
          const float swell = 0.8f + 0.25f * std::sin(kPi * std::min(1.0f, s / (hl * 0.6f)));
          return Section{thick * k, wide * swell * k, 0};
        },
        along(hand_origin, dir,
              Chain{{{0, Skeleton::forearm_joint(side), 0}, {0.006f * H, Skeleton::hand_joint(side), 0.006f * H}}})};

    // Leg, from inside the pelvis down past the ankle.
    const float top = 0.035f * H;
    const V3 thigh = at[Skeleton::thigh(side)];
    const V3 leg_origin = thigh + V3{0, top, 0};
    s_knee = top + thigh.y - at[Skeleton::shin(side)].y;
    s_ankle = top + thigh.y - sk.ankle_y;
    const std::vector<Key> leg_keys = {
        {0, 0.05f * H * limbs, 0.05f * H * limbs, 0},
        {top, 0.054f * H * limbs, 0.056f * H * limbs, 0},
        {top + (s_knee - top) * 0.5f, 0.046f * H * limbs, 0.047f * H * limbs, 0},
        {s_knee, 0.033f * H * limbs, 0.034f * H * limbs, 0.002f * H},
        {s_knee + (s_ankle - s_knee) * 0.3f, 0.035f * H * limbs, 0.038f * H * limbs, -0.004f * H},
        {s_ankle, 0.021f * H * limbs, 0.023f * H * limbs, 0},
        {s_ankle + 0.012f * H, 0.02f * H * limbs, 0.022f * H * limbs, 0}};
    leg[side] = Limb{leg_origin,
                     {0, -1, 0},
                     {0, 0, 1},
                     s_ankle + 0.012f * H,
                     [leg_keys](float s) { return profile_at(leg_keys, s); },
                     along(leg_origin, {0, -1, 0},
                           Chain{{{0, kHips, 0},
                                  {top + 0.012f * H, Skeleton::thigh(side), 0.026f * H},
                                  {s_knee, Skeleton::shin(side), 0.026f * H},
                                  {s_ankle, Skeleton::foot(side), 0.012f * H}}})};

    // Foot: along +z from the heel, sole on the ground.
    const float fl = 0.15f * H;
    const V3 foot_origin{thigh.x, 0, -0.038f * H};
    const float fw = 0.024f * H * std::sqrt(limbs), height = H;
    foot[side] = Limb{foot_origin,
                      {0, 0, 1},
                      {0, 1, 0},
                      fl,
                      [=](float s) {
                        const float t = s / fl;
                        const float k = round_ends(s, fl, fl * 0.18f, fl * 0.2f);
                        const float h = (0.021f - 0.01f * t) * height;
                        return Section{fw * (0.85f + 0.2f * std::sin(kPi * t)) * std::max(k, 0.3f), h * k, h};
                      },
                      along(foot_origin, {0, 0, 1},
                            Chain{{{0, Skeleton::foot(side), 0},
                                   {at[Skeleton::toe(side)].z - foot_origin.z, Skeleton::toe(side), 0.015f * H}}})};
  }
}

Skin Dresser::torso_skin(V3 p) const {
  const auto& at = sk.at;
  const Chain spine{{{0, kHips, 0},
                     {at[kSpine].y, kSpine, 0.03f * H},
                     {at[kChest].y, kChest, 0.035f * H},
                     {at[kNeck].y, kNeck, 0.015f * H}}};
  Skin s = spine.at(p.y);
  const int side = p.x >= 0 ? 0 : 1;
  const float ax = std::fabs(p.x);
  // The top corners follow the shoulders, the lower sides partly the thighs.
  const float w_shoulder = smoothstep(sk.build.chest * 0.55f, sk.build.shoulders, ax) *
                           smoothstep(at[kChest].y, at[kUpperArmL].y - 0.02f * H, p.y) * 0.7f;
  s = blend(s, make_skin({{Skeleton::shoulder(side), 1}}), w_shoulder);
  const float w_thigh =
      smoothstep(at[kThighL].y + 0.03f * H, at[kThighL].y - 0.03f * H, p.y) * smoothstep(0, sk.build.hips, ax) * 0.45f;
  return blend(s, make_skin({{Skeleton::thigh(side), 1}}), w_thigh);
}

Skin Dresser::head_skin() const { return make_skin({{kHead, 1}}); }

V3 Dresser::head_point(float lat, float lon, float scale) const {
  const V3 d{-std::cos(lat) * std::cos(lon), std::sin(lat), std::cos(lat) * std::sin(lon)};
  const V3 r = sk.head_radii * scale;
  return sk.head_centre + V3{d.x * r.x, d.y * r.y, d.z * r.z};
}

void Dresser::body(const FaceStyle& face) {
  const int plain = fig.image(encode("body", paint_cloth(Cloth::Plain, 16, 1), false));
  Surface& skin = fig.surface("body", plain);
  const Rgb c = face.skin;
  const int sides = 14;
  fig.layer(skin, torso, 0, torso.length, 14, 18, c, nullptr, true, false);
  fig.layer(skin, neck, 0, neck.length, 3, 12, c, nullptr, false, false);
  for (int side = 0; side < 2; ++side) {
    fig.layer(skin, arm[side], 0, arm[side].length, 10, sides - 2, c, nullptr, true, false);
    fig.layer(skin, hand[side], 0, hand[side].length, 6, 10, c, nullptr, true, true);
    fig.layer(skin, leg[side], 0, leg[side].length, 12, sides, c, nullptr, true, false);
    fig.layer(skin, foot[side], 0, foot[side].length, 8, 12, c, nullptr, true, true);
  }
  const int face_img = fig.image(encode("face", paint_face(face), false));
  Surface& head = fig.surface("face", face_img);
  fig.ellipsoid(head, sk.head_centre, sk.head_radii, 14, 24, {1, 1, 1}, head_skin(), [](float lat, float lon) {
    // A narrower jaw and a fuller cheek line.
    const float jaw = lat < 0 ? 1.0f - 0.2f * std::pow(std::sin(-lat), 2.0f) : 1.0f;
    return jaw * (1.0f + 0.02f * std::sin(lon));
  });
}

void Dresser::torso_layer(Surface& s, Rgb c, float s0, float s1, float grow, bool seat, float flare) {
  const int rings = std::max(2, int((s1 - s0) / (0.02f * H)));
  const float lo = s0;
  fig.layer(
      s, torso, s0, s1, rings, 18, c, [=, this](float x) { return grow * H + flare * H * smoothstep(s_waist, lo, x); },
      seat, false);
}

void Dresser::sleeves(Surface& s, Rgb c, float s0, float s1, float grow, float cuff_flare) {
  for (int side = 0; side < 2; ++side) {
    const int rings = std::max(2, int((s1 - s0) / (0.025f * H)));
    // The top of a sleeve tucks under the torso's layer instead of standing out above the shoulder; a sleeve
    // from the shoulder is closed there so the arm's own end never shows when the arm swings up.
    const float start = s0 > 0 ? s0 : -0.004f * H;  // a closed top sits just beyond the arm's own end
    fig.layer(
        s, arm[side], start, s1, rings, 12, c,
        [=, this](float x) {
          return grow * H * (0.6f + 0.4f * smoothstep(start + 0.02f * H, start + 0.05f * H, x)) +
                 cuff_flare * H * smoothstep(s0 + (s1 - s0) * 0.6f, s1, x);
        },
        s0 <= 0.0f, false);
  }
}

void Dresser::legs(Surface& s, Rgb c, float s0, float s1, float grow, float flare) {
  for (int side = 0; side < 2; ++side) {
    const int rings = std::max(2, int((s1 - s0) / (0.025f * H)));
    fig.layer(
        s, leg[side], s0, s1, rings, 14, c, [=, this](float x) { return grow * H + flare * H * smoothstep(s0, s1, x); },
        false, false);
  }
}

void Dresser::feet(Surface& s, Rgb c, float grow, float shaft) {
  for (int side = 0; side < 2; ++side) {
    // The sole stays on the ground: the shoe grows up and out, not down.
    Limb shoe = foot[side];
    const Limb bare = foot[side];
    const float g = grow * H;
    shoe.profile = [bare, g](float x) {
      Section sec = bare.profile(x);
      sec.off_fwd += g;
      return sec;
    };
    fig.layer(
        s, shoe, 0, shoe.length, 8, 12, c, [g](float) { return g; }, true, true);
    if (shaft > 0)
      fig.layer(
          s, leg[side], s_ankle - shaft * H, leg[side].length, 4, 14, c,
          [=, this](float) { return grow * H + 0.008f * H; }, false, true);
  }
}

void Dresser::gloves(Surface& s, Rgb c, float cuff) {
  for (int side = 0; side < 2; ++side) {
    fig.layer(
        s, hand[side], 0, hand[side].length, 6, 10, c, [=, this](float) { return 0.004f * H; }, false, true);
    fig.layer(
        s, arm[side], s_wrist - cuff * H, arm[side].length, 3, 12, c,
        [=, this](float x) { return 0.004f * H + 0.006f * H * smoothstep(s_wrist, s_wrist - cuff * H, x); }, false,
        false);
  }
}

void Dresser::skirt(Surface& s, Rgb c, float s_top, float length, float top_grow, float flare, int sides, float ease) {
  // Rings from the top down past the crotch; below the hips the radius grows. Above the hip joints the cloth
  // follows the torso; below, four panels (front, left, back, right) around it, each from the hips to the knee
  // and from the knee down. The side panels copy their leg; front and back swing out as far as the legs need.
  const float crotch = sk.crotch_y;
  const float hinge_y = sk.at[kThighL].y, knee_y = sk.at[kShinL].y;
  const int rings = std::max(3, int((s_top + length * H) / (0.025f * H)));
  std::vector<Ring> rs;
  const Section hip = torso.profile(s_hip);
  auto skin = [this, hinge_y, knee_y](V3 p) {
    const Skin top = torso_skin({p.x, std::max(p.y, hinge_y + 0.08f * H), p.z});
    const float psi = std::atan2(p.x, p.z);  // 0 in front, pi/2 on the left
    const float quarter = kPi / 2;
    const float q = std::floor(psi / quarter);
    const float f = psi / quarter - q;
    // Panels in turning order from the front: 0 front, 1 left, 2 back, 3 right.
    const int a = (int(q) + 4) % 4, b = (a + 1) % 4;
    const float wb = std::pow(std::sin(f * quarter), 2.0f), wa = 1 - wb;
    const float low = smoothstep(knee_y + 0.03f * H, knee_y - 0.03f * H, p.y);
    const Skin panels = make_skin({{Skeleton::gown(a, 0), wa * (1 - low)},
                                   {Skeleton::gown(a, 1), wa * low},
                                   {Skeleton::gown(b, 0), wb * (1 - low)},
                                   {Skeleton::gown(b, 1), wb * low}});
    return blend(top, panels, smoothstep(hinge_y + 0.08f * H, hinge_y + 0.03f * H, p.y));
  };
  GownShape& shape = fig.gown;
  shape.rows.clear();
  for (int i = rings; i >= 0; --i) {
    const float s = -length * H + (s_top + length * H) * float(i) / float(rings);
    const Section sec = s > s_hip ? torso.profile(s) : hip;
    const float t = smoothstep(s_hip, -length * H, s);
    // Some ease from the waist down lets the thighs swing under the cloth.
    const float g = top_grow * H + flare * H * t, room = ease * H * smoothstep(s_top, s_hip, s);
    rs.push_back(Ring{{0, crotch + s, sec.off_fwd},
                      {-1, 0, 0},
                      {0, 0, -1},
                      sec.r_side + g,
                      sec.r_fwd + g + room,
                      float(rings - i) / float(rings),
                      skin});
    shape.rows.push_back({crotch + s, sec.off_fwd + sec.r_fwd + g + room, sec.off_fwd - sec.r_fwd - g - room});
  }
  shape.hem_y = crotch - length * H;
  shape.clearance = 0.012f * H;
  // Rings run downwards, so the ellipse turns the other way to keep the faces outside. The top rim tucks under
  // the body's cloth; at the hem the cloth turns in and runs back up as the lining, facing inwards, so wherever
  // the gown opens towards the camera its inside shows cloth rather than a hole.
  Ring top = rs.front();
  top.r_side -= top_grow * H + 0.002f * H;
  top.r_fwd -= top_grow * H + 0.002f * H;
  const float thickness = 0.0025f * H;
  std::vector<Ring> lining = rs;
  for (Ring& r : lining) {
    // Each lining point bends exactly as the point of the cloth outside it, so the two never cross.
    const Ring outer = r;
    r.r_side -= thickness, r.r_fwd -= thickness;
    r.skin = [outer, thickness](V3 p) {
      const V3 d = p - outer.centre;
      const float cs = dot(d, outer.side) / (outer.r_side - thickness), sn = dot(d, outer.fwd) / (outer.r_fwd - thickness);
      return outer.skin(outer.centre + outer.side * (cs * outer.r_side) + outer.fwd * (sn * outer.r_fwd));
    };
  }
  rs.insert(rs.begin(), top);
  rs.push_back(lining.back());
  fig.tube(s, rs, sides, c, false, false);
  // The lining: the same rings and the same split of every quad as the cloth outside it, turned to face in.
  std::vector<Vertex> verts;
  for (const Ring& r : lining)
    for (int k = 0; k <= sides; ++k) {
      const float a = 2 * kPi * float(k % sides) / float(sides);
      const V3 p = r.centre + r.side * (std::cos(a) * r.r_side) + r.fwd * (std::sin(a) * r.r_fwd);
      verts.push_back(Vertex{p, {}, float(k) / float(sides), r.v, c, r.skin(p)});
    }
  std::vector<uint32_t> idx;
  const uint32_t stride = uint32_t(sides + 1);
  for (uint32_t i = 0; i + 1 < lining.size(); ++i)
    for (uint32_t k = 0; k < uint32_t(sides); ++k) {
      const uint32_t a = i * stride + k, b = a + 1, c2 = a + stride + 1, d = a + stride;
      idx.insert(idx.end(), {a, c2, b, a, d, c2});
    }
  fig.piece(s, verts, std::move(idx));
}

void Dresser::band(Surface& s, Rgb c, float s_centre, float height, float grow) {
  fig.layer(
      s, torso, s_centre - height * H / 2, s_centre + height * H / 2, 2, 18, c, [=, this](float) { return grow * H; },
      false, false);
}

float Dresser::Shell::edge(float lon) const {
  const float front = clamp01((std::sin(lon) + 1) / 2);
  const float sideness = std::fabs(std::cos(lon));
  float e = back + (fringe - back) * smoothstep(0.45f, 0.9f, front) - side_drop * sideness * sideness;
  e -= spike_len * (1 - zig(lon));
  return e;
}

float Dresser::Shell::zig(float lon) const {
  return spikes > 0 ? std::fabs(std::fmod(lon * float(spikes) / (2 * kPi) + 100.0f, 1.0f) - 0.5f) * 2 : 0;
}

float Dresser::Shell::scale(float lat, float lon) const {
  const float e = edge(lon);
  const float t = clamp01((lat - e) / (kPi / 2 - e));
  float k = 1.0f + bulk + flare * (1 - t) * (1 - t);
  if (spikes > 0) k += spike_len * 0.35f * (1 - zig(lon)) * std::sin(kPi * t);
  return k;
}

void Dresser::hair_shell(Surface& s, Rgb c, float fringe, float back, float bulk, int spikes, float spike_len,
                         float flare, float side_drop) {
  shell_ = Shell{fringe, back, bulk, spikes, spike_len, flare, side_drop};
  const int sides = 28, rows = 9;
  std::vector<Vertex> verts;
  const Skin skin = head_skin();
  // Column k runs from its lower edge (with a lip tucked under the shell) up to the crown.
  for (int k = 0; k <= sides; ++k) {
    const float lon = 2 * kPi * float(k % sides) / float(sides);
    const float edge = shell_.edge(lon);
    for (int i = -1; i <= rows; ++i) {
      const float t = std::max(0, i) / float(rows);
      const float lat = edge + (kPi / 2 - edge) * t;
      const float scale = i < 0 ? 0.97f : shell_.scale(lat, lon);  // the lip
      V3 p = i == rows ? sk.head_centre + V3{0, sk.head_radii.y * (1.0f + bulk), 0} : head_point(lat, lon, scale);
      verts.push_back(Vertex{p, {}, 2.0f * float(k) / float(sides), 1.0f - t, c, skin});
    }
  }
  std::vector<uint32_t> idx;
  const int per_col = rows + 2;
  for (int k = 0; k < sides; ++k)
    for (int i = 0; i + 1 < per_col; ++i) {
      // Rows run upwards and columns around like the head's ellipsoid: (k, i) (k+1, i) (k+1, i+1) faces out.
      const uint32_t a = uint32_t(k * per_col + i), b = uint32_t((k + 1) * per_col + i), c2 = b + 1, d = a + 1;
      idx.insert(idx.end(), {a, b, c2});
      if (i + 1 < per_col - 1) idx.insert(idx.end(), {a, c2, d});
    }
  fig.piece(s, verts, std::move(idx));
}

V3 Dresser::hair_point(float lat, float lon, float out) const {
  const float scale = lat >= shell_.edge(lon) ? shell_.scale(lat, lon) : 1.0f;
  const V3 on = head_point(lat, lon, scale);
  return on + normalized(on - sk.head_centre) * out;
}

void Dresser::ponytail(Surface& s, Rgb c, V3 root, float len, float radius, float droop) {
  const V3 axis = normalized({0, -1, -droop});
  const float s2 = dot(sk.at[kHair2] - root, axis), s3 = dot(sk.at[kHair3] - root, axis);
  const Limb tail{
      root,
      axis,
      {0, 0, -1},
      len * H,
      [=, this](float x) {
        const float t = x / (len * H);
        const float r = radius * H * (0.7f + 0.5f * std::sin(kPi * std::min(1.0f, t * 1.6f))) * (1.0f - 0.75f * t * t);
        return Section{r, r * 0.85f, 0};
      },
      along(root, axis,
            Chain{{{0, kHead, 0},
                   {0.02f * H, kHair1, 0.015f * H},
                   {std::max(s2, 0.05f * H), kHair2, 0.03f * H},
                   {std::max(s3, s2 + 0.05f * H), kHair3, 0.03f * H}}})};
  fig.tube(s, limb_rings(tail, 0, tail.length, 10, nullptr), 10, c, true, true, 2.0f);
}

}  // namespace chargen
