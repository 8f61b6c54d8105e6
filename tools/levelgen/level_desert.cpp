// "sand_kingdom", dunes and ruins around an oasis with gates to the heat and aqua kingdoms; "heat_kingdom",
// basalt fields between walled lava pools under a volcano; "aqua_kingdom", a beach with piers into a lagoon.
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
  const V3 crossroads{0, 0, 8}, oasis{-14, 0, -12}, ruins{14, 0, -14}, market{12, 0, 16}, pyramid{0, 0, -30};
  t.flat({0, 0, 39}, crossroads, 4.0f);
  t.flat({39, 0, 0}, crossroads, 4.0f);
  t.flat({-39, 0, 0}, crossroads, 4.0f);
  for (const V3& g : {V3{0, 0, 39}, V3{39, 0, 0}, V3{-39, 0, 0}}) t.flat(g, 6.0f);
  t.flat(crossroads, 9.0f);
  t.flat(oasis, 10.0f);
  t.flat(ruins, 9.0f);
  t.flat(market, 7.0f);
  t.flat(crossroads, ruins, 3.5f);
  t.flat(crossroads, pyramid, 3.5f);
  t.flat(pyramid, 10.0f);
  t.basin(oasis, oasis, 7.0f, 1.2f);
  b.ground = t;

  b.terrain(t.x0, t.z0, t.x1, t.z1);
  b.perimeter(t.x0, t.z0, t.x1, t.z1, 11.0f);
  b.path({{0, 0, 38}, crossroads}, 3.2f);
  b.path({{38, 0, 0}, {6, 0, 6}}, 3.2f);
  b.path({{-38, 0, 0}, {-6, 0, 6}}, 3.2f);
  b.path({crossroads, {0, 0, -20}}, 3.0f);
  b.water_surface(oasis, 6.2f, -0.45f);

  b.door({0, 0, 39}, kPi, "ulvena");
  b.door({39, 0, 0}, -kPi / 2, "heat_kingdom");
  b.door({-39, 0, 0}, kPi / 2, "aqua_kingdom");
  b.spawn({0, 0.5f, 32});
  b.sign({3.5f, 0, 30}, kPi, "The Sand Kingdom");
  b.sign({4, 0, 4}, -kPi / 2, "East: the Heat Kingdom");
  b.sign({-4, 0, 4}, kPi / 2, "West: the Aqua Kingdom");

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

  // The stepped pyramid: three terraces, each reached by a ramp.
  b.platform_with_ramp({pyramid.x, 0, pyramid.z - 2}, 6.0f, 5.0f, 1.5f, 0, b.m_stone);
  b.platform_with_ramp({pyramid.x + 2, 1.5f, pyramid.z - 3}, 3.5f, 3.0f, 1.5f, -kPi / 2, b.m_stone);
  box(b.solid(b.m_cliff), Frame{{pyramid.x + 3.5f, 3.0f, pyramid.z - 3}, 0}, 1.5f, 1.5f, 0.0f, 1.2f);
  b.sign({pyramid.x - 3, 1.5f, pyramid.z - 4}, 0, "Here rests the first queen of the sands");

  b.enemy({-6, 0, 10});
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
                        .leaves = {0.55, 0.30, 0.15, 1},
                        .trunk = {0.20, 0.16, 0.14, 1},
                        .water = {1.0, 0.45, 0.1, 0.9},
                        .accent = {1.0, 0.6, 0.2, 1},
                        .portal = {1.0, 0.5, 0.3, 0.55}};
  LevelBuilder b("heat_kingdom", 7007, palette);
  b.use_surfaces(Surface::Basalt, Surface::Ash);
  b.set_texture(b.m_cliff, b.t_ground);  // rock walls, not masonry

  Terrain t(-36, -36, 36, 36);
  t.edge_rise = 4.0f;
  t.bumps = 0.7f;
  const V3 forge{14, 0, 12}, field{10, 0, -12}, pool_a{-8, 0, 12}, pool_b{-6, 0, -14}, volcano{22, 0, -26};
  t.flat({-31, 0, 0}, {20, 0, 0}, 4.0f);
  t.flat({-31, 0, 0}, 6.0f);
  t.flat(forge, 9.0f);
  t.flat(field, 8.0f);
  t.flat({0, 0, 0}, 8.0f);
  b.ground = t;

  b.terrain(t.x0, t.z0, t.x1, t.z1);
  b.perimeter(t.x0, t.z0, t.x1, t.z1, 12.0f);
  b.path({{-30, 0, 0}, {20, 0, 0}}, 3.2f);

  b.door({-31, 0, 0}, kPi / 2, "sand_kingdom");
  b.spawn({-24, 0.5f, 0});
  b.sign({-26, 0, 3.5f}, kPi / 2, "The Heat Kingdom");
  b.sign({-4, 0, 4.5f}, kPi, "Mind the lava");

  // Lava pools behind low walls: the crust glows through its cracks.
  const int lava = b.material("lava", {1, 1, 1, 1}, b.surface("lava", Surface::Lava, 512, {1, 1, 1, 1}, b.rng.next()));
  for (const V3& pool : {pool_a, pool_b}) {
    Geometry& g = b.decor(lava);
    for (int i = 0; i < 24; ++i) {
      const float a0 = 2 * kPi * i / 24, a1 = 2 * kPi * (i + 1) / 24, r = 5.6f;
      g.triangle({pool.x, 0.25f, pool.z}, {pool.x + r * std::cos(a1), 0.25f, pool.z + r * std::sin(a1)},
                 {pool.x + r * std::cos(a0), 0.25f, pool.z + r * std::sin(a0)}, 0.15f);
    }
    b.ring_wall({pool.x, 0, pool.z}, 6.0f, 1.1f, 0.6f, 14, b.m_stone);
  }

  // The forge on its terrace: anvil, furnace and a chimney.
  b.platform_with_ramp(forge, 5.0f, 4.0f, 1.2f, -kPi / 2, b.m_stone);
  box(b.solid(b.m_cliff), Frame{{forge.x + 3.2f, 1.2f, forge.z + 2.0f}, 0}, 1.4f, 1.4f, 0.0f, 2.0f);
  cylinder(b.solid(b.m_cliff), {forge.x + 3.2f, 3.2f, forge.z + 2.0f}, 0.7f, 0.6f, 3.5f, 8);
  box(b.decor(lava), Frame{{forge.x + 3.2f, 1.2f, forge.z + 0.55f}, 0}, 0.6f, 0.05f, 0.3f, 1.2f);
  box(b.solid(b.m_stone), Frame{{forge.x, 1.2f, forge.z + 1.0f}, 0}, 0.6f, 0.3f, 0.0f, 0.8f);
  b.sign({forge.x - 2, 1.2f, forge.z - 2}, kPi, "Forge of the Ember Guild");
  // Vesk, its forge-master, waits at the terrace's foot for visitors from the road.
  b.npc("vesk", {forge.x - 6, 0, forge.z - 3.5f}, std::atan2(-6.0f, -6.5f), {0.45, 0.25, 0.18, 1}, {0.2, 0.2, 0.22, 1});

  // The volcano in the far corner: steep enough that its flanks are walls, lava at the crater.
  cylinder(b.solid(b.m_cliff), {volcano.x, -1.0f, volcano.z}, 10.0f, 3.0f, 14.0f, 16, 0.25f);
  cylinder(b.decor(lava), {volcano.x, 12.9f, volcano.z}, 2.9f, 2.9f, 0.2f, 16);

  // Obsidian spikes and ash plants on the fields.
  const int ash = b.material("ash grass", {0.62, 0.3, 0.12, 1}, b.t_leaves, "MASK", true);
  for (const V3& p : b.scatter(t, 50, 1.5f, 3.0f)) {
    if (std::hypot(p.x - volcano.x, p.z - volcano.z) < 12.0f) continue;
    if (std::hypot(p.x - pool_a.x, p.z - pool_a.z) < 7.5f || std::hypot(p.x - pool_b.x, p.z - pool_b.z) < 7.5f)
      continue;
    if (b.rng.uniform() < 0.5f)
      b.crystal(p.x, p.z, b.rng.range(0.7f, 1.3f), b.m_stone);
    else
      b.rock(p.x, p.z, b.rng.range(0.6f, 1.4f));
  }
  for (int i = 0; i < 10; ++i) b.grass_patch(b.rng.range(-26.0f, 18.0f), i % 2 ? 5.5f : -5.5f, 1.2f, 6, ash);

  b.enemy({8, 0, -12});
  b.enemy({10, 0, -9});
  b.enemy({2, 0, 2.5f});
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
  t.flat({33, 0, 0}, {4, 0, 0}, 4.0f);
  t.flat({33, 0, 0}, 6.0f);
  t.flat(huts, 8.0f);
  t.flat(beach, 8.0f);
  t.flat({4, 0, 0}, lighthouse, 3.5f);
  t.flat(lighthouse, 6.0f);
  t.basin(lagoon, lagoon, 24.0f, 1.6f);
  b.ground = t;

  b.terrain(t.x0, t.z0, t.x1, t.z1);
  b.perimeter(t.x0, t.z0, t.x1, t.z1, 10.0f);
  b.path({{32, 0, 0}, {8, 0, 0}}, 3.0f);
  b.path({{6, 0, 2}, lighthouse}, 2.5f);
  b.water_surface(lagoon, 22.0f, -0.35f, 48);

  b.door({33, 0, 0}, -kPi / 2, "sand_kingdom");
  b.spawn({26, 0.5f, 0});
  b.sign({28, 0, -3.5f}, -kPi / 2, "The Aqua Kingdom");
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
  // Pell, its keeper, looks down the path from the beach.
  b.npc("pell", {lighthouse.x + 2.8f, 0, lighthouse.z - 3.2f}, std::atan2(-2.8f, -6.8f), {0.20, 0.35, 0.50, 1},
        {0.95, 0.95, 0.9, 1});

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
