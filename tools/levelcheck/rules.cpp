// The content rules of the game's levels, checked with the game's own collision queries.
#include "tools/levelcheck/rules.h"

#include <algorithm>
#include <cmath>
#include <deque>
#include <nlohmann/json.hpp>
#include <numbers>
#include <set>
#include <sstream>
#include <unordered_set>

#include "pendrik/pendrik.h"
#include "src/camera/camera_rig.h"
#include "src/game/npc.h"

namespace levelcheck {

using hullark::Capsule;
using hullark::CapsuleResult;
using ulvena::Level;
using ulvena::Vector;

namespace {

// The player's capsule (feet at y) and the enemies'.
constexpr float kPlayerRadius = 0.4f, kPlayerHeight = 1.0f;
constexpr float kEnemyRadius = 0.5f, kEnemyHeight = 1.2f;
constexpr float kGrid = 0.5f;                        // spacing of the walk analysis
constexpr float kMinCeiling = 2.5f;                  // free height over every floor the player can reach
constexpr float kMinFloorNormalY = 0.7071f - 1e-3f;  // slopes of at most 45 degrees
constexpr float kDoorRange = 2.0f, kDoorHeight = 3.0f;
constexpr size_t kMaxSpots = 600000;
constexpr float kJumpHeight = 1.6f;  // how high a jump lifts the feet
constexpr int kJumpSpots = 3;        // how many spots of the grid a jump carries the player over

// The capsule with its feet a little under `feet`, as gravity leaves a player standing on ground: the query box
// starts at the feet, so a floor exactly at their height could fall out of it by a rounding step.
CapsuleResult collide(const Level& level, float x, float feet, float z, float radius, float height) {
  feet -= 0.02f;
  const Capsule c{{x, feet + radius, z}, {x, feet + height - radius, z}, radius};
  return hullark::collide_capsule(level.collision, c, 0.0f);
}

// Whether a wall or a ceiling really stands in the capsule. The top edge of a step nudges a player up and a
// hair back while they walk over it, as it does in the game; that is no obstacle. A horizontal nudge of up to
// 0.1 cannot carry the walk through a wall either: two spots 0.5 apart on both sides of one would each need to be
// 0.3 from it.
bool pushed(const CapsuleResult& r) { return std::hypot(r.push.x, r.push.z) > 0.1f || r.push.y < -0.05f; }

// The floor under (x, z) at or below `from`, found by a ray and confirmed as ground by the capsule. The ray is
// nudged off (x, z) by a hair: a ray straight through a shared vertex or edge of a mesh can slip between its
// triangles, and grid-aligned spots meet the grid-aligned terrain exactly there.
std::optional<CapsuleResult> settle(const Level& level, float x, float from, float z, float max_drop) {
  auto t = hullark::raycast(level.collision, {x + 0.0031f, from + 0.3f, z + 0.0017f}, {0, -1, 0}, max_drop + 0.3f);
  if (!t) return std::nullopt;
  const float ground = from + 0.3f - *t;
  CapsuleResult r = collide(level, x, ground, z, kPlayerRadius, kPlayerHeight);
  if (!r.grounded || std::fabs(r.ground_y - ground) > 0.05f) return std::nullopt;
  return r;
}

float horizontal(Vector a, Vector b) { return std::hypot(a.x - b.x, a.z - b.z); }

std::string at(Vector p) {
  std::ostringstream s;
  s.setf(std::ios::fixed);
  s.precision(2);
  s << "(" << p.x << ", " << p.y << ", " << p.z << ")";
  return s.str();
}

// A spot of the walk grid: its column and its ground height in quarter units.
struct GridKey {
  int ix, iz, iy;
  bool operator==(const GridKey&) const = default;
};
struct GridKeyHash {
  size_t operator()(const GridKey& k) const {
    return (size_t(k.ix) * 73856093u) ^ (size_t(k.iz) * 19349663u) ^ (size_t(k.iy) * 83492791u);
  }
};

}  // namespace

const std::map<std::string, std::vector<std::string>>& expected_doors() {
  static const std::map<std::string, std::vector<std::string>> doors = {
      {"ulvena", {"leaf_kingdom", "sweet_kingdom", "shiver_kingdom", "sand_kingdom"}},
      {"leaf_kingdom", {"ulvena", "twilight_kingdom"}},
      {"twilight_kingdom", {"leaf_kingdom"}},
      {"sweet_kingdom", {"ulvena"}},
      {"shiver_kingdom", {"ulvena"}},
      {"sand_kingdom", {"ulvena", "heat_kingdom", "aqua_kingdom"}},
      {"heat_kingdom", {"sand_kingdom"}},
      {"aqua_kingdom", {"sand_kingdom"}},
  };
  return doors;
}

const std::map<std::string, std::string>& npc_homes() {
  static const std::map<std::string, std::string> homes = {
      {"merith", "ulvena"},          {"ivo", "leaf_kingdom"}, {"tavrin", "sweet_kingdom"},
      {"brannoc", "shiver_kingdom"}, {"yelmi", "sand_kingdom"},
  };
  return homes;
}

bool WalkMap::reaches(Vector p, float h, float v) const {
  for (const Spot& s : spots)
    if (std::hypot(s.x - p.x, s.z - p.z) <= h && std::fabs(s.y - p.y) <= v) return true;
  return false;
}

WalkMap walk_from_spawn(const Level& level) {
  WalkMap map;
  // The grid is offset from the spawn point so that its spots fall off the terrain's grid lines.
  const Vector s = level.spawn + Vector{0.013f, 0.0f, 0.021f};
  auto start = settle(level, s.x, s.y, s.z, 30.0f);
  if (!start || pushed(*start)) return map;

  std::unordered_set<GridKey, GridKeyHash> seen;
  std::deque<std::pair<GridKey, float>> queue;
  auto visit = [&](int ix, int iz, const CapsuleResult& r) {
    const GridKey key{ix, iz, int(std::lround(r.ground_y * 4.0f))};
    if (!seen.insert(key).second) return;
    map.spots.push_back({s.x + ix * kGrid, r.ground_y, s.z + iz * kGrid, r.ground_normal.y});
    queue.emplace_back(key, r.ground_y);
  };
  visit(0, 0, *start);

  const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  while (!queue.empty() && map.spots.size() < kMaxSpots) {
    const auto [key, h] = queue.front();
    queue.pop_front();
    for (const auto& d : dirs) {
      const int ix = key.ix + d[0], iz = key.iz + d[1];
      const float x = s.x + ix * kGrid, z = s.z + iz * kGrid;
      // Step up onto ground within the step height, or fall to the floor below; then the capsule must stand
      // there without a wall or a ceiling in it.
      CapsuleResult r = collide(level, x, h, z, kPlayerRadius, kPlayerHeight);
      if (r.grounded) {
        r = collide(level, x, r.ground_y, z, kPlayerRadius, kPlayerHeight);
        if (!r.grounded) continue;
      } else {
        auto below = settle(level, x, h, z, 30.0f);
        if (!below) continue;
        r = *below;
      }
      if (pushed(r) || r.ground_y < -20.0f) continue;
      visit(ix, iz, r);
    }
  }
  return map;
}

std::optional<Vector> jump_out(const Level& level, const WalkMap& walk) {
  // The same grid as the walk, from every spot it reached; a move is a walk step or a jump to the next spot: the
  // feet rise by the jump's height, then whatever a step mounts from there is ground, else the player drops.
  if (walk.spots.empty()) return std::nullopt;
  const WalkMap::Spot& origin = walk.spots.front();
  std::unordered_set<GridKey, GridKeyHash> seen;
  std::deque<std::pair<GridKey, float>> queue;
  auto visit = [&](int ix, int iz, float ground) {
    const GridKey key{ix, iz, int(std::lround(ground * 4.0f))};
    if (seen.insert(key).second) queue.emplace_back(key, ground);
  };
  for (const WalkMap::Spot& s : walk.spots)
    visit(int(std::lround((s.x - origin.x) / kGrid)), int(std::lround((s.z - origin.z) / kGrid)), s.y);
  const int dirs[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
  std::optional<Vector> out;
  // One move to spot (ix, iz) with the feet at `feet`: a step mounts what it can there, else the player drops;
  // nothing below at all is outside. Whether the capsule has room there at that height.
  auto move = [&](int ix, int iz, float feet) {
    const float x = origin.x + ix * kGrid, z = origin.z + iz * kGrid;
    CapsuleResult r = collide(level, x, feet, z, kPlayerRadius, kPlayerHeight);
    if (pushed(r)) return false;
    if (r.grounded) {
      r = collide(level, x, r.ground_y, z, kPlayerRadius, kPlayerHeight);
      if (r.grounded && !pushed(r) && r.ground_y > -20.0f) visit(ix, iz, r.ground_y);
    } else if (auto below = settle(level, x, feet, z, 30.0f)) {
      if (!pushed(*below) && below->ground_y > -20.0f) visit(ix, iz, below->ground_y);
    } else if (!hullark::raycast(level.collision, {x + 0.0031f, feet + 0.3f, z + 0.0017f}, {0, -1, 0}, 30.3f)) {
      // Something to land on that is no floor (a post's top) holds the player in; nothing at all is outside.
      if (!out) out = Vector{x, feet, z};
    }
    return true;
  };
  while (!queue.empty() && seen.size() < kMaxSpots && !out) {
    const auto [key, h] = queue.front();
    queue.pop_front();
    for (const auto& d : dirs) {
      move(key.ix + d[0], key.iz + d[1], h);
      // A jump: the feet up by its height, then on over up to three spots, coming down at any of them.
      for (int k = 1; k <= kJumpSpots; ++k)
        if (!move(key.ix + d[0] * k, key.iz + d[1] * k, h + kJumpHeight)) break;
    }
  }
  return out;
}

std::optional<Vector> arrival_point(const Level& level, const std::string& from) {
  for (const ulvena::Placement& door : level.doors) {
    if (door.value != from) continue;
    const Vector d = door.position, s = level.spawn;
    const float vx = s.x - d.x, vz = s.z - d.z, len = std::hypot(vx, vz);
    if (len < 0.001f) return d;
    return Vector{d.x + 3.0f * vx / len, d.y, d.z + 3.0f * vz / len};
  }
  return std::nullopt;
}

std::vector<std::string> check_level(const std::string& id, const Level& level,
                                     const std::map<std::string, Level>& levels, size_t* walkable_spots) {
  std::vector<std::string> bad;
  auto fail = [&](const std::string& what) { bad.push_back(id + ": " + what); };
  const bool hub = id == "ulvena";

  // Doors: exactly the expected targets, each with a door back.
  auto expected = expected_doors().find(id);
  std::multiset<std::string> targets;
  for (const auto& d : level.doors) targets.insert(d.value);
  if (expected == expected_doors().end())
    fail("not one of the game's levels");
  else if (targets != std::multiset<std::string>(expected->second.begin(), expected->second.end()))
    fail("doors lead to the wrong levels");
  for (const auto& d : level.doors) {
    auto other = levels.find(d.value);
    if (other == levels.end()) continue;
    if (!arrival_point(other->second, id)) fail("door to " + d.value + " has no door back");
  }

  // Counts and kinds of placements.
  if (!hub && (level.enemies.size() < 2 || level.enemies.size() > 4))
    fail("has " + std::to_string(level.enemies.size()) + " enemies, not 2 to 4");
  for (const auto& e : level.enemies)
    if (e.value != "orc") fail("enemy at " + at(e.position) + " is \"" + e.value + "\", not \"orc\"");
  const ulvena::NpcRegistry registry = ulvena::npc_registry();
  for (const auto& n : level.npcs)
    if (!registry.contains(n.value)) fail("NPC \"" + n.value + "\" is not in the registry");
  if (level.signs.empty()) fail("has no sign");
  size_t decorative = 0, triangles = 0;
  for (const auto& m : level.meshes) decorative += m.decorative, triangles += m.indices.size() / 3;
  if (decorative == 0) fail("has no decorative mesh");
  if (level.meshes.size() > 300) fail("draws " + std::to_string(level.meshes.size()) + " meshes (at most 300)");
  if (triangles > 150000) fail("has " + std::to_string(triangles) + " triangles (at most 150000)");

  // Every NPC needs a body to see: the renderer draws none of its own.
  for (const auto& n : level.npcs) {
    int near = 0;
    for (const auto& m : level.meshes)
      for (const auto& v : m.vertices)
        near += std::hypot(v.position[0] - n.position.x, v.position[2] - n.position.z) < 0.7f &&
                v.position[1] > n.position.y - 0.1f && v.position[1] < n.position.y + 2.6f;
    if (near < 12) fail("NPC \"" + n.value + "\" at " + at(n.position) + " has no visible figure");
  }

  // Placements stand on floor.
  auto floor_under = [&](Vector p, float above, float below) {
    auto r = settle(level, p.x, p.y + above, p.z, above + below);
    return r && r->ground_y >= p.y - below && r->ground_y <= p.y + above;
  };
  for (const auto* list : {&level.doors, &level.enemies, &level.npcs, &level.signs})
    for (const auto& p : *list)
      if (!floor_under(p.position, 0.3f, 0.3f))
        fail("\"" + p.value + "\" at " + at(p.position) + " is not on the floor");
  if (!floor_under(level.spawn, 0.1f, 1.5f)) fail("spawn " + at(level.spawn) + " has no floor under it");
  if (!settle(level, 0.0f, 5.0f, 0.0f, 25.0f)) fail("no floor under (0, 5, 0) for the fall reset");

  // Nobody arrives inside a door's trigger.
  auto in_door = [&](Vector p) -> const ulvena::Placement* {
    for (const auto& d : level.doors)
      if (horizontal(p, d.position) < kDoorRange && std::fabs(p.y - d.position.y) < kDoorHeight) return &d;
    return nullptr;
  };
  if (auto* d = in_door(level.spawn)) fail("spawn is within the trigger of the door to " + d->value);
  const WalkMap walk = walk_from_spawn(level);
  if (walkable_spots) *walkable_spots = walk.spots.size();
  if (walk.spots.empty()) fail("spawn " + at(level.spawn) + " is not on walkable floor");
  for (const auto& [other_id, other] : levels) {
    auto a = arrival_point(level, other_id);
    if (!a) continue;
    if (auto* d = in_door(*a)) fail("arrival from " + other_id + " at " + at(*a) + " triggers the door to " + d->value);
    CapsuleResult r = collide(level, a->x, a->y, a->z, kPlayerRadius, kPlayerHeight);
    if (!r.grounded || pushed(r))
      fail("arrival from " + other_id + " at " + at(*a) + " is not open floor");
    else if (!walk.reaches({a->x, r.ground_y, a->z}, 0.6f, 0.7f))
      fail("arrival from " + other_id + " at " + at(*a) + " cannot walk to the spawn");
  }

  // The boundary holds: no walk and jump from the spawn ends over open air.
  if (auto out = jump_out(level, walk)) fail("a jump at " + at(*out) + " leaves the level");

  // Everything the player must get to can be walked to from the spawn.
  if (!walk.spots.empty()) {
    for (const auto& d : level.doors)
      if (!walk.reaches(d.position, kDoorRange - 0.1f, 1.0f)) fail("door to " + d.value + " cannot be walked to");
    for (const auto& n : level.npcs)
      if (!walk.reaches(n.position, 2.9f, 1.0f)) fail("NPC \"" + n.value + "\" cannot be walked to");
    for (const auto& s : level.signs)
      if (!walk.reaches(s.position, 3.0f, 1.0f)) fail("sign \"" + s.value + "\" cannot be walked to");
    for (const auto& e : level.enemies)
      if (!walk.reaches(e.position, 1.0f, 1.0f)) fail("enemy at " + at(e.position) + " cannot be walked to");
  }

  // Enemies patrol 4 units along +x over open floor.
  for (const auto& e : level.enemies) {
    float y = e.position.y;
    for (float dx = 0; dx <= 4.0f + 1e-3f; dx += 0.25f) {
      CapsuleResult r = collide(level, e.position.x + dx, y, e.position.z, kEnemyRadius, kEnemyHeight);
      if (!r.grounded || pushed(r) || std::fabs(r.ground_y - y) > 0.6f) {
        fail("patrol of the enemy at " + at(e.position) + " is blocked " + std::to_string(dx) + " along");
        break;
      }
      y = r.ground_y;
    }
  }

  // Floors the player reaches: slopes of at most 45 degrees, 2.5 free above.
  size_t steep = 0, low = 0;
  Vector first_steep, first_low;
  for (const auto& s : walk.spots) {
    if (s.normal_y < kMinFloorNormalY && steep++ == 0) first_steep = {s.x, s.y, s.z};
    if (hullark::raycast(level.collision, {s.x + 0.0031f, s.y + 0.05f, s.z + 0.0017f}, {0, 1, 0},
                         kMinCeiling - 0.05f) &&
        low++ == 0)
      first_low = {s.x, s.y, s.z};
  }
  if (steep) fail(std::to_string(steep) + " walkable spots steeper than 45 degrees, first at " + at(first_steep));
  if (low) fail(std::to_string(low) + " walkable spots under a ceiling lower than 2.5, first at " + at(first_low));
  return bad;
}

std::vector<std::string> check_game(const std::map<std::string, Level>& levels) {
  std::vector<std::string> bad;
  for (const auto& [id, doors] : expected_doors())
    if (!levels.contains(id)) bad.push_back(id + ": missing");
  auto near = [](Vector a, Vector b) {
    return std::fabs(a.x - b.x) + std::fabs(a.y - b.y) + std::fabs(a.z - b.z) < 0.01f;
  };
  auto door_at = [&](const std::string& level, const std::string& target, Vector where) {
    auto it = levels.find(level);
    if (it == levels.end()) return;
    for (const auto& d : it->second.doors)
      if (d.value == target && near(d.position, where)) return;
    bad.push_back(level + ": the door to " + target + " must stand at " + at(where));
  };
  door_at("ulvena", "leaf_kingdom", {0, 0, 34});
  door_at("leaf_kingdom", "ulvena", {0, 0, -47});
  if (auto it = levels.find("leaf_kingdom"); it != levels.end() && !near(it->second.spawn, {0, 0.5f, -43}))
    bad.push_back("leaf_kingdom: the spawn must be at (0.00, 0.50, -43.00)");

  // Each registered NPC lives in exactly one level, the one its words speak of. Twilight, heat and aqua have
  // nobody to talk to.
  for (const auto& [npc, info] : ulvena::npc_registry()) {
    std::vector<std::string> homes;
    for (const auto& [id, level] : levels)
      for (const auto& n : level.npcs)
        if (n.value == npc) homes.push_back(id);
    auto home = npc_homes().find(npc);
    if (home == npc_homes().end())
      bad.push_back(npc + ": has no home level");
    else if (homes.size() != 1)
      bad.push_back(npc + ": placed " + std::to_string(homes.size()) + " times, not once");
    else if (homes[0] != home->second)
      bad.push_back(npc + ": lives in " + homes[0] + ", not " + home->second);
  }

  bool blend = false, mask = false;
  for (const auto& [id, level] : levels)
    for (const auto& m : level.meshes) blend |= m.alpha_mode == 2 && m.opacity < 1.0f, mask |= m.alpha_mode == 1;
  if (!blend) bad.push_back("no level has a translucent (blend) material");
  if (!mask) bad.push_back("no level has a cut-out (mask) material");
  return bad;
}

namespace {

// Vertical angle of `point` from the middle of the picture that the camera rig takes in its first frame behind a
// player standing at `feet` with the camera heading `heading` (its default pitch, height and zoom, pulled in
// before walls as the rig does); positive above.
float picture_elevation(const Level& level, Vector feet, Vector heading, Vector point) {
  ulvena::Camera camera;
  const float rig_yaw = std::atan2(heading.x, heading.z);
  camera.rig_yaw = rig_yaw;
  camera.yaw_step = static_cast<int32_t>(std::lround(rig_yaw / (std::numbers::pi_v<float> / 4)));
  camera.rig_yaw = camera.yaw_step * (std::numbers::pi_v<float> / 4);  // the camera turns in steps of 45 degrees
  ulvena::update_camera_rig(camera, feet, level.collision, 1.0f / 60.0f);
  const float cp = std::cos(camera.pitch);
  const Vector back{cp * std::sin(camera.yaw), std::sin(camera.pitch), cp * std::cos(camera.yaw)};
  const Vector eye = camera.target + back * camera.distance;
  const Vector forward = back * -1.0f;
  const Vector up = ulvena::normalize(ulvena::cross(ulvena::cross(forward, Vector{0, 1, 0}), forward));
  const Vector d = point - eye;
  return std::atan2(ulvena::dot(d, up), ulvena::dot(d, forward));
}

}  // namespace

ViewMarks read_view_marks(std::span<const uint8_t> glb) {
  ViewMarks marks;
  auto chunks = pendrik::parse_glb(glb);
  if (!std::holds_alternative<pendrik::GlbChunks>(chunks)) return marks;
  const auto& json = std::get<pendrik::GlbChunks>(chunks).json;
  const auto doc = nlohmann::json::parse(json.begin(), json.end(), nullptr, false);
  if (!doc.is_object() || !doc.contains("nodes") || !doc["nodes"].is_array()) return marks;
  // The marks sit on root nodes: their translation and rotation are their world placement.
  for (const auto& node : doc["nodes"]) {
    if (!node.is_object() || !node.contains("extras") || !node["extras"].is_object()) continue;
    const auto& extras = node["extras"];
    // A member of `size` numbers, or nothing.
    auto numbers = [&](const char* key, size_t size) -> std::vector<float> {
      auto it = node.find(key);
      if (it == node.end() || !it->is_array() || it->size() != size) return {};
      std::vector<float> v;
      for (const auto& e : *it)
        if (e.is_number()) v.push_back(e.get<float>());
      return v.size() == size ? v : std::vector<float>{};
    };
    const std::vector<float> tr = numbers("translation", 3);
    const Vector t = tr.empty() ? Vector{} : Vector{tr[0], tr[1], tr[2]};
    if (auto it = extras.find("showpiece"); it != extras.end() && it->is_boolean() && it->get<bool>())
      marks.showpiece = t;
    if (auto door = extras.find("door"); door != extras.end() && door->is_string()) {
      float x = 0, y = 0, z = 0, w = 1;
      if (const std::vector<float> q = numbers("rotation", 4); !q.empty()) x = q[0], y = q[1], z = q[2], w = q[3];
      // The local +z axis turned by the quaternion, flattened.
      const float fx = 2 * (x * z + w * y), fz = 1 - 2 * (x * x + y * y), len = std::hypot(fx, fz);
      if (len > 1e-6f && !marks.door_front.contains(door->get<std::string>()))
        marks.door_front[door->get<std::string>()] = {fx / len, 0, fz / len};
    }
  }
  return marks;
}

std::vector<std::string> check_first_views(const std::string& id, const Level& level,
                                           const std::map<std::string, Level>& levels,
                                           const std::map<std::string, ViewMarks>& marks) {
  constexpr float kDegrees = std::numbers::pi_v<float> / 180.0f;
  constexpr float kViewCone = 30.0f * kDegrees, kBehindCone = 60.0f * kDegrees;
  // The picture is 45 degrees high; the showpiece keeps 1.5 degrees clear of its top and bottom edges.
  constexpr float kPictureHeight = 21.0f * kDegrees;
  std::vector<std::string> bad;
  auto fail = [&](const std::string& what) { bad.push_back(id + ": " + what); };
  auto own = marks.find(id);
  if (own == marks.end() || !own->second.showpiece) {
    fail("names no showpiece (a node with extras \"showpiece\": true)");
    return bad;
  }
  const Vector show = *own->second.showpiece;
  // Horizontal angle between the heading and the direction from `from` to `to`.
  auto angle = [](Vector heading, Vector from, Vector to) {
    const float dx = to.x - from.x, dz = to.z - from.z;
    const float c = (heading.x * dx + heading.z * dz) / std::max(std::hypot(dx, dz), 1e-6f);
    return std::acos(std::clamp(c, -1.0f, 1.0f));
  };
  auto degrees = [&](float a) { return std::to_string(std::lround(a / kDegrees)); };
  auto view = [&](const std::string& where, Vector eye, Vector heading, const ulvena::Placement* behind) {
    if (float a = angle(heading, eye, show); a > kViewCone)
      fail(where + " at " + at(eye) + " sees the showpiece " + degrees(a) + " degrees off its view (at most 30)");
    else if (float v = picture_elevation(level, eye, heading, show); std::fabs(v) > kPictureHeight)
      fail(where + " at " + at(eye) + " sees the showpiece " + degrees(std::fabs(v)) + " degrees " +
           (v > 0 ? "above" : "below") + " the middle of the picture (at most 21)");
    if (!behind) return;
    if (float a = std::numbers::pi_v<float> - angle(heading, eye, behind->position); a > kBehindCone)
      fail(where + " at " + at(eye) + " has the door to " + behind->value + " " + degrees(a) +
           " degrees off straight behind (at most 60)");
  };

  const ulvena::Placement* way_back = nullptr;
  if (auto expected = expected_doors().find(id); id != "ulvena" && expected != expected_doors().end()) {
    auto d = std::find_if(level.doors.begin(), level.doors.end(),
                          [&](const ulvena::Placement& p) { return p.value == expected->second.front(); });
    if (d != level.doors.end()) way_back = &*d;
  }
  view("the spawn", level.spawn, {0, 0, 1}, way_back);

  for (const auto& d : level.doors) {
    auto from = marks.find(d.value);
    if (from == marks.end() || !levels.contains(d.value)) continue;
    auto front = from->second.door_front.find(id);
    auto p = arrival_point(level, d.value);
    if (front == from->second.door_front.end() || !p) continue;
    view("the arrival from " + d.value, *p, front->second * -1.0f, &d);
  }
  return bad;
}

std::string summary(const std::string& id, const Level& level) {
  std::ostringstream s;
  size_t triangles = 0, decorative = 0, textured = 0;
  for (const auto& m : level.meshes)
    triangles += m.indices.size() / 3, decorative += m.decorative, textured += m.image.has_value();
  s << id << ": " << level.meshes.size() << " meshes (" << decorative << " decorative, " << textured << " textured), "
    << triangles << " triangles, " << level.images.size() << " images, " << level.collision.colliders.size()
    << " colliders\n";
  s << "  spawn " << at(level.spawn) << "\n";
  for (const auto& d : level.doors) s << "  door " << at(d.position) << " -> " << d.value << "\n";
  for (const auto& e : level.enemies) s << "  enemy \"" << e.value << "\" " << at(e.position) << "\n";
  for (const auto& n : level.npcs) s << "  npc \"" << n.value << "\" " << at(n.position) << " yaw " << n.yaw << "\n";
  for (const auto& g : level.signs) s << "  sign \"" << g.value << "\" " << at(g.position) << "\n";
  return s.str();
}

}  // namespace levelcheck
