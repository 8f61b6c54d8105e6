// "leaf_kingdom", a forest with a stream and a woodsman's camp, and "twilight_kingdom", a dusk grove of
// glowing mushrooms around a stone circle.
#include <cmath>
#include <numbers>

#include "tools/levelgen/kit.h"
#include "tools/levelgen/levels.h"

namespace levelgen {

constexpr float kPi = std::numbers::pi_v<float>;

std::vector<uint8_t> build_leaf_kingdom() {
  const Palette palette{.ground = {0.22, 0.45, 0.16, 1},
                        .path = {0.55, 0.45, 0.30, 1},
                        .stone = {0.55, 0.56, 0.50, 1},
                        .cliff = {0.40, 0.42, 0.36, 1},
                        .wood = {0.55, 0.38, 0.22, 1},
                        .leaves = {0.25, 0.55, 0.15, 1},
                        .trunk = {0.38, 0.27, 0.18, 1},
                        .water = {0.25, 0.55, 0.65, 0.55},
                        .accent = {0.95, 0.9, 0.55, 1},
                        .portal = {0.5, 1.0, 0.6, 0.5}};
  LevelBuilder b("leaf_kingdom", 2002, palette);
  b.use_surfaces(Surface::ForestFloor, Surface::MossyPath);
  b.set_texture(b.m_cliff, b.t_ground);  // rock walls, not masonry

  Terrain t(-40, -52, 40, 48);
  t.edge_rise = 3.5f;
  t.bumps = 0.7f;
  // The trail from the hub's gate in the south to the twilight gate in the north.
  const std::vector<V3> trail = {{0, 0, -47}, {0, 0, -38}, {-7, 0, -26}, {-3, 0, -12},
                                 {6, 0, 0},   {8, 0, 14},  {0, 0, 28},   {0, 0, 43}};
  for (size_t i = 0; i + 1 < trail.size(); ++i) t.flat(trail[i], trail[i + 1], 3.5f);
  t.flat({0, 0, -45}, 6.0f);
  const V3 twilight_gate{4, 0, -16};  // beside the trail, facing back down it to the old oak
  t.flat(twilight_gate, 6.0f);
  // Meadows: the camp, two clearings where orcs roam, and the lookout's foot.
  const V3 camp{-16, 0, 16}, meadow_w{-19, 0, -12}, meadow_e{18, 0, 4}, lookout{20, 0, -24};
  t.flat(camp, 7.0f);
  t.flat(meadow_w, 7.0f);
  t.flat(meadow_e, 7.0f);
  t.flat(lookout, 8.0f);
  t.flat({-4, 0, 22}, {0, 0, 22}, 2.5f);
  // The old oak by the trail, seen from both gates.
  const V3 oak{1, 0, -31};
  t.flat(oak, 4.0f);
  // A stream from west to east, forded by the trail; it runs out of one cliff and into the other, its banks
  // low all the way (the hills give way to it).
  const std::vector<V3> stream = {{-40, 0, -4}, {-20, 0, -2}, {0, 0, -6}, {20, 0, -10}, {40, 0, -8}};
  for (size_t i = 0; i + 1 < stream.size(); ++i)
    t.basin(stream[i], stream[i + 1], 5.0f, 1.0f), t.flat(stream[i], stream[i + 1], 3.0f);
  b.ground = t;

  b.terrain(t.x0, t.z0, t.x1, t.z1);
  b.perimeter(t.x0, t.z0, t.x1, t.z1);
  b.water_ribbon(stream, 5.2f, -0.4f);
  b.path(trail, 3.0f);

  b.door({0, 0, -47}, 0, "ulvena");
  b.door(twilight_gate, kPi, "twilight_kingdom");
  b.spawn({0, 0.5f, -43});
  b.showpiece(oak);
  b.sign({3.5f, 0, -40}, 0, "The Leaf Kingdom");
  b.sign({twilight_gate.x + 3.6f, 0, twilight_gate.z - 3.2f}, kPi, "The Twilight Kingdom");

  // The old oak: a trunk three times a tree's, its crown well above the forest's.
  b.tree(oak.x, oak.z, 3.2f);
  for (int i = 0; i < 5; ++i) {
    const float a = 2 * kPi * i / 5 + 0.4f;
    b.grass_patch(oak.x + 3.2f * std::cos(a), oak.z + 3.2f * std::sin(a), 1.0f, 6, -1);
  }

  // Stepping stones beside the ford.
  for (int i = 0; i < 5; ++i) b.rock(-1.2f + i * 0.9f + 2.0f, -5.2f + (i % 2) * 0.8f - 2.0f, 0.35f);

  // A woodsman's camp: a tent, a fire, logs to sit on, a stack of crates.
  const int fire = b.material("fire", {1.0, 0.55, 0.15, 1});
  const int canvas = b.material("canvas", {0.72, 0.66, 0.5, 1}, b.t_cloth);
  b.tent(camp.x - 4.5f, camp.z + 2.5f, 0.4f, canvas);
  b.campfire(camp.x, camp.z, fire);
  for (float a : {0.5f, 2.3f}) {
    const float x = camp.x + 2.4f * std::cos(a), z = camp.z + 2.4f * std::sin(a);
    box(b.solid(b.m_trunk), Frame{{x, b.at(x, z), z}, a}, 0.8f, 0.22f, -0.05f, 0.42f, 0.5f);
  }
  b.crate(camp.x + 4.0f, camp.z - 3.0f, 1.0f, 0.2f);
  b.crate(camp.x + 4.9f, camp.z - 2.6f, 0.8f, 0.5f);

  // Ivo tends his lanternbloom beside the trail, the first soul a newcomer from the hub walks past: a bed of
  // closed buds (the flower opens only in the dark) and the gardener facing the gate.
  const V3 ivo{2.2f, 0, -36};
  const int bud = b.material("lanternbloom bud", {0.85, 0.9, 0.55, 1});
  for (int k = 0; k < 7; ++k) {
    const float a = 2 * kPi * k / 7, r = k % 2 ? 0.55f : 0.8f;
    const float x = ivo.x + 1.5f + r * std::cos(a), z = ivo.z + 0.6f + r * std::sin(a), y = b.at(x, z);
    cylinder(b.decor(b.m_leaves), {x, y - 0.05f, z}, 0.03f, 0.02f, 0.4f, 4, 0.5f, false);
    blob(b.decor(bud), {x, y + 0.42f, z}, {0.07f, 0.11f, 0.07f}, 6, 3);
  }
  b.npc("ivo", ivo, std::atan2(-2.2f, -6.0f), {0.25, 0.40, 0.20, 1}, {0.35, 0.22, 0.12, 1});

  // The lookout: a wooden deck on stilts of stone, reached by a ramp from the trail's side.
  b.platform_with_ramp(lookout, 3.0f, 3.0f, 2.2f, -kPi / 2, b.m_wood);
  b.fence({lookout.x + 3, 2.2f, lookout.z - 3}, {lookout.x + 3, 2.2f, lookout.z + 3});
  b.fence({lookout.x - 3, 2.2f, lookout.z + 3}, {lookout.x + 3, 2.2f, lookout.z + 3});
  b.sign({lookout.x, 2.2f, lookout.z - 1.5f}, 0, "Lookout: the stream runs to the sea");

  // Orcs roam the two meadows.
  b.enemy({meadow_w.x - 2, 0, meadow_w.z});
  b.enemy({meadow_e.x - 2, 0, meadow_e.z + 1.5f});
  b.enemy({-4, 0, 22});

  // The forest: trees thick on the hills, bushes and ferns along the trail, flowers in the meadows.
  for (const V3& p : b.scatter(t, 85, 1.5f, 3.0f)) {
    if (b.rng.uniform() < 0.15f)
      b.rock(p.x, p.z, b.rng.range(0.5f, 1.2f));
    else
      b.tree(p.x, p.z, b.rng.range(0.9f, 1.5f));
  }
  for (size_t i = 0; i + 1 < trail.size(); ++i) {
    const V3 mid = (trail[i] + trail[i + 1]) * 0.5f;
    const V3 d = normalized(trail[i + 1] - trail[i]);
    const V3 side{-d.z, 0, d.x};
    b.bush(mid.x + side.x * 4.6f, mid.z + side.z * 4.6f, 0.8f);
    b.grass_patch(mid.x - side.x * 4.4f, mid.z - side.z * 4.4f, 1.2f, 7);
  }
  const int flowers = b.material("flowers", {1.0, 0.55, 0.75, 1}, b.t_leaves, "MASK", true);
  for (const V3& m : {meadow_w, meadow_e, camp}) {
    for (int k = 0; k < 3; ++k) {
      const float a = b.rng.range(0, 2 * kPi);
      b.grass_patch(m.x + 5.5f * std::cos(a), m.z + 5.5f * std::sin(a), 1.4f, 8, flowers);
    }
  }
  return b.finish();
}

std::vector<uint8_t> build_twilight_kingdom() {
  // Dusk under the same sun as everywhere: what makes it evening is the kingdom itself, deep blue and violet stone,
  // moss and bark, so that its warm lanterns and pale star are the brightest things in it.
  const Palette palette{.ground = {0.025, 0.035, 0.08, 1},
                        .path = {0.07, 0.06, 0.14, 1},
                        .stone = {0.07, 0.07, 0.15, 1},
                        .cliff = {0.03, 0.03, 0.08, 1},
                        .wood = {0.06, 0.045, 0.07, 1},
                        .leaves = {0.03, 0.06, 0.15, 1},
                        .trunk = {0.03, 0.025, 0.05, 1},
                        .water = {0.06, 0.08, 0.32, 0.75},
                        .accent = {0.6, 0.9, 1.0, 1},
                        .portal = {0.8, 0.6, 1.0, 0.55}};
  LevelBuilder b("twilight_kingdom", 3003, palette);
  b.use_surfaces(Surface::DuskMoss, Surface::DuskStone);
  // The surfaces are drawn around the palette's tones; under the sun they still need the dusk laid over them.
  b.set_color(b.m_ground, {0.16, 0.2, 0.45, 1});
  b.set_color(b.m_path, {0.24, 0.22, 0.5, 1});
  b.set_texture(b.m_cliff, b.t_ground);  // rock walls, not masonry

  Terrain t(-36, -36, 36, 36);
  t.edge_rise = 4.0f;
  t.bumps = 0.6f;
  t.flat({0, 0, -21}, {0, 0, 0}, 4.0f);
  t.flat({0, 0, -21}, 6.0f);
  t.flat({0, 0, 0}, 13.0f);               // the stone circle
  t.flat({0, 0, 0}, {-18, 0, 14}, 3.5f);  // to the mushroom grove
  t.flat({-18, 0, 14}, 7.0f);
  t.flat({0, 0, 0}, {17, 0, 12}, 3.5f);  // to the shrine
  t.flat({17, 0, 12}, 8.0f);
  t.flat({14, 0, -16}, 6.0f);  // a hollow where orcs gather
  t.basin({-20, 0, -18}, {-20, 0, -18}, 7.0f, 1.3f);
  b.ground = t;

  b.terrain(t.x0, t.z0, t.x1, t.z1);
  b.perimeter(t.x0, t.z0, t.x1, t.z1);
  b.path({{0, 0, -20}, {0, 0, -10}}, 3.0f);
  b.path({{-5, 0, 4}, {-18, 0, 14}}, 2.6f);
  b.path({{5, 0, 3.5f}, {17, 0, 12}}, 2.6f);
  b.water_surface({-20, 0, -18}, 6.0f, -0.45f);

  b.door({0, 0, -21}, 0, "leaf_kingdom");
  b.spawn({0, 0.5f, -14});
  b.showpiece({0, 0.3f, -4});  // the stone circle with the evening star over its altar
  b.sign({3.5f, 0, -17}, 0, "The Twilight Kingdom");
  b.sign({-3.2f, 0, -11.5f}, 0, "The Stone Circle keeps the night");

  // The stone circle: tall standing stones with lintels (high enough to walk under) and an altar at its heart.
  const int glow = b.material("moonglow", {0.55, 0.85, 1.0, 1});
  const int lantern = b.material("lantern", {1.0, 0.80, 0.42, 1});
  const int starlight = b.material("starlight", {1.0, 0.97, 0.82, 1});
  for (int i = 0; i < 10; ++i) {
    const float a = 2 * kPi * i / 10 + 0.1f;
    const float x = 10.0f * std::sin(a), z = 10.0f * std::cos(a);
    box(b.solid(b.m_stone), Frame{{x, 0, z}, a}, 0.7f, 0.45f, -0.3f, 3.8f);
    if (i % 2 == 0) {
      const float a2 = a + 2 * kPi / 10;
      const float mx = 10.0f * std::sin((a + a2) / 2), mz = 10.0f * std::cos((a + a2) / 2);
      box(b.solid(b.m_stone), Frame{{mx, 0, mz}, (a + a2) / 2}, 2.4f, 0.45f, 3.8f, 4.4f, 0.25f, true);
    }
  }
  cylinder(b.solid(b.m_stone), {0, -0.2f, 0}, 1.6f, 1.4f, 1.1f, 12);
  // The evening star, floating high over the altar, above the lintels: two five-pointed stars crossed at right
  // angles, each bevelled to a ridge, so that it shows its points from every side.
  {
    const V3 c{0, 5.0f, 0};
    Geometry& g = b.decor(starlight);
    for (int k = 0; k < 2; ++k) {
      const float turn = k * kPi / 2;
      auto at = [&](float across, float up, float depth) {
        return V3{c.x + std::cos(turn) * across + std::sin(turn) * depth, c.y + up,
                  c.z - std::sin(turn) * across + std::cos(turn) * depth};
      };
      const V3 front = at(0, 0, 0.28f), back = at(0, 0, -0.28f);
      for (int i = 0; i < 10; ++i) {
        const float r0 = i % 2 ? 0.45f : 1.15f, r1 = i % 2 ? 1.15f : 0.45f;
        const float a0 = kPi * i / 5, a1 = kPi * (i + 1) / 5;
        const V3 p0 = at(r0 * std::sin(a0), r0 * std::cos(a0), 0), p1 = at(r1 * std::sin(a1), r1 * std::cos(a1), 0);
        g.triangle(front, p1, p0, 0.5f);
        g.triangle(back, p0, p1, 0.5f);
      }
    }
  }
  // A ring of stone lanterns round the altar, low enough to glow in sight from the way in, warm against the blue.
  for (int i = 0; i < 8; ++i) {
    const float a = 2 * kPi * i / 8;
    b.lamp(6.0f * std::sin(a), 6.0f * std::cos(a), lantern, 1.5f);
  }

  // The mushroom grove.
  const int cap_violet = b.material("mushroom violet", {0.65, 0.35, 0.85, 1}, b.t_ground);
  const int cap_teal = b.material("mushroom teal", {0.25, 0.8, 0.75, 1}, b.t_ground);
  for (int i = 0; i < 9; ++i) {
    const float a = 2 * kPi * i / 9, r = i % 2 ? 4.5f : 6.0f;
    b.mushroom(-18 + r * std::cos(a), 14 + r * std::sin(a), b.rng.range(1.3f, 2.1f), i % 2 ? cap_violet : cap_teal);
  }

  // The shrine on a terrace: pillars and a roof slab well above head height.
  const V3 shrine{17, 0, 12};
  b.platform_with_ramp(shrine, 4.0f, 4.0f, 1.6f, -kPi / 2, b.m_stone);
  for (float dx : {-3.0f, 3.0f})
    for (float dz : {-3.0f, 3.0f})
      cylinder(b.solid(b.m_stone), {shrine.x + dx, 1.5f, shrine.z + dz}, 0.35f, 0.3f, 3.2f, 8);
  box(b.solid(b.m_cliff), Frame{{shrine.x, 0, shrine.z}, 0}, 3.8f, 3.8f, 4.7f, 5.1f, 0.25f, true);
  b.crystal(shrine.x, shrine.z, 0.5f, glow);
  b.sign({shrine.x - 1.5f, 1.6f, shrine.z - 2.5f}, 0, "Shrine of the Evening Star");

  b.enemy({12, 0, -16});
  b.enemy({13, 0, -19});
  b.enemy({-3, 0, -7.5f});

  // Dark woods, crystals and ferns on the slopes.
  int n = 0;
  for (const V3& p : b.scatter(t, 70, 1.5f, 3.0f)) {
    switch (n++ % 5) {
      case 0: b.crystal(p.x, p.z, b.rng.range(0.6f, 1.1f), glow); break;
      case 1: b.mushroom(p.x, p.z, b.rng.range(0.8f, 1.4f), cap_violet); break;
      case 2: b.rock(p.x, p.z, b.rng.range(0.6f, 1.2f)); break;
      default: b.pine(p.x, p.z, b.rng.range(1.0f, 1.6f)); break;
    }
  }
  for (int i = 0; i < 16; ++i) {
    const float a = b.rng.range(0, 2 * kPi), r = b.rng.range(11.5f, 13.0f);
    b.grass_patch(r * std::cos(a), r * std::sin(a), 1.0f, 6);
  }
  return b.finish();
}

}  // namespace levelgen
