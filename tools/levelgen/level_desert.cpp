// "sand_kingdom", dunes, ruins and an oasis around a stepped pyramid, with the hub's gate in the south and the
// gates to the heat and aqua kingdoms in the north; "heat_kingdom",
// basalt fields between walled lava pools under a volcano; "aqua_kingdom", a beach with piers into a lagoon.
#include <algorithm>
#include <cmath>
#include <numbers>

#include "tools/levelgen/kit.h"
#include "tools/levelgen/levels.h"

namespace levelgen {

constexpr float kPi = std::numbers::pi_v<float>;

std::vector<uint8_t> build_sand_kingdom() {
  const Palette palette{.ground = {0.90, 0.70, 0.42, 1},
                        .path = {0.75, 0.55, 0.35, 1},
                        .stone = {0.85, 0.68, 0.45, 1},
                        .cliff = {0.70, 0.48, 0.30, 1},
                        .wood = {0.55, 0.38, 0.22, 1},
                        .leaves = {0.35, 0.60, 0.20, 1},
                        .trunk = {0.55, 0.42, 0.28, 1},
                        .water = {0.20, 0.60, 0.70, 0.6},
                        .accent = {0.3, 0.75, 0.85, 1},
                        .portal = {1.0, 0.85, 0.5, 0.55}};
  LevelBuilder b("sand_kingdom", 6006, palette);
  b.use_surfaces(Surface::SandRipples, Surface::PackedEarth);
  b.set_texture(b.m_cliff, b.t_ground);  // rock walls, not masonry

  Terrain t(-44, -44, 44, 44);
  t.edge_rise = 4.0f;
  t.bumps = 1.1f;  // dunes
  // The hub's gate in the south faces the pyramid up the road; past it, the road forks at a crossroads in the north
  // to the gates of the heat and aqua kingdoms, which face back down to the pyramid.
  const V3 oasis{-14, 0, -12}, ruins{14, 0, -14}, market{12, 0, 16}, pyramid{0, 0, 4};
  const V3 home{0, 0, -16}, heat_gate{4.5f, 0, 24}, aqua_gate{-4.5f, 0, 24}, crossroads{0, 0, 17};
  const std::vector<V3> road = {{0, 0, home.z + 1.5f}, {0, 0, -7}, {-10, 0, 0}, {-10, 0, 12}, crossroads};
  const std::vector<V3> east_fork = {crossroads, {heat_gate.x, 0, 19}, {heat_gate.x, 0, heat_gate.z - 1.5f}};
  const std::vector<V3> west_fork = {crossroads, {aqua_gate.x, 0, 19}, {aqua_gate.x, 0, aqua_gate.z - 1.5f}};
  for (const auto* line : {&road, &east_fork, &west_fork})
    for (size_t i = 0; i + 1 < line->size(); ++i) t.flat((*line)[i], (*line)[i + 1], 3.5f);
  for (const V3& g : {home, heat_gate, aqua_gate}) t.flat(g, 6.0f);
  t.flat(crossroads, 6.0f);
  t.flat(oasis, 10.0f);
  t.flat(ruins, 9.0f);
  t.flat(market, 7.0f);
  t.flat({0, 0, -7}, ruins, 3.5f);
  t.flat(pyramid, 11.0f);
  t.basin(oasis, oasis, 7.0f, 1.2f);
  b.ground = t;

  b.terrain(t.x0, t.z0, t.x1, t.z1);
  b.perimeter(t.x0, t.z0, t.x1, t.z1);
  for (const auto* line : {&road, &east_fork, &west_fork}) b.path(*line, 3.2f);
  b.water_surface(oasis, 6.2f, -0.45f);

  b.door(home, 0, "ulvena");
  b.door(heat_gate, kPi, "heat_kingdom");
  b.door(aqua_gate, kPi, "aqua_kingdom");
  b.spawn({0, 0.5f, home.z + 7});
  b.showpiece({pyramid.x + 1, 0.3f, pyramid.z});
  b.sign({3.5f, 0, home.z + 3}, 0, "The Sand Kingdom");
  b.sign({heat_gate.x + 3.8f, 0, heat_gate.z - 2.5f}, kPi, "The Heat Kingdom");
  b.sign({aqua_gate.x - 3.8f, 0, aqua_gate.z - 2.5f}, kPi, "The Aqua Kingdom");

  // The oasis: palms around the pool.
  for (int i = 0; i < 9; ++i) {
    const float a = 2 * kPi * i / 9 + 0.2f, r = b.rng.range(8.0f, 9.5f);
    b.palm(oasis.x + r * std::cos(a), oasis.z + r * std::sin(a), b.rng.range(0.9f, 1.2f), a + kPi);
  }
  b.grass_patch(oasis.x + 7, oasis.z + 4, 1.5f, 8);
  b.grass_patch(oasis.x - 6, oasis.z - 5, 1.5f, 8);

  // Ruins: broken colonnades and wall stubs with gaps to walk through.
  for (int i = 0; i < 6; ++i) {
    const float h = i % 3 == 1 ? 1.4f : 4.2f;
    cylinder(b.solid(b.m_stone), {ruins.x - 6 + 2.4f * i, -0.2f, ruins.z + 5}, 0.5f, 0.45f, h, 10);
    cylinder(b.solid(b.m_stone), {ruins.x - 6 + 2.4f * i, -0.2f, ruins.z - 5}, 0.5f, 0.45f, i % 2 ? 3.0f : 4.2f, 10);
  }
  box(b.solid(b.m_stone), Frame{{ruins.x - 3.6f, 0, ruins.z + 5}, 0}, 3.0f, 0.6f, 4.0f, 4.6f, 0.25f, true);
  box(b.solid(b.m_cliff), Frame{{ruins.x + 7, 0, ruins.z}, kPi / 2}, 3.5f, 0.5f, -0.2f, 2.2f);
  box(b.solid(b.m_cliff), Frame{{ruins.x - 8, 0, ruins.z + 1}, kPi / 2}, 2.0f, 0.5f, -0.2f, 1.4f);
  for (const auto& [dx, dz] : {std::pair{6.0f, 2.8f}, {-5.0f, -2.6f}, {2.0f, 3.2f}, {4.5f, -3.0f}})
    b.rock(ruins.x + dx, ruins.z + dz, 0.4f);

  // Yelmi's market: tents and crates.
  const int stripes = b.material("tent cloth", {0.85, 0.35, 0.25, 1}, b.t_cloth);
  const int stripes2 = b.material("tent cloth blue", {0.25, 0.45, 0.8, 1}, b.t_cloth);
  b.tent(market.x - 3, market.z + 3, 0.2f, stripes);
  b.tent(market.x + 4, market.z + 2, -0.3f, stripes2);
  b.crate(market.x + 1, market.z - 3, 0.9f, 0.3f);
  b.crate(market.x + 2, market.z - 3.4f, 0.7f, 0.8f);
  b.npc("yelmi", {market.x, 0, market.z - 1}, -2.4f, {0.35, 0.30, 0.25, 1}, {0.9, 0.75, 0.3, 1});

  // The stepped pyramid: five tiers on a square base 14 wide, each set back 1.2 and 1.5 high, under a gilded
  // capstone, its apex 10.3 high (three quarters of the base's width). Doorways with dark passages open in its
  // south and north faces, each between two obelisks, so that both sides of it have a face to show.
  const int gold = b.material("gilding", {1.0, 0.78, 0.3, 1}, b.t_stone);
  const int dark = b.material("tomb passage", {0.12, 0.08, 0.05, 1});
  for (int k = 0; k < 5; ++k) {
    const float half = 7.0f - 1.2f * k;
    box(b.solid(b.m_stone), Frame{pyramid, 0}, half, half, k == 0 ? -0.5f : 1.5f * k, 1.5f * (k + 1), 0.25f, false);
  }
  // A square capstone (four faces from the top tier's edges to the apex).
  {
    const float h = 1.5f * 5, half = 7.0f - 1.2f * 4, apex_y = h + 2.8f;
    const V3 apex{pyramid.x, apex_y, pyramid.z};
    const V3 c[4] = {{pyramid.x - half, h, pyramid.z - half},
                     {pyramid.x + half, h, pyramid.z - half},
                     {pyramid.x + half, h, pyramid.z + half},
                     {pyramid.x - half, h, pyramid.z + half}};
    for (int i = 0; i < 4; ++i) b.solid(gold).triangle(c[(i + 1) % 4], c[i], apex, 0.5f);
  }
  // A doorway in the face at `face_z`, its front looking along (sin yaw, 0, cos yaw).
  auto portal = [&](float face_z, float yaw) {
    const Frame f{{pyramid.x, 0, face_z}, yaw};
    auto p = [&](float x, float y, float z) { return f.apply({x, y, z}); };
    b.decor(dark).quad(p(-0.9f, 0.0f, 0.02f), p(0.9f, 0.0f, 0.02f), p(0.9f, 2.6f, 0.02f), p(-0.9f, 2.6f, 0.02f));
    for (float side : {-1.0f, 1.0f})
      box(b.solid(b.m_cliff), Frame{f.apply({side * 1.15f, 0, 0.2f}), f.yaw}, 0.25f, 0.2f, -0.2f, 2.6f);
    box(b.solid(gold), Frame{f.apply({0, 0, 0.25f}), f.yaw}, 1.55f, 0.25f, 2.6f, 3.0f, 0.25f, true);
    // Obelisks on both sides of the approach, with gilded tips.
    for (float side : {-1.0f, 1.0f}) {
      const V3 o = f.apply({side * 3.2f, 0, 2.2f});
      cylinder(b.solid(b.m_cliff), {o.x, -0.2f, o.z}, 0.55f, 0.32f, 4.6f, 4, 0.25f, true);
      cylinder(b.solid(gold), {o.x, 4.4f, o.z}, 0.34f, 0.0f, 0.7f, 4, 0.5f, false);
    }
  };
  portal(pyramid.z - 7.0f, kPi);
  portal(pyramid.z + 7.0f, 0.0f);
  b.sign({pyramid.x + 4.6f, 0, pyramid.z - 9.5f}, 0, "Here rests the first queen of the sands");

  b.enemy({-17, 0, 9});
  b.enemy({8, 0, -14});
  b.enemy({-22, 0, 2});
  b.enemy({-4, 0, -20});

  // Dunes: rocks, dry bushes and lone palms.
  for (const V3& p : b.scatter(t, 45, 2.0f, 3.0f)) {
    const float roll = b.rng.uniform();
    if (roll < 0.4f)
      b.rock(p.x, p.z, b.rng.range(0.6f, 1.6f));
    else if (roll < 0.7f)
      b.bush(p.x, p.z, b.rng.range(0.5f, 0.9f));
    else
      b.palm(p.x, p.z, b.rng.range(0.8f, 1.1f), b.rng.range(0, 2 * kPi));
  }
  return b.finish();
}

std::vector<uint8_t> build_heat_kingdom() {
  const Palette palette{.ground = {0.22, 0.19, 0.18, 1},
                        .path = {0.42, 0.36, 0.32, 1},
                        .stone = {0.20, 0.14, 0.13, 1},
                        .cliff = {0.35, 0.16, 0.12, 1},
                        .wood = {0.30, 0.22, 0.18, 1},
                        .leaves = {0.85, 0.35, 0.10, 1},
                        .trunk = {0.10, 0.08, 0.07, 1},  // charred
                        .water = {1.0, 0.45, 0.1, 0.9},
                        .accent = {1.0, 0.6, 0.2, 1},
                        .portal = {1.0, 0.5, 0.3, 0.55}};
  LevelBuilder b("heat_kingdom", 7007, palette);
  b.use_surfaces(Surface::Basalt, Surface::Ash);
  b.set_texture(b.m_cliff, b.t_ground);  // rock walls, not masonry

  // The hub-side gate in the south looks up the basalt road to the volcano in the north; two lava channels run
  // down from its foot on either side into the cliffs, and the Ember Guild's forges stand between them.
  Terrain t(-36, -36, 36, 36);
  t.edge_rise = 4.0f;
  t.bumps = 0.7f;
  const V3 gate{0, 0, -17}, volcano{0, 0, 12}, forge_w{-10, 0, -9}, forge_e{10, 0, -3};
  const std::vector<V3> road = {{0, 0, gate.z + 1.5f}, {0, 0, -14}, {-2, 0, -2}, {0, 0, 9}};
  const std::vector<V3> lava_w = {{-7, 0, 14}, {-15, 0, 6}, {-20, 0, -8}, {-27, 0, -20}, {-37, 0, -28}};
  const std::vector<V3> lava_e = {{7, 0, 14}, {16, 0, 8}, {22, 0, -6}, {28, 0, -18}, {37, 0, -25}};
  for (size_t i = 0; i + 1 < road.size(); ++i) t.flat(road[i], road[i + 1], 3.5f);
  t.flat(gate, 6.0f);
  t.flat(forge_w, 7.0f);
  t.flat(forge_e, 7.0f);
  t.flat(volcano, 13.0f);
  for (const auto* lava : {&lava_w, &lava_e})
    for (size_t i = 0; i + 1 < lava->size(); ++i)
      t.basin((*lava)[i], (*lava)[i + 1], 4.0f, 1.2f), t.flat((*lava)[i], (*lava)[i + 1], 3.5f);
  b.ground = t;

  b.terrain(t.x0, t.z0, t.x1, t.z1);
  b.perimeter(t.x0, t.z0, t.x1, t.z1);
  b.path(road, 3.2f);

  b.door(gate, 0, "sand_kingdom");
  b.spawn({gate.x, 0.5f, gate.z + 7});
  b.showpiece({volcano.x, 0.3f, volcano.z - 11.0f});  // the foot of its face, where the lava runs down
  b.sign({gate.x + 3.5f, 0, gate.z + 3}, 0, "The Heat Kingdom");
  b.sign({3.0f, 0, -8}, 0, "Mind the lava");

  const int lava = b.material("lava", {1, 1, 1, 1}, b.surface("lava", Surface::Lava, 512, {1, 1, 1, 1}, b.rng.next()));
  const int ember = b.material("ember", {1.0, 0.55, 0.12, 1});
  const int glow = b.material("forge glow", {1.0, 0.75, 0.3, 1});
  const int obsidian = b.material("obsidian", {0.06, 0.05, 0.08, 1}, b.t_stone);

  // The lava channels: molten rock low in its bed, held by basalt kerbs on both banks.
  for (const auto* lava_line : {&lava_w, &lava_e}) {
    b.water_ribbon(*lava_line, 5.0f, -0.55f, lava);
    for (size_t i = 0; i + 1 < lava_line->size(); ++i) {
      // The kerbs stop 3 short of the walls, where the lava runs on into the cliffs: a kerb's top by a wall sunk
      // over the channel would be a step up onto it.
      V3 p = (*lava_line)[i], q = (*lava_line)[i + 1];
      const float reach = std::max({std::fabs(q.x) - (t.x1 - 3.0f), std::fabs(q.z) - (t.z1 - 3.0f), 0.0f});
      if (reach > 0) q = q - normalized(q - p) * (reach * ground_distance(p, q) /
                                                  std::max(std::fabs(q.x - p.x), std::fabs(q.z - p.z)));
      const V3 d = normalized(q - p);
      const float half = ground_distance(p, q) * 0.5f + 0.4f, yaw = std::atan2(d.x, d.z) + kPi / 2;
      for (float side : {-2.9f, 2.9f}) {
        const V3 c = (p + q) * 0.5f + V3{d.z, 0, -d.x} * side;
        box(b.solid(b.m_stone), Frame{{c.x, b.at(c.x, c.z), c.z}, yaw}, half, 0.3f, -0.8f, 0.8f);
      }
    }
  }

  // The volcano: a steep cone with lava in its crater and three tongues of it down the face towards the road.
  cylinder(b.solid(b.m_cliff), {volcano.x, -1.0f, volcano.z}, 11.0f, 3.5f, 16.0f, 24, 0.25f);
  cylinder(b.decor(lava), {volcano.x, 14.8f, volcano.z}, 3.4f, 3.4f, 0.25f, 24);
  for (float a : {-0.45f, 0.0f, 0.5f}) {
    // Down the cone's surface from the rim (radius 3.5, height 15) to its foot (radius 11, height -1).
    Geometry& g = b.decor(lava);
    const float w = 0.18f;
    for (int k = 0; k < 6; ++k) {
      auto on_cone = [&](float u, float da) {
        const float r = 3.5f + 7.5f * u + 0.06f, ang = kPi + a + da;
        return V3{volcano.x + r * std::sin(ang), 15.0f - 16.0f * u + 0.05f, volcano.z + r * std::cos(ang)};
      };
      const float u0 = k / 6.0f, u1 = (k + 1) / 6.0f, wobble = 0.04f * std::sin(3.0f * k + a * 7.0f);
      g.quad(on_cone(u0, -w + wobble), on_cone(u1, -w - wobble), on_cone(u1, w - wobble), on_cone(u0, w + wobble));
    }
  }
  for (int i = 0; i < 7; ++i) {
    const float a = kPi + b.rng.range(-1.4f, 1.4f), r = b.rng.range(12.5f, 15.5f);
    b.crystal(volcano.x + r * std::sin(a), volcano.z + r * std::cos(a), b.rng.range(0.8f, 1.4f), obsidian);
  }

  // The Ember Guild: two open forges facing the road, each with a furnace glowing through its mouth, a chimney
  // with embers over it, an anvil and a quench trough of lava.
  auto forge = [&](V3 at, float yaw) {
    const Frame f{at, yaw};
    auto part = [&](float x, float z) { return Frame{f.apply({x, 0, z}), yaw}; };
    box(b.solid(b.m_stone), part(0, -2.6f), 3.4f, 0.35f, -0.3f, 3.2f);  // back wall
    box(b.solid(b.m_stone), part(-3.1f, 0), 0.35f, 2.6f, -0.3f, 3.2f);  // side walls
    box(b.solid(b.m_stone), part(3.1f, 0), 0.35f, 2.6f, -0.3f, 3.2f);
    box(b.solid(b.m_cliff), part(0, 0), 3.6f, 3.0f, 3.2f, 3.55f, 0.25f, true);  // roof
    box(b.solid(b.m_cliff), part(-1.4f, -1.6f), 1.1f, 0.8f, -0.1f, 1.9f);         // furnace
    b.decor(glow).quad(f.apply({-2.0f, 0.5f, -0.78f}), f.apply({-0.8f, 0.5f, -0.78f}),
                       f.apply({-0.8f, 1.3f, -0.78f}), f.apply({-2.0f, 1.3f, -0.78f}), 0.5f);
    const V3 flue = f.apply({-1.4f, 0, -1.8f});
    cylinder(b.solid(b.m_cliff), {flue.x, 1.9f, flue.z}, 0.45f, 0.35f, 3.3f, 8);
    for (int k = 0; k < 6; ++k)
      blob(b.decor(ember), {flue.x + b.rng.range(-0.5f, 0.5f), 5.4f + 0.5f * k, flue.z + b.rng.range(-0.5f, 0.5f)},
           {0.09f, 0.09f, 0.09f}, 5, 3);
    const V3 anvil = f.apply({1.2f, 0, 1.6f});
    box(b.solid(b.m_stone), Frame{anvil, yaw}, 0.25f, 0.25f, 0.0f, 0.6f);
    box(b.solid(b.m_stone), Frame{anvil, yaw}, 0.55f, 0.25f, 0.6f, 0.85f, 0.5f, true);
    const V3 trough = f.apply({1.8f, 0, -1.5f});
    box(b.solid(b.m_stone), Frame{trough, yaw}, 0.9f, 0.45f, -0.1f, 0.7f);
    box(b.decor(lava), Frame{{trough.x, 0.02f, trough.z}, yaw}, 0.75f, 0.3f, 0.7f, 0.72f, 0.5f);
    b.crate(f.apply({2.4f, 0, 0.6f}).x, f.apply({2.4f, 0, 0.6f}).z, 0.8f, yaw + 0.3f);
    b.lamp(f.apply({-3.9f, 0, 3.2f}).x, f.apply({-3.9f, 0, 3.2f}).z, glow);
  };
  forge(forge_w, kPi / 2);   // open towards the road in the east
  forge(forge_e, -kPi / 2);  // open towards the road in the west
  b.sign({forge_w.x + 4.0f, 0, forge_w.z - 4.0f}, kPi / 2, "Forge of the Ember Guild");
  b.campfire(-4.0f, -22.0f, glow);

  // Embers drifting over the lava and the road.
  for (const auto* lava_line : {&lava_w, &lava_e})
    for (int i = 0; i < 30; ++i) {
      const size_t k = static_cast<size_t>(b.rng.range(0.0f, float(lava_line->size() - 1) - 0.01f));
      const V3 p = (*lava_line)[k] + ((*lava_line)[k + 1] - (*lava_line)[k]) * b.rng.uniform();
      const float s = b.rng.range(0.06f, 0.14f);
      blob(b.decor(ember), {p.x + b.rng.range(-2, 2), b.rng.range(0.3f, 4.5f), p.z + b.rng.range(-2, 2)}, {s, s, s}, 5,
           3);
    }

  // Fissures glowing through the ground by the road.
  for (int i = 0; i < 12; ++i) {
    V3 p{b.rng.range(-6.0f, 6.0f), 0, b.rng.range(-26.0f, 6.0f)};
    if (std::fabs(p.x) < 2.4f) p.x += p.x < 0 ? -2.6f : 2.6f;
    float a = b.rng.range(0, kPi);
    Geometry& g = b.decor(lava);
    for (int k = 0; k < 4; ++k) {
      const V3 d{std::sin(a) * 0.9f, 0, std::cos(a) * 0.9f}, side{std::cos(a) * 0.07f, 0, -std::sin(a) * 0.07f};
      const V3 q = p + d;
      g.quad({p.x - side.x, b.at(p.x, p.z) + 0.03f, p.z - side.z}, {q.x - side.x, b.at(q.x, q.z) + 0.03f, q.z - side.z},
             {q.x + side.x, b.at(q.x, q.z) + 0.03f, q.z + side.z}, {p.x + side.x, b.at(p.x, p.z) + 0.03f, p.z + side.z});
      p = q;
      a += b.rng.range(-0.8f, 0.8f);
    }
  }

  // Basalt columns in clusters, charred trees, rocks and scorched grass on the fields.
  const int scorched = b.material("scorched grass", {0.8, 0.35, 0.1, 1}, b.t_leaves, "MASK", true);
  int n = 0;
  for (const V3& p : b.scatter(t, 70, 1.5f, 3.0f, 2.0f)) {
    if (std::hypot(p.x - volcano.x, p.z - volcano.z) < 13.0f) continue;
    switch (n++ % 4) {
      case 0:
      case 1:
        // A centre column ringed by five touching ones: no pocket between them to stand in.
        for (int k = 0; k < 6; ++k) {
          const float a = 2 * kPi * k / 5 + b.rng.range(-0.1f, 0.1f), r = k == 0 ? 0.0f : 0.8f;
          const float x = p.x + r * std::cos(a), z = p.z + r * std::sin(a);
          cylinder(b.solid(b.m_stone), {x, b.at(x, z) - 0.3f, z}, 0.42f, 0.42f, b.rng.range(1.2f, 3.6f), 6);
        }
        break;
      case 2: {
        const float s = b.rng.range(0.9f, 1.3f);
        cylinder(b.solid(b.m_trunk), {p.x, p.y - 0.2f, p.z}, 0.22f * s, 0.04f, 4.2f * s, 6);
        for (int k = 0; k < 2; ++k) {
          const float a = b.rng.range(0, 2 * kPi);
          cylinder(b.decor(b.m_trunk), {p.x + 0.35f * std::cos(a), p.y + 1.6f * s + k, p.z + 0.35f * std::sin(a)},
                   0.1f * s, 0.02f, 1.4f * s, 5);
        }
        break;
      }
      default: b.rock(p.x, p.z, b.rng.range(0.6f, 1.4f)); break;
    }
  }
  for (int i = 0; i < 14; ++i) {
    const float x = b.rng.range(-12.0f, 12.0f), z = b.rng.range(-28.0f, 6.0f);
    if (std::fabs(x) < 3.5f) continue;
    b.grass_patch(x, z, 1.2f, 6, scorched);
  }

  b.enemy({-6, 0, -2});
  b.enemy({-10, 0, -15});
  b.enemy({-10, 0, 2});
  return b.finish();
}

std::vector<uint8_t> build_aqua_kingdom() {
  const Palette palette{.ground = {0.92, 0.84, 0.62, 1},
                        .path = {0.70, 0.62, 0.50, 1},
                        .stone = {0.60, 0.65, 0.68, 1},
                        .cliff = {0.50, 0.55, 0.55, 1},
                        .wood = {0.60, 0.45, 0.30, 1},
                        .leaves = {0.20, 0.55, 0.35, 1},
                        .trunk = {0.50, 0.40, 0.28, 1},
                        .water = {0.15, 0.55, 0.80, 0.55},
                        .accent = {1.0, 0.95, 0.7, 1},
                        .portal = {0.5, 0.9, 1.0, 0.55}};
  LevelBuilder b("aqua_kingdom", 8008, palette);
  b.use_surfaces(Surface::WetSand, Surface::Planks);
  b.set_texture(b.m_cliff, b.t_ground);  // rock walls, not masonry

  Terrain t(-40, -40, 40, 40);
  t.edge_rise = 3.0f;
  t.bumps = 0.4f;
  const V3 lagoon{-16, 0, 0}, huts{20, 0, 14}, beach{16, 0, -12}, lighthouse{6, 0, 30};
  // The sand kingdom's gate stands on the south shore, facing the lagoon and its piers; the shore path runs up
  // to the beach walk and the lighthouse.
  const V3 gate{-10, 0, -28};
  const std::vector<V3> shore_path = {{gate.x, 0, gate.z + 1.5f}, {-6, 0, -20}, {4, 0, -8}, {6, 0, 0}};
  for (size_t i = 0; i + 1 < shore_path.size(); ++i) t.flat(shore_path[i], shore_path[i + 1], 3.5f);
  t.flat(gate, 6.0f);
  t.flat({28, 0, 0}, {4, 0, 0}, 4.0f);
  t.flat(huts, 8.0f);
  t.flat(beach, 8.0f);
  t.flat({4, 0, 0}, lighthouse, 3.5f);
  t.flat(lighthouse, 6.0f);
  t.basin(lagoon, lagoon, 24.0f, 1.6f);
  // The lagoon opens west onto the sea: no hills there, the floor running down to a low sea wall.
  t.open_west = true;
  t.basin({t.x0, 0, t.z0 - 6}, {t.x0, 0, t.z1 + 6}, 12.0f, 1.6f);
  b.ground = t;

  b.terrain(t.x0, t.z0, t.x1, t.z1);
  b.perimeter_by_sea(t.x0, t.z0, t.x1, t.z1, 0.75f, -0.35f);
  b.path({{28, 0, 0}, {8, 0, 0}}, 3.0f);
  b.path(shore_path, 3.0f);
  b.path({{6, 0, 2}, lighthouse}, 2.5f);
  b.water_over_hollows(t.x0, t.z0, t.x1, t.z1, -0.35f);

  b.door(gate, 0, "sand_kingdom");
  b.spawn({gate.x, 0.5f, gate.z + 7});
  b.showpiece({gate.x, -0.35f, -8});  // the lagoon by the south pier, the lighthouse beyond
  b.sign({gate.x + 3.5f, 0, gate.z + 3}, 0, "The Aqua Kingdom");
  b.sign({3.5f, 0, -3.5f}, -kPi / 2, "The lagoon is shallow: wade in");

  // Two piers into the lagoon, solid to the sea floor so nothing hides beneath.
  for (float z : {-6.0f, 7.0f}) {
    box(b.solid(b.m_wood), Frame{{-6, 0, z}, 0}, 9.0f, 1.4f, -2.0f, 0.3f, 0.5f);
    for (float x = -14; x <= 2; x += 4) {
      cylinder(b.solid(b.m_trunk), {x, -1.5f, z - 1.6f}, 0.2f, 0.2f, 3.0f, 6);
      cylinder(b.solid(b.m_trunk), {x, -1.5f, z + 1.6f}, 0.2f, 0.2f, 3.0f, 6);
    }
  }
  // A boat tied to the north pier (drawn only: it floats over the wading ground).
  box(b.decor(b.m_wood), Frame{{-10, -0.4f, 10.5f}, kPi / 2}, 2.0f, 0.8f, 0.0f, 0.5f, 0.5f, true);

  // Beach huts on stilts... on sand; and the lighthouse.
  const int reed = b.material("reed roof", {0.8, 0.7, 0.45, 1}, b.t_leaves);
  b.house(huts.x - 3, huts.z, -0.5f, 5.0f, 4.0f, b.m_wood, reed);
  b.house(huts.x + 4, huts.z + 4, -1.2f, 4.5f, 4.0f, b.m_wood, reed);
  const int stripes = b.texture("lighthouse stripes", TextureKind::Stripes, 64, false);
  const int tower = b.material("lighthouse", {1, 1, 1, 1}, stripes);
  cylinder(b.solid(tower), {lighthouse.x, -0.2f, lighthouse.z}, 1.8f, 1.3f, 11.0f, 14);
  const int lamp_glow = b.material("beacon", {1.0, 0.95, 0.7, 1});
  cylinder(b.decor(lamp_glow), {lighthouse.x, 10.8f, lighthouse.z}, 1.0f, 1.0f, 1.2f, 10);
  cylinder(b.solid(b.m_cliff), {lighthouse.x, 12.0f, lighthouse.z}, 1.5f, 0.0f, 1.2f, 10, 0.5f, false);
  b.sign({lighthouse.x - 3, 0, lighthouse.z - 3}, 0, "Lighthouse of the Western Shoals");

  // Coral and shells in the lagoon, palms and rocks on the beach.
  const int coral_a = b.material("coral red", {1.0, 0.45, 0.4, 1}, b.t_ground);
  const int coral_b = b.material("coral violet", {0.7, 0.4, 0.9, 1}, b.t_ground);
  for (int i = 0; i < 18; ++i) {
    const float a = b.rng.range(0, 2 * kPi), r = b.rng.range(4.0f, 15.0f);
    const float x = lagoon.x + r * std::cos(a), z = lagoon.z + r * std::sin(a);
    if (std::fabs(z + 6) < 3 || std::fabs(z - 7) < 3) continue;  // keep the piers clear
    cylinder(b.solid(i % 2 ? coral_a : coral_b), {x, b.at(x, z) - 0.1f, z}, 0.35f, 0.05f, b.rng.range(0.8f, 1.6f), 6,
             0.5f, false);
  }
  for (const V3& p : b.scatter(t, 60, 2.0f, 3.0f, 2.0f)) {
    if (b.rng.uniform() < 0.5f)
      b.palm(p.x, p.z, b.rng.range(0.9f, 1.2f), b.rng.range(0, 2 * kPi));
    else
      b.rock(p.x, p.z, b.rng.range(0.6f, 1.3f));
  }
  const int weed = b.material("sea grass", {0.3, 0.7, 0.45, 1}, b.t_leaves, "MASK", true);
  for (int i = 0; i < 10; ++i) {
    const float a = b.rng.range(0, 2 * kPi), r = b.rng.range(6.0f, 14.0f);
    b.grass_patch(lagoon.x + r * std::cos(a), lagoon.z + r * std::sin(a), 1.2f, 6, weed);
  }

  b.enemy({14, 0, -12});
  b.enemy({16, 0, -9});
  b.enemy({18, 0, 9});
  return b.finish();
}

}  // namespace levelgen
