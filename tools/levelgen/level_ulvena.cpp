// "ulvena", the hub: a village plaza with a fountain, houses, a market and a row of four gates to the kingdoms
// along its north side.
#include <cmath>
#include <numbers>

#include "tools/levelgen/kit.h"
#include "tools/levelgen/levels.h"

namespace levelgen {

constexpr float kPi = std::numbers::pi_v<float>;

std::vector<uint8_t> build_ulvena() {
  const Palette palette{.ground = {0.30, 0.50, 0.20, 1},
                        .path = {0.74, 0.74, 0.80, 1},  // cool grey flagstones under the blue haze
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
  // The gate hall on the north side: four gates side by side, all facing the plaza (south). A player walks into
  // each heading north, as into the gate back in every kingdom, and coming back through one looks south over the
  // fountain, which stands on the middle of the row, close enough to fill that first view.
  struct Gate {
    V3 at;
    const char* target;
    const char* name;
  };
  const Gate gates[4] = {{{0, 0, 34}, "leaf_kingdom", "The Leaf Kingdom"},
                         {{5.6f, 0, 34}, "sweet_kingdom", "The Sweet Kingdom"},
                         {{-5.6f, 0, 34}, "shiver_kingdom", "The Shiver Kingdom"},
                         {{-11.2f, 0, 34}, "sand_kingdom", "The Sand Kingdom"}};
  const V3 fountain{-2.8f, 0, 15};
  t.flat({-14, 0, 33}, {9, 0, 33}, 6.0f);
  t.flat(fountain, {-2.8f, 0, 30}, 8.0f);
  b.ground = t;
  // Whether (x, z) lies in the square between the plaza and the gate hall.
  auto near_road = [&](float x, float z, float margin) {
    return x > -14.0f - margin && x < 8.4f + margin && z > fountain.z && z < 36.0f + margin;
  };

  // The village is flat and the hills around it low: 3-unit cells follow them as closely as the default 2-unit
  // ones with half the triangles, and the hub is the scene behind the title screen, drawn every frame there.
  b.terrain(t.x0, t.z0, t.x1, t.z1, 3.0f);
  b.perimeter(t.x0, t.z0, t.x1, t.z1);

  for (const Gate& g : gates) b.door(g.at, kPi, g.target);
  b.spawn({fountain.x, 0.5f, 1});
  b.showpiece({fountain.x, 0.4f, fountain.z});  // the fountain's basin

  // The plaza: a paved disc round the fountain, with a short way up to each gate.
  b.water_surface(fountain, 3.3f, 0.15f);
  Geometry& paving = b.decor(b.m_path);
  for (int i = 0; i < 32; ++i) {
    const float a0 = 2 * kPi * i / 32, a1 = 2 * kPi * (i + 1) / 32;
    paving.triangle({fountain.x, 0.03f, fountain.z},
                    {fountain.x + 13 * std::cos(a1), 0.03f, fountain.z + 13 * std::sin(a1)},
                    {fountain.x + 13 * std::cos(a0), 0.03f, fountain.z + 13 * std::sin(a0)});
  }
  for (const Gate& g : gates) b.path({{g.at.x, 0, 27.0f}, {g.at.x, 0, g.at.z - 1.5f}}, 3.0f);

  // The fountain: a rim of stone blocks low enough to step over, shallow water over the paving to wade through
  // (only drawn: nobody walks on it), a pillar and a raised bowl well above head height.
  // The rim's sides slope at about 35 degrees, so that a foot finds them a step up rather than a wall.
  {
    Geometry& rim = b.solid(b.m_stone);
    const float inner = 3.05f, outer = 4.0f, h = 0.3f, run = 0.42f;
    const int sides = 32;
    auto at_ring = [&](float r, float y, float a) { return V3{fountain.x + r * std::cos(a), y, fountain.z + r * std::sin(a)}; };
    // A quad facing along `want` whatever order its corners came in.
    auto face = [&](V3 p0, V3 p1, V3 p2, V3 p3, V3 want) {
      if (dot(cross(p1 - p0, p2 - p0), want) < 0) std::swap(p1, p3);
      rim.quad(p0, p1, p2, p3, 0.5f);
    };
    for (int i = 0; i < sides; ++i) {
      const float a0 = 2 * kPi * i / sides, a1 = 2 * kPi * (i + 1) / sides, am = 0.5f * (a0 + a1);
      const V3 out{std::cos(am), 0, std::sin(am)};
      const float r_top_out = outer - run, r_top_in = inner + run;
      face(at_ring(outer, -0.05f, a0), at_ring(outer, -0.05f, a1), at_ring(r_top_out, h, a1), at_ring(r_top_out, h, a0),
           out + V3{0, 1, 0});
      face(at_ring(r_top_out, h, a0), at_ring(r_top_out, h, a1), at_ring(r_top_in, h, a1), at_ring(r_top_in, h, a0),
           V3{0, 1, 0});
      face(at_ring(r_top_in, h, a0), at_ring(r_top_in, h, a1), at_ring(inner, -0.05f, a1), at_ring(inner, -0.05f, a0),
           out * -1.0f + V3{0, 1, 0});
    }
  }
  cylinder(b.solid(b.m_stone), {fountain.x, 0.3f, fountain.z}, 0.45f, 0.4f, 2.55f, 10);
  cylinder(b.solid(b.m_stone), {fountain.x, 2.85f, fountain.z}, 0.6f, 1.4f, 0.35f, 16);
  b.water_surface(fountain, 1.25f, 3.22f, 16);

  // Lamps at the ends of the gate hall and on the plaza's south side.
  const int glow = b.material("lamp glow", {1.0, 0.8, 0.45, 1});
  for (float x : {-15.5f, 9.9f}) b.lamp(x, 31.0f, glow);
  for (float dx : {-4.5f, 4.5f}) b.lamp(fountain.x + dx, 4.0f, glow);

  // Houses in the four quarters between the roads, facing the plaza.
  const int plaster = b.material("plaster", {0.92, 0.86, 0.74, 1}, b.t_stone);
  const int roof = b.material("roof tiles", {0.72, 0.32, 0.22, 1}, b.t_stone);
  const int roof_blue = b.material("roof slate", {0.30, 0.38, 0.55, 1}, b.t_stone);
  const float house_angles[] = {0.45f, 1.1f, 2.05f, 2.7f, 3.6f, 4.25f, 5.15f, 5.8f};
  for (int i = 0; i < 8; ++i) {
    if (i == 5) continue;  // the lookout stands there
    const float a = house_angles[i], r = i % 2 ? 24.0f : 20.0f;
    const float x = r * std::cos(a), z = r * std::sin(a);
    if (near_road(x, z, 4.0f) || std::hypot(x - fountain.x, z - fountain.z) < 18.0f) continue;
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
    const float x = fountain.x + 9.0f * std::cos(a), z = fountain.z + 9.0f * std::sin(a);
    box(b.solid(b.m_wood), Frame{{x, 0, z}, -a + kPi / 2}, 1.1f, 0.3f, 0.0f, 0.45f);
    b.grass_patch(fountain.x + 11.5f * std::cos(a + 0.35f), fountain.z + 11.5f * std::sin(a + 0.35f), 1.2f, 9);
  }

  // A lookout terrace in the south-west quarter of the village, reached by a ramp from the west.
  const V3 lookout{19.0f * std::cos(house_angles[5]), 0, 19.0f * std::sin(house_angles[5])};
  b.platform_with_ramp(lookout, 3.0f, 3.0f, 1.8f, -kPi / 2, b.m_stone);
  b.fence({lookout.x - 3, 1.8f, lookout.z + 3}, {lookout.x + 3, 1.8f, lookout.z + 3});
  b.fence({lookout.x + 3, 1.8f, lookout.z - 3}, {lookout.x + 3, 1.8f, lookout.z + 3});
  b.sign({lookout.x, 1.8f, lookout.z - 1.0f}, kPi, "Lookout over Ulvena");

  // Orchard and woods on the hills towards the walls.
  for (int i = 0; i < 40; ++i) {
    const float a = b.rng.range(0, 2 * kPi), r = b.rng.range(31.0f, 41.0f);
    const float x = r * std::cos(a), z = r * std::sin(a);
    if (near_road(x, z, 6.0f) || std::fabs(x) > 43.0f || std::fabs(z) > 43.0f) continue;
    if (i % 3 == 0)
      b.rock(x, z, b.rng.range(0.6f, 1.3f));
    else
      b.tree(x, z, b.rng.range(0.9f, 1.3f));
  }
  for (int i = 0; i < 14; ++i) {
    const float a = b.rng.range(0, 2 * kPi), r = b.rng.range(26.0f, 30.0f);
    b.grass_patch(r * std::cos(a), r * std::sin(a), 1.5f, 8);
  }

  // Each gate's name over its own way through, and a welcome by the spawn, clear of the benches.
  for (const Gate& g : gates) b.gate_sign(g.at, kPi, g.name);
  b.sign({fountain.x + 7.38f, 0, 3.5f}, -kPi / 2, "Welcome to Ulvena");
  return b.finish();
}

}  // namespace levelgen
