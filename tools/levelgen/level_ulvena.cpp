// "ulvena", the hub: a village plaza with a fountain, houses, a market and four gates to the kingdoms.
#include <cmath>
#include <numbers>

#include "tools/levelgen/kit.h"
#include "tools/levelgen/levels.h"

namespace levelgen {

constexpr float kPi = std::numbers::pi_v<float>;

std::vector<uint8_t> build_ulvena() {
  const Palette palette{.ground = {0.30, 0.50, 0.20, 1},
                        .path = {0.80, 0.72, 0.60, 1},
                        .stone = {0.78, 0.74, 0.68, 1},
                        .cliff = {0.52, 0.48, 0.44, 1},
                        .wood = {0.62, 0.42, 0.26, 1},
                        .leaves = {0.32, 0.58, 0.22, 1},
                        .trunk = {0.45, 0.32, 0.22, 1},
                        .water = {0.16, 0.40, 0.66, 0.94},
                        .accent = {1.0, 0.86, 0.5, 1},
                        .portal = {0.55, 0.82, 1.0, 0.55}};
  LevelBuilder b("ulvena", 1001, palette);
  b.use_surfaces(Surface::Grass, Surface::Flagstones);

  Terrain t(-46, -46, 46, 46);
  t.bumps = 0.4f;
  t.flat({0, 0, 0}, 30.0f);  // the village
  const V3 gates[4] = {{0, 0, 34}, {34, 0, 0}, {-34, 0, 0}, {0, 0, -34}};
  for (const V3& g : gates) t.flat({0, 0, 0}, g, 5.0f), t.flat(g, 6.0f);
  b.ground = t;

  // The village is flat and the hills around it low: 3-unit cells follow them as closely as the default 2-unit
  // ones with half the triangles, and the hub is the scene behind the title screen, drawn every frame there.
  b.terrain(t.x0, t.z0, t.x1, t.z1, 3.0f);
  b.perimeter(t.x0, t.z0, t.x1, t.z1, 11.0f);

  // Gates: north to the leaf kingdom, east to the sweet, west to the shiver, south to the sand kingdom.
  b.door({0, 0, 34}, kPi, "leaf_kingdom");
  b.door({34, 0, 0}, -kPi / 2, "sweet_kingdom");
  b.door({-34, 0, 0}, kPi / 2, "shiver_kingdom");
  b.door({0, 0, -34}, 0, "sand_kingdom");
  b.spawn({0, 0.5f, -7});

  // The plaza: a paved disc with roads out to the gates.
  b.water_surface({0, 0, 0}, 3.0f, 0.38f);
  Geometry& paving = b.decor(b.m_path);
  for (int i = 0; i < 32; ++i) {
    const float a0 = 2 * kPi * i / 32, a1 = 2 * kPi * (i + 1) / 32;
    paving.triangle({0, 0.03f, 0}, {13 * std::cos(a1), 0.03f, 13 * std::sin(a1)},
                    {13 * std::cos(a0), 0.03f, 13 * std::sin(a0)});
  }
  for (const V3& g : gates) b.path({g * (12.0f / 34.0f), g * (31.0f / 34.0f)}, 4.5f);

  // The fountain: a low rim to step over, a pillar and a raised bowl well above head height.
  cylinder(b.solid(b.m_stone), {0, -0.2f, 0}, 3.4f, 3.4f, 0.55f, 24);
  cylinder(b.solid(b.m_stone), {0, 0.3f, 0}, 0.45f, 0.4f, 2.55f, 10);
  cylinder(b.solid(b.m_stone), {0, 2.85f, 0}, 0.6f, 1.4f, 0.35f, 16);
  b.water_surface({0, 0, 0}, 1.25f, 3.22f, 16);

  // Lamps along the roads and around the plaza.
  const int glow = b.material("lamp glow", {1.0, 0.8, 0.45, 1});
  for (const V3& g : gates) {
    const V3 side{g.z / 34.0f * 3.2f, 0, -g.x / 34.0f * 3.2f};
    for (float f : {0.45f, 0.75f}) {
      const V3 p = g * f;
      b.lamp(p.x + side.x, p.z + side.z, glow);
      b.lamp(p.x - side.x, p.z - side.z, glow);
    }
  }

  // Houses in the four quarters between the roads, facing the plaza.
  const int plaster = b.material("plaster", {0.92, 0.86, 0.74, 1}, b.t_stone);
  const int roof = b.material("roof tiles", {0.72, 0.32, 0.22, 1}, b.t_stone);
  const int roof_blue = b.material("roof slate", {0.30, 0.38, 0.55, 1}, b.t_stone);
  const float house_angles[] = {0.45f, 1.1f, 2.05f, 2.7f, 3.6f, 4.25f, 5.15f, 5.8f};
  for (int i = 0; i < 8; ++i) {
    if (i == 2) continue;  // the lookout stands there
    const float a = house_angles[i], r = i % 2 ? 24.0f : 20.0f;
    const float x = r * std::cos(a), z = r * std::sin(a);
    b.house(x, z, std::atan2(-x, -z), 6.5f + (i % 3), 5.0f, plaster, i % 3 == 1 ? roof_blue : roof);
    b.crate(x + 4.2f * std::cos(a + 0.5f), z + 4.2f * std::sin(a + 0.5f), 0.9f, a);
  }

  // The market near the south-east road; Merith by the fountain.
  const int awning = b.material("awning", {0.85, 0.3, 0.3, 1}, b.t_cloth);
  const V3 stall{10, 0, -10};
  for (float dx : {-1.6f, 1.6f})
    for (float dz : {-1.0f, 1.0f})
      box(b.solid(b.m_wood), Frame{{stall.x + dx, 0, stall.z + dz}, 0}, 0.08f, 0.08f, 0, 2.9f);
  box(b.solid(awning), Frame{stall, 0}, 1.9f, 1.3f, 2.9f, 3.05f, 0.25f, true);
  box(b.solid(b.m_wood), Frame{{stall.x, 0, stall.z - 0.6f}, 0}, 1.5f, 0.35f, 0, 0.95f);
  for (int i = 0; i < 5; ++i)
    blob(b.solid(b.m_accent), {stall.x - 1.0f + 0.5f * i, 1.07f, stall.z - 0.6f}, {0.15f, 0.12f, 0.15f}, 6, 4);
  b.npc("merith", {-6.5f, 0, 5.5f}, std::atan2(6.5f, -5.5f), {0.70, 0.55, 0.40, 1}, {0.55, 0.2, 0.35, 1});

  // Benches around the plaza and flower beds between them.
  for (int i = 0; i < 6; ++i) {
    const float a = kPi / 4 + i * kPi / 3 + 0.25f;
    const float x = 9.0f * std::cos(a), z = 9.0f * std::sin(a);
    if (std::fabs(x - stall.x) < 4 && std::fabs(z - stall.z) < 4) continue;
    box(b.solid(b.m_wood), Frame{{x, 0, z}, -a + kPi / 2}, 1.1f, 0.3f, 0.0f, 0.45f);
    b.grass_patch(11.5f * std::cos(a + 0.35f), 11.5f * std::sin(a + 0.35f), 1.2f, 9);
  }

  // A lookout terrace in the north-west quarter of the village, reached by a ramp from the west.
  const V3 lookout{19.0f * std::cos(house_angles[2]), 0, 19.0f * std::sin(house_angles[2])};
  b.platform_with_ramp(lookout, 3.0f, 3.0f, 1.8f, -kPi / 2, b.m_stone);
  b.fence({lookout.x - 3, 1.8f, lookout.z + 3}, {lookout.x + 3, 1.8f, lookout.z + 3});
  b.fence({lookout.x + 3, 1.8f, lookout.z - 3}, {lookout.x + 3, 1.8f, lookout.z + 3});
  b.sign({lookout.x, 1.8f, lookout.z - 1.0f}, kPi, "Lookout over Ulvena");

  // Orchard and woods on the hills towards the walls.
  for (int i = 0; i < 40; ++i) {
    const float a = b.rng.range(0, 2 * kPi), r = b.rng.range(31.0f, 41.0f);
    const float x = r * std::cos(a), z = r * std::sin(a);
    bool near_gate = false;
    for (const V3& g : gates) near_gate |= std::hypot(x - g.x, z - g.z) < 9.0f;
    if (near_gate) continue;
    if (i % 3 == 0)
      b.rock(x, z, b.rng.range(0.6f, 1.3f));
    else
      b.tree(x, z, b.rng.range(0.9f, 1.3f));
  }
  for (int i = 0; i < 14; ++i) {
    const float a = b.rng.range(0, 2 * kPi), r = b.rng.range(26.0f, 30.0f);
    b.grass_patch(r * std::cos(a), r * std::sin(a), 1.5f, 8);
  }

  // Road signs at the plaza's edge.
  b.sign({2.8f, 0, 13.5f}, kPi, "North: the Leaf Kingdom");
  b.sign({13.5f, 0, -2.8f}, -kPi / 2, "East: the Sweet Kingdom");
  b.sign({-13.5f, 0, 2.8f}, kPi / 2, "West: the Shiver Kingdom");
  b.sign({-2.8f, 0, -13.5f}, 0, "South: the Sand Kingdom");
  b.sign({-4.0f, 0, -9.0f}, 0.3f, "Welcome to Ulvena");
  return b.finish();
}

}  // namespace levelgen
