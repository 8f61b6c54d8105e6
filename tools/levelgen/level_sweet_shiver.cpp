// "sweet_kingdom", a candy land with a chocolate river and DJ Tavrin's stage, and "shiver_kingdom", a snowfield
// of pines around a frozen lake.
#include <cmath>
#include <numbers>

#include "tools/levelgen/kit.h"
#include "tools/levelgen/levels.h"

namespace levelgen {

constexpr float kPi = std::numbers::pi_v<float>;

std::vector<uint8_t> build_sweet_kingdom() {
  const Palette palette{.ground = {0.95, 0.62, 0.78, 1},
                        .path = {1.0, 0.90, 0.72, 1},  // vanilla cream, not the hub's grey cobbles
                        .stone = {0.98, 0.88, 0.62, 1},
                        .cliff = {0.40, 0.22, 0.14, 1},
                        .wood = {0.85, 0.62, 0.35, 1},
                        .leaves = {1.0, 0.55, 0.85, 1},
                        .trunk = {1.0, 1.0, 1.0, 1},
                        .water = {0.38, 0.20, 0.10, 0.85},
                        .accent = {0.55, 0.9, 1.0, 1},
                        .portal = {1.0, 0.7, 0.9, 0.55}};
  LevelBuilder b("sweet_kingdom", 4004, palette);
  b.use_surfaces(Surface::Icing, Surface::CandyTiles);

  Terrain t(-38, -38, 38, 38);
  t.edge_rise = 3.0f;
  t.bumps = 0.8f;
  // From the hub's gate in the south up the cream path to the candy road, which runs east to the stage; the cake
  // stands at the path's end, straight ahead of an arriving player.
  const V3 gate{-11, 0, -9};  // between two pairs of candy canes, facing the cake
  t.flat(gate, {gate.x, 0, 0}, 3.5f);
  t.flat(gate, 6.0f);
  t.flat({-24, 0, 0}, {20, 0, 0}, 4.0f);
  const V3 stage{20, 0, 0}, cake{-11, 0, 12}, orchard{-27, 0, -22}, dance{12, 0, -14};
  t.flat(stage, 10.0f);
  t.flat(cake, 9.0f);
  t.flat({cake.x, 0, 2}, cake, 3.5f);
  t.flat(orchard, 8.0f);
  t.flat(dance, 7.0f);
  t.flat({10, 0, -2}, dance, 3.0f);
  // The chocolate river runs north to south, forded by the road.
  const std::vector<V3> river = {{4, 0, -38}, {2, 0, -16}, {6, 0, 8}, {2, 0, 38}};
  for (size_t i = 0; i + 1 < river.size(); ++i) t.basin(river[i], river[i + 1], 5.0f, 1.1f);
  b.ground = t;

  b.terrain(t.x0, t.z0, t.x1, t.z1);
  b.perimeter(t.x0, t.z0, t.x1, t.z1);
  b.water_ribbon(river, 5.4f, -0.45f);
  b.path({{-24, 0, 0}, {14, 0, 0}}, 3.5f);
  b.path({{gate.x, 0, gate.z + 1.5f}, {gate.x, 0, -1.5f}}, 3.2f);
  b.path({{cake.x, 0, 2}, {cake.x, 0, cake.z - 6.0f}}, 2.5f);

  b.door(gate, 0, "ulvena");
  b.spawn({gate.x, 0.5f, gate.z + 7});
  b.showpiece({cake.x, 0.3f, cake.z - 4.0f});  // the foot of the cake
  b.sign({gate.x + 3.5f, 0, gate.z + 3}, 0, "The Sweet Kingdom");
  b.sign({12, 0, 3.5f}, -kPi / 2, "Tonight: DJ Tavrin!");

  // Candy canes along the road: striped posts with a hooked top.
  const int stripes = b.texture("candy stripes", TextureKind::Stripes, 64, false);
  const int cane = b.material("candy cane", {1, 1, 1, 1}, stripes);
  for (float x = -26; x <= 8; x += 6) {
    for (float side : {-3.6f, 3.6f}) {
      cylinder(b.solid(cane), {x, -0.1f, side}, 0.16f, 0.16f, 3.1f, 8);
      box(b.solid(cane), Frame{{x, 0, side + (side > 0 ? -0.25f : 0.25f)}, 0}, 0.14f, 0.35f, 2.75f, 3.0f, 0.5f, true);
    }
  }

  // DJ Tavrin's stage: a raised deck with a ramp, speakers and a booth with glowing lights.
  const int speaker = b.material("speaker", {0.15, 0.12, 0.2, 1}, b.t_cloth);
  const int neon = b.material("neon", {0.4, 1.0, 0.9, 1});
  b.platform_with_ramp(stage, 4.0f, 5.0f, 1.0f, -kPi / 2, b.m_stone);
  box(b.solid(speaker), Frame{{stage.x + 2.5f, 1.0f, stage.z - 4.0f}, 0}, 0.8f, 0.7f, 0.0f, 2.2f);
  box(b.solid(speaker), Frame{{stage.x + 2.5f, 1.0f, stage.z + 4.0f}, 0}, 0.8f, 0.7f, 0.0f, 2.2f);
  box(b.solid(b.m_wood), Frame{{stage.x + 2.6f, 1.0f, stage.z}, 0}, 0.6f, 1.6f, 0.0f, 1.0f);
  for (int i = 0; i < 5; ++i)
    box(b.decor(neon), Frame{{stage.x + 3.95f, 1.0f, stage.z - 3.0f + 1.5f * i}, 0}, 0.05f, 0.25f, 1.5f, 3.5f);
  // Tavrin plays at the south edge of the dance floor, behind his deck with two glowing turntables.
  b.npc("tavrin", {dance.x, 0, dance.z - 6.0f}, 0.0f, {0.50, 0.35, 0.20, 1}, {0.9, 0.2, 0.6, 1});
  box(b.solid(speaker), Frame{{dance.x, 0, dance.z - 5.3f}, 0}, 0.9f, 0.3f, 0.0f, 0.9f);
  for (float dx : {-0.45f, 0.45f})
    cylinder(b.decor(neon), {dance.x + dx, 0.9f, dance.z - 5.3f}, 0.22f, 0.22f, 0.03f, 10);

  // The dance floor: squares of colour set into the ground.
  const int tile_a = b.material("dance tile pink", {1.0, 0.4, 0.8, 1});
  const int tile_b = b.material("dance tile blue", {0.3, 0.7, 1.0, 1});
  for (int i = -3; i < 3; ++i)
    for (int j = -3; j < 3; ++j) {
      Geometry& g = b.decor((i + j) % 2 ? tile_a : tile_b);
      const float x = dance.x + i * 1.6f, z = dance.z + j * 1.6f;
      g.quad({x, 0.03f, z + 1.6f}, {x + 1.6f, 0.03f, z + 1.6f}, {x + 1.6f, 0.03f, z}, {x, 0.03f, z});
    }

  // The cake: two tiers to climb, each by its own ramp, with candles on top.
  const int icing = b.material("icing", {1.0, 0.97, 0.92, 1}, b.t_ground);
  b.platform_with_ramp({cake.x, 0, cake.z}, 5.0f, 4.0f, 1.2f, kPi, icing);
  b.platform_with_ramp({cake.x + 1.5f, 1.2f, cake.z + 1.0f}, 2.5f, 2.0f, 1.2f, -kPi / 2, b.m_stone);
  for (int i = 0; i < 4; ++i) {
    const float x = cake.x + 0.2f + i * 1.0f, z = cake.z + 2.3f;
    cylinder(b.solid(cane), {x, 2.3f, z}, 0.1f, 0.1f, 0.8f, 6);
    blob(b.decor(neon), {x, 3.25f, z}, {0.1f, 0.16f, 0.1f}, 6, 4);
  }
  // A third tier crowned with a cherry, so the cake shows over the candy road from the gate.
  cylinder(b.solid(icing), {cake.x + 1.5f, 2.3f, cake.z + 0.5f}, 1.3f, 1.1f, 1.3f, 16);
  const int cherry = b.material("cherry", {0.95, 0.1, 0.2, 1});
  blob(b.decor(cherry), {cake.x + 1.5f, 4.05f, cake.z + 0.5f}, {0.55f, 0.5f, 0.55f}, 10, 6);
  b.sign({cake.x - 2.0f, 1.2f, cake.z - 2.0f}, kPi, "Please do not eat the scenery");

  // The lollipop orchard and gumdrops.
  const int pop_a = b.material("lollipop red", {1.0, 0.3, 0.4, 1}, stripes);
  const int pop_b = b.material("lollipop green", {0.5, 1.0, 0.5, 1}, stripes);
  const int gum = b.material("gumdrop", {0.6, 0.35, 1.0, 1}, b.t_ground);
  for (int i = 0; i < 8; ++i) {
    const float a = 2 * kPi * i / 8, r = i % 2 ? 4.0f : 6.0f;
    const float x = orchard.x + r * std::cos(a), z = orchard.z + r * std::sin(a);
    cylinder(b.solid(b.m_trunk), {x, -0.1f, z}, 0.12f, 0.12f, 3.0f, 6);
    blob(b.decor(i % 2 ? pop_a : pop_b), {x, 3.6f, z}, {1.0f, 1.0f, 0.25f}, 12, 6);
  }
  int n = 0;
  for (const V3& p : b.scatter(t, 60, 1.5f, 3.0f)) {
    if (n++ % 3 == 0)
      cylinder(b.solid(gum), {p.x, p.y - 0.1f, p.z}, 0.9f, 0.5f, 1.0f, 10);
    else
      b.tree(p.x, p.z, b.rng.range(0.9f, 1.4f));
  }
  // Sugar grass in a candy green, not the leaves' tint.
  const int sugar_grass = b.material("sugar grass", {0.55, 1.0, 0.45, 1}, b.t_leaves, "MASK", true);
  for (int i = 0; i < 10; ++i) {
    const float x = b.rng.range(-28.0f, 14.0f);
    b.grass_patch(x, (i % 2 ? 6.0f : -6.0f), 1.2f, 7, sugar_grass);
  }

  b.enemy({-13, 0, -18});
  b.enemy({9, 0, -12});
  b.enemy({-14, 0, 24});
  return b.finish();
}

std::vector<uint8_t> build_shiver_kingdom() {
  const Palette palette{.ground = {0.86, 0.90, 0.96, 1},
                        .path = {0.62, 0.68, 0.76, 1},
                        .stone = {0.55, 0.62, 0.72, 1},
                        .cliff = {0.45, 0.52, 0.62, 1},
                        .wood = {0.50, 0.36, 0.26, 1},
                        .leaves = {0.22, 0.40, 0.35, 1},
                        .trunk = {0.35, 0.26, 0.2, 1},
                        .water = {0.55, 0.80, 0.95, 0.7},
                        .accent = {1.0, 0.9, 0.6, 1},
                        .portal = {0.7, 0.95, 1.0, 0.55}};
  LevelBuilder b("shiver_kingdom", 5005, palette);
  b.use_surfaces(Surface::Snow, Surface::IceSlabs);
  b.set_texture(b.m_cliff, b.t_ground);  // rock walls, not masonry

  Terrain t(-38, -38, 38, 38);
  t.edge_rise = 4.5f;
  t.bumps = 0.9f;
  // The hub's gate in the south looks up the trail to the frozen lake; the trail turns off east to the crossing.
  const V3 lake{-12, 0, 6}, village{8, 0, -16}, ridge{10, 0, 20}, gate{-12, 0, -22}, shore{-12, 0, -12};
  const std::vector<V3> trail = {{gate.x, 0, gate.z + 1.5f}, shore, {-2, 0, -2}};
  t.flat(gate, shore, 4.0f);
  t.flat(shore, {0, 0, 0}, 4.0f);
  t.flat(gate, 6.0f);
  t.flat({0, 0, 0}, 8.0f);
  t.flat(village, 9.0f);
  t.flat({0, 0, 0}, village, 3.5f);
  t.flat(ridge, 7.0f);
  t.flat({0, 0, 0}, ridge, 3.5f);
  t.basin(lake, lake, 13.0f, 1.6f);
  b.ground = t;

  b.terrain(t.x0, t.z0, t.x1, t.z1);
  b.perimeter(t.x0, t.z0, t.x1, t.z1);
  b.path(trail, 3.2f);
  b.path({{2, 0, -3}, village}, 2.6f);
  b.path({{2, 0, 3}, ridge}, 2.6f);

  b.door(gate, 0, "ulvena");
  b.spawn({gate.x, 0.5f, gate.z + 7});
  b.showpiece({lake.x, -0.15f, lake.z - 4.0f});  // the ice, its near half
  b.sign({gate.x + 3.5f, 0, gate.z + 3}, 0, "The Shiver Kingdom");
  // Brannoc, warden of the pass, stops everyone who comes in from the hub.
  b.npc("brannoc", {gate.x + 3.4f, 0, gate.z + 6.2f}, std::atan2(-3.4f, -3.2f), {0.30, 0.35, 0.25, 1},
        {0.30, 0.22, 0.14, 1});
  b.sign({-0.5f, 0, -6}, -kPi / 2, "The lake is frozen solid");

  // The frozen lake: a sheet of translucent ice to walk on, over the dark water in its basin.
  const int ice = b.material("ice", {0.75, 0.92, 1.0, 0.75}, b.t_water, "BLEND");
  const int deep = b.material("deep water", {0.05, 0.12, 0.22, 1});
  // The ice is a slab with upright edges: no lip of it overhangs the shore.
  cylinder(b.solid(ice), {lake.x, -1.7f, lake.z}, 11.5f, 11.5f, 1.55f, 32, 0.1f);
  Geometry& under = b.decor(deep);
  for (int i = 0; i < 32; ++i) {
    const float a0 = 2 * kPi * i / 32, a1 = 2 * kPi * (i + 1) / 32, r = 11.0f;
    under.triangle({lake.x, -1.0f, lake.z}, {lake.x + r * std::cos(a1), -1.0f, lake.z + r * std::sin(a1)},
                   {lake.x + r * std::cos(a0), -1.0f, lake.z + r * std::sin(a0)}, 0.1f);
  }
  // Ice blocks frozen into the shore.
  for (int i = 0; i < 6; ++i) {
    const float a = 2 * kPi * i / 6 + 0.3f;
    const float x = lake.x + 12.0f * std::cos(a), z = lake.z + 12.0f * std::sin(a);
    if (std::hypot(x, z) < 10) continue;
    box(b.solid(ice), Frame{{x, b.at(x, z), z}, a}, 0.9f, 0.7f, -0.3f, 1.6f);
  }

  // The village: log cabins with snowy roofs and an igloo.
  const int snow = b.material("snow", {0.95, 0.97, 1.0, 1}, b.t_ground);
  const int logs = b.material("logs", {0.55, 0.40, 0.28, 1}, b.t_bark);
  b.house(village.x - 5, village.z + 1, 0.3f, 6.0f, 4.5f, logs, snow);
  b.house(village.x + 5, village.z - 2, -0.4f, 5.5f, 4.5f, logs, snow);
  // The igloo: stacked rings, steep enough at every tier to be walls.
  const V3 igloo{village.x - 7, 0, village.z - 6};
  cylinder(b.solid(snow), {igloo.x, -0.2f, igloo.z}, 3.0f, 2.6f, 1.2f, 14);
  cylinder(b.solid(snow), {igloo.x, 1.0f, igloo.z}, 2.6f, 2.0f, 1.2f, 14);
  cylinder(b.solid(snow), {igloo.x, 2.2f, igloo.z}, 2.0f, 0.6f, 0.7f, 14);
  const int fire = b.material("hearth", {1.0, 0.6, 0.2, 1});
  b.campfire(village.x, village.z + 2.5f, fire);
  b.crate(village.x + 2.5f, village.z + 4.0f, 0.9f, 0.2f);
  const int glow = b.material("lantern", {1.0, 0.85, 0.5, 1});
  b.lamp(village.x - 2, village.z - 2.5f, glow);
  b.lamp(village.x + 1.5f, village.z + 6.5f, glow);

  // Snowmen on the ridge.
  for (int i = 0; i < 3; ++i) {
    const float x = ridge.x - 3 + 3.0f * i, z = ridge.z + 3.5f;
    blob(b.solid(snow), {x, 0.55f, z}, {0.7f, 0.7f, 0.7f}, 8, 4);
    blob(b.solid(snow), {x, 1.5f, z}, {0.5f, 0.5f, 0.5f}, 8, 4);
    blob(b.solid(snow), {x, 2.2f, z}, {0.35f, 0.35f, 0.35f}, 8, 4);
    cylinder(b.decor(fire), {x, 2.2f, z + 0.3f}, 0.06f, 0.0f, 0.35f, 5, 0.5f, false);
  }

  // Pines with snow on their boughs, rocks and frosted grass.
  for (const V3& p : b.scatter(t, 75, 1.5f, 3.0f)) {
    if (b.rng.uniform() < 0.2f)
      b.rock(p.x, p.z, b.rng.range(0.6f, 1.3f));
    else
      b.pine(p.x, p.z, b.rng.range(1.1f, 1.8f), snow);
  }
  const int frost = b.material("frost grass", {0.75, 0.85, 0.9, 1}, b.t_leaves, "MASK", true);
  for (int i = 0; i < 12; ++i) {
    const float a = b.rng.range(0, 2 * kPi);
    b.grass_patch(lake.x + 14.5f * std::cos(a), lake.z + 14.5f * std::sin(a), 1.2f, 6, frost);
  }

  b.enemy({-14, -0.15f, 4});  // on the ice
  b.enemy({6, 0, 18});
  b.enemy({5, 0, -11});
  return b.finish();
}

}  // namespace levelgen
