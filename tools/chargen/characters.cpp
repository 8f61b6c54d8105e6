// The four player characters: builds, faces, hair, clothing and palettes. Material names carry the clothing
// markers the game sorts outfit layers by ("cf_m_top", "cf_m_bot", "cf_m_shoes", "cf_m_swim", "cf_m_bra",
// "Panties", "cf_m_gloves", "cf_m_panst", "cf_m_socks", "acs_m_"); "body", "face" and "hair" are always drawn.
#include "tools/chargen/characters.h"

#include <cmath>
#include <numbers>

#include "tools/chargen/clips.h"
#include "tools/chargen/dresser.h"
#include "tools/chargen/gltf_out.h"

namespace chargen {
namespace {

constexpr float kPi = std::numbers::pi_v<float>;

// A surface with its own cloth texture.
Surface& cloth(Figure& fig, const std::string& material, Cloth kind, int size, uint64_t seed, bool jpeg = false,
               Rgb accent = {}) {
  return fig.surface(material, fig.image(encode(material, paint_cloth(kind, size, seed, accent), jpeg)));
}

// A closed band (circlet, bracelet) around the y axis: outer and inner walls with a top and a bottom.
void ring_band(Figure& fig, Surface& s, V3 centre, float rx, float rz, float height, float thick, Rgb c,
               const Skin& skin) {
  auto ring = [&](float dy, float grow) {
    return Ring{centre + V3{0, dy, 0}, {-1, 0, 0}, {0, 0, 1}, rx + grow, rz + grow, dy, [skin](V3) { return skin; }};
  };
  fig.tube(s, {ring(0, 0), ring(height, 0), ring(height, -thick), ring(0, -thick), ring(0, 0)}, 24, c, false, false);
}

Skin only(int joint) { return make_skin({{joint, 1}}); }

// Where a ponytail leaves the back of the head: at the first hair joint, a little up and in.
V3 ponytail_root(const Skeleton& sk, float H) { return sk.at[kHair1] + V3{0, 0.02f * H, 0.02f * H}; }

std::vector<uint8_t> finish(const std::string& name, Figure& fig, float vigour) {
  return write_glb(name, fig, make_clips(fig.skel, vigour, fig.gown));
}

// Uvel: a young swordsman of the green kingdoms. Tousled chestnut hair, green tunic with a red scarf, leather
// belt, gloves and tall boots.
std::vector<uint8_t> uvel() {
  Build b;
  b.height = 0.93f, b.leg = 0.42f, b.head = 0.112f, b.shoulders = 0.128f, b.hips = 0.068f, b.waist = 0.078f;
  b.chest = 0.102f;
  Figure fig(make_skeleton(b));
  FaceStyle face;
  face.skin = hex(0xE8B894), face.iris = hex(0x4A7A3A), face.brow = hex(0x4A2A18), face.lips = hex(0xA85A50);
  face.smile = 0.6f, face.brow_weight = 1.3f, face.brow_angle = 0.15f;
  Dresser d(fig, face.skin);
  d.body(face);
  const float H = d.H;

  Surface& swim = cloth(fig, "cf_m_swim_trunks", Cloth::Knit, 32, 11);
  d.torso_layer(swim, hex(0x23355E), 0, d.s_hip + 0.03f * H, 0.004f, true);
  d.legs(swim, hex(0x23355E), 0.03f * H, 0.1f * H, 0.004f);
  d.torso_layer(swim, hex(0x23355E), d.s_waist, d.s_armpit + 0.01f * H, 0.004f);

  Surface& bottom = cloth(fig, "cf_m_bot_trousers", Cloth::Weave, 64, 12);
  d.torso_layer(bottom, hex(0x7A5A3C), 0, d.s_waist + 0.02f * H, 0.009f, true);
  d.legs(bottom, hex(0x7A5A3C), 0, d.s_ankle - 0.03f * H, 0.008f);

  Surface& top = cloth(fig, "cf_m_top_tunic", Cloth::Weave, 64, 13);
  d.torso_layer(top, hex(0x2F6B3A), d.s_hip * 0.35f, d.s_neck + 0.006f * H, 0.015f, false, 0.02f);
  d.sleeves(top, hex(0x2F6B3A), 0, d.s_wrist - 0.03f * H, 0.01f, 0.006f);

  Surface& boots = cloth(fig, "cf_m_shoes_boots", Cloth::Leather, 32, 14);
  d.feet(boots, hex(0x4A3020), 0.006f, 0.11f);

  Surface& gloves = cloth(fig, "cf_m_gloves_riding", Cloth::Leather, 32, 15);
  d.gloves(gloves, hex(0x8A6040), 0.05f);

  Surface& belt = cloth(fig, "acs_m_belt", Cloth::Leather, 32, 16);
  d.band(belt, hex(0x3A2618), d.s_waist, 0.022f, 0.023f);
  const float by = fig.skel.crotch_y + d.s_waist;
  fig.box(belt, {-0.018f * H, by - 0.014f * H, 0.062f * H}, {0.018f * H, by + 0.014f * H, 0.072f * H}, hex(0xD8B040),
          only(kSpine));
  Surface& scarf = cloth(fig, "acs_m_scarf", Cloth::Knit, 32, 17);
  fig.layer(scarf, d.neck, 0.03f * H, 0.062f * H, 3, 14, hex(0xB03030), [H](float) { return 0.012f * H; });
  const V3 knot = fig.skel.at[kNeck] + V3{0.02f * H, -0.03f * H, -0.045f * H};
  fig.box(scarf, knot + V3{-0.012f * H, -0.11f * H, -0.008f * H}, knot + V3{0.012f * H, 0, 0.004f * H}, hex(0xA02828),
          only(kChest));

  Surface& hair = cloth(fig, "hair_tousled", Cloth::Hair, 64, 18);
  d.hair_shell(hair, hex(0x6B3E26), 0.5f, -0.5f, 0.08f, 17, 0.24f, 0.06f);
  return finish("Uvel", fig, 1.0f);
}

// Wyrle: a tall court mage. Long silver-lilac ponytail, violet robe with gold trim over a long skirt, white
// stockings, slippers, a gold circlet and a pendant.
std::vector<uint8_t> wyrle() {
  Build b;
  b.height = 0.98f, b.leg = 0.44f, b.head = 0.105f, b.shoulders = 0.115f, b.hips = 0.068f, b.waist = 0.068f;
  b.chest = 0.094f, b.depth = 0.95f, b.limbs = 0.88f, b.arm = 0.155f;
  Figure fig(make_skeleton(b));
  FaceStyle face;
  face.skin = hex(0xF3D6C6), face.iris = hex(0x7A4AB0), face.brow = hex(0x9A8AB0), face.lips = hex(0xC06070);
  face.eye_size = 1.1f, face.eye_tilt = 0.12f, face.smile = 0.3f, face.brow_weight = 0.8f;
  face.lashes = true, face.blush = true;
  Dresser d(fig, face.skin);
  d.body(face);
  const float H = d.H;

  Surface& swim = cloth(fig, "cf_m_swim_onepiece", Cloth::Knit, 32, 21);
  d.torso_layer(swim, hex(0x2A8A8A), 0, d.s_armpit + 0.012f * H, 0.004f, true);

  Surface& stockings = cloth(fig, "cf_m_panst_white", Cloth::Knit, 32, 22);
  d.legs(stockings, hex(0xEDEDF2), 0.12f * H, d.s_ankle + 0.008f * H, 0.003f);

  Surface& skirt = cloth(fig, "cf_m_bot_longskirt", Cloth::Weave, 64, 23);
  d.skirt(skirt, hex(0x3A2050), d.s_waist + 0.01f * H, 0.33f, 0.008f, 0.09f, 20, 0.025f);

  Surface& robe = cloth(fig, "cf_m_top_robe", Cloth::Embroidery, 64, 24, false, hex(0xE8C060));
  d.torso_layer(robe, hex(0x5A3280), d.s_waist - 0.03f * H, d.s_neck + 0.008f * H, 0.014f, false, 0.012f);
  d.sleeves(robe, hex(0x5A3280), 0, d.s_wrist - 0.012f * H, 0.009f, 0.028f);

  Surface& shoes = cloth(fig, "cf_m_shoes_slippers", Cloth::Weave, 32, 25);
  d.feet(shoes, hex(0x8A6AB0), 0.005f);

  Surface& hair = cloth(fig, "hair_long", Cloth::Hair, 64, 27);
  const Rgb hc = hex(0xC8B8E8);
  d.hair_shell(hair, hc, 0.36f, -0.45f, 0.07f, 0, 0, 0.03f, 0.45f);
  d.ponytail(hair, hc, ponytail_root(fig.skel, H), 0.42f, 0.034f, 0.22f);

  // The circlet sits on the brow and on the hair behind it, fitted at its lower rim where the head is widest.
  Surface& gold = cloth(fig, "acs_m_circlet", Cloth::Metal, 32, 26);
  const Skeleton& sk = fig.skel;
  const float band = 0.012f * H, thick = 0.006f * H, gap = 0.002f * H;
  const float lat = std::asin(0.32f);
  const V3 side = d.hair_point(lat, 0, gap), front = d.hair_point(lat, kPi / 2, gap),
           back = d.hair_point(lat, 1.5f * kPi, gap);
  const V3 centre{sk.head_centre.x, side.y, (front.z + back.z) / 2};
  const float rx = std::fabs(side.x - centre.x) + thick, rz = (front.z - back.z) / 2 + thick;
  ring_band(fig, gold, centre, rx, rz, band, thick, hex(0xE0B040), only(kHead));
  fig.ellipsoid(gold, {centre.x, centre.y + band / 2, centre.z + rz + 0.004f * H}, V3{0.011f, 0.014f, 0.007f} * H, 6,
                8, hex(0x40C0E0), only(kHead));
  const V3 chest_front = sk.at[kChest] + V3{0, 0.03f * H, 0.07f * H};
  fig.ellipsoid(gold, chest_front, V3{0.012f, 0.016f, 0.008f} * H, 6, 8, hex(0x40C0E0), only(kChest));
  return finish("Wyrle", fig, 0.95f);
}

// Zoha: a short, broad-shouldered fighter from the desert. Dark skin, black hair in a top bun, a checked vest
// and baggy sand trousers, bracers, sandals, a red sash and gold arm rings.
std::vector<uint8_t> zoha() {
  Build b;
  b.height = 0.87f, b.leg = 0.39f, b.head = 0.116f, b.shoulders = 0.152f, b.hips = 0.08f, b.waist = 0.096f;
  b.chest = 0.122f, b.depth = 1.15f, b.limbs = 1.25f, b.arm = 0.145f, b.arm_spread = 0.32f;
  Figure fig(make_skeleton(b));
  FaceStyle face;
  face.skin = hex(0x7A4A2E), face.iris = hex(0xC08020), face.brow = hex(0x1A1212), face.lips = hex(0x5A2A22);
  face.eye_size = 0.9f, face.brow_weight = 1.7f, face.brow_angle = 0.45f, face.smile = 0.1f, face.mouth_width = 1.1f;
  Dresser d(fig, face.skin);
  d.body(face);
  const float H = d.H;
  const Skeleton& sk = fig.skel;

  // Cloth of the desert kingdoms is photographed: the fabric textures of this one are JPEG.
  Surface& bra = cloth(fig, "cf_m_bra_sport", Cloth::Knit, 32, 31, true);
  d.torso_layer(bra, hex(0xC89030), d.s_chest - 0.05f * H, d.s_armpit + 0.012f * H, 0.004f);
  Surface& pants = cloth(fig, "swim_Panties", Cloth::Knit, 32, 32, true);
  d.torso_layer(pants, hex(0xC89030), 0, d.s_hip + 0.02f * H, 0.004f, true);
  d.legs(pants, hex(0xC89030), 0.03f * H, 0.07f * H, 0.004f);

  Surface& bottom = cloth(fig, "cf_m_bot_baggy", Cloth::Weave, 64, 33, true);
  d.torso_layer(bottom, hex(0xC8B08A), 0, d.s_waist + 0.025f * H, 0.011f, true);
  d.legs(bottom, hex(0xC8B08A), 0, d.s_ankle - 0.035f * H, 0.012f, 0.016f);

  Surface& vest = cloth(fig, "cf_m_top_vest", Cloth::Check, 64, 34, true, hex(0x6A1A10));
  d.torso_layer(vest, hex(0xD8603A), d.s_hip, d.s_neck + 0.006f * H, 0.018f);
  d.sleeves(vest, hex(0xD8603A), 0, 0.06f * H, 0.012f);

  Surface& sandals = cloth(fig, "cf_m_shoes_sandals", Cloth::Leather, 32, 35);
  d.feet(sandals, hex(0x6A4A2A), 0.004f, 0.03f);

  Surface& bracers = cloth(fig, "cf_m_gloves_bracers", Cloth::Leather, 32, 36);
  d.gloves(bracers, hex(0x3A2A20), 0.1f);

  Surface& sash = cloth(fig, "acs_m_sash", Cloth::Weave, 32, 37);
  d.band(sash, hex(0xA02020), d.s_waist + 0.01f * H, 0.035f, 0.026f);
  const float sy = sk.crotch_y + d.s_waist;
  fig.box(sash, {0.05f * H, sy - 0.12f * H, 0.05f * H}, {0.075f * H, sy, 0.068f * H}, hex(0x901818),
          blend(only(kHips), only(kThighL), 0.4f));
  Surface& gold = cloth(fig, "acs_m_armrings", Cloth::Metal, 32, 38);
  for (int side = 0; side < 2; ++side)
    fig.layer(gold, d.arm[side], 0.08f * H, 0.095f * H, 1, 12, hex(0xE0B040), [H](float) { return 0.006f * H; });
  for (int side = 0; side < 2; ++side)
    fig.ellipsoid(gold, d.head_point(-0.3f, side ? 0.0f : kPi, 0.98f) + V3{0, -0.012f * H, 0},
                  V3{0.008f, 0.011f, 0.008f} * H, 5, 8, hex(0xE8C050), only(kHead));

  Surface& hair = cloth(fig, "hair_bun", Cloth::Hair, 64, 39);
  d.hair_shell(hair, hex(0x1E1A1A), 0.52f, -0.25f, 0.035f, 0, 0, 0.0f);
  fig.ellipsoid(hair, d.head_point(0.95f, 1.5f * kPi, 1.05f), V3{0.048f, 0.042f, 0.048f} * H, 8, 12, hex(0x1E1A1A),
                only(kHead));
  return finish("Zoha", fig, 0.85f);
}

// Moir: a small, quick scout. A copper bob with a freckled face, a blue jacket over a short checked skirt,
// striped stockings, ankle boots, a satchel and a feather clip in the hair.
std::vector<uint8_t> moir() {
  Build b;
  b.height = 0.86f, b.leg = 0.41f, b.head = 0.121f, b.shoulders = 0.118f, b.hips = 0.07f, b.waist = 0.072f;
  b.chest = 0.094f, b.limbs = 0.92f, b.arm = 0.145f;
  Figure fig(make_skeleton(b));
  FaceStyle face;
  face.skin = hex(0xF0C8A8), face.iris = hex(0x3A6AC0), face.brow = hex(0x8A3A1A), face.lips = hex(0xC05A50);
  face.eye_size = 1.15f, face.smile = 0.85f, face.mouth_width = 0.85f, face.freckles = true, face.blush = true;
  face.brow_angle = -0.2f;
  Dresser d(fig, face.skin);
  d.body(face);
  const float H = d.H;
  const Skeleton& sk = fig.skel;

  Surface& swim = cloth(fig, "cf_m_swim_frill", Cloth::Knit, 32, 41);
  d.torso_layer(swim, hex(0xE07060), 0, d.s_armpit + 0.01f * H, 0.004f, true);
  d.legs(swim, hex(0xE07060), 0.03f * H, 0.05f * H, 0.004f);

  Surface& socks = cloth(fig, "cf_m_socks_striped", Cloth::Stripes, 32, 42);
  d.legs(socks, hex(0xF0E6D8), 0.1f * H, d.s_ankle + 0.008f * H, 0.004f);

  Surface& skirt = cloth(fig, "cf_m_bot_skirt", Cloth::Check, 64, 43, false, hex(0x1A3A20));
  d.skirt(skirt, hex(0x4A7A4A), d.s_waist + 0.005f * H, 0.11f, 0.009f, 0.055f, 18);

  Surface& jacket = cloth(fig, "cf_m_top_jacket", Cloth::Weave, 64, 44);
  d.torso_layer(jacket, hex(0x2A5A8A), d.s_waist - 0.03f * H, d.s_neck + 0.008f * H, 0.016f, false, 0.012f);
  d.sleeves(jacket, hex(0x2A5A8A), 0, d.s_elbow + 0.01f * H, 0.011f, 0.008f);

  Surface& boots = cloth(fig, "cf_m_shoes_ankleboots", Cloth::Leather, 32, 45);
  d.feet(boots, hex(0x5A3A22), 0.006f, 0.045f);

  Surface& bag = cloth(fig, "acs_m_satchel", Cloth::Leather, 32, 46);
  const float hy = sk.crotch_y + d.s_hip;
  fig.box(bag, {-0.115f * H, hy - 0.02f * H, -0.03f * H}, {-0.085f * H, hy + 0.045f * H, 0.04f * H}, hex(0x8A5A30),
          blend(only(kHips), only(kThighR), 0.3f));
  d.band(bag, hex(0x6A4020), d.s_waist - 0.005f * H, 0.012f, 0.028f);

  Surface& hair = cloth(fig, "hair_bob", Cloth::Hair, 64, 47);
  d.hair_shell(hair, hex(0xC0502A), 0.36f, -0.72f, 0.08f, 14, 0.06f, 0.14f, 0.55f);
  // The feather clip sits on the hair above the right temple, half pressed into it.
  const V3 clip = d.hair_point(0.45f, 0.45f, 0.002f * H);
  fig.ellipsoid(fig.surface("acs_m_satchel", -1), clip, V3{0.009f, 0.02f, 0.009f} * H, 5, 8, hex(0xF0C040),
                only(kHead));
  return finish("Moir", fig, 1.1f);
}

}  // namespace

const std::vector<std::pair<std::string, std::function<std::vector<uint8_t>()>>>& character_builders() {
  static const std::vector<std::pair<std::string, std::function<std::vector<uint8_t>()>>> builders = {
      {"Uvel", uvel}, {"Wyrle", wyrle}, {"Zoha", zoha}, {"Moir", moir}};
  return builders;
}

}  // namespace chargen
