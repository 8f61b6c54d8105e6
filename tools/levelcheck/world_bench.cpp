// Speed of the collision world on the game's largest level (building it, capsule and ray queries, rays beside
// Embree on the same triangles) and of loading each level end to end on the CPU.
#include <benchmark/benchmark.h>

#include <cmath>
#include <random>

#include "src/game/level.h"
#include "tools/levelgen/level_ids.h"

#ifdef ULVENA_HAVE_EMBREE
#include <embree3/rtcore.h>
#endif

namespace {

using levelgen::kLevelIds;

// The level with the most collision triangles, loaded once.
const ulvena::Level& largest_level() {
  // Built once, on first call, by a static initializer. Each id in kLevelIds is loaded and its
  // collider triangles are counted. Only a strictly larger count replaces the kept level, so on a
  // tie the earlier id wins. Ids that fail to load are skipped. If none loads, the result is a
  // default-constructed Level.
  static const ulvena::Level level = [] {
    ulvena::Level best;
    size_t most = 0;
    for (const char* id : kLevelIds) {
      auto level = ulvena::load_level(id, ulvena::load_asset);
      if (!level) continue;
      size_t triangles = 0;
      for (const auto& c : level->collision.colliders) triangles += c.triangles.size();
      // The comma operator does both assignments. Moving out of *level is fine because its
      // triangles are already counted and the optional is not read again.
      if (triangles > most) most = triangles, best = std::move(*level);
    }
    return best;
  }();
  return level;
}

// The union of every collider's bounds, grown from a default-constructed Aabb. The ray and capsule
// samplers draw their positions from this box.
hullark::Aabb world_box(const ulvena::Level& level) {
  hullark::Aabb box;
  for (const auto& c : level.collision.colliders) box.grow(c.bounds);
  return box;
}

// Camera-like rays: from 1 to 8 units over the ground towards random points, at most 30 long.
struct Ray {
  hullark::Vector origin, direction;
};
// The fixed seed gives every run, and both raycast benchmarks, the same rays. Origins stay 4 units
// inside the box in x and z. The direction is unit length, because cos²p·(sin²a + cos²a) + sin²p =
// 1. Pitch runs from -0.6 to 0.3 radians, so more rays tilt down than up.
std::vector<Ray> sample_rays(const ulvena::Level& level, size_t count) {
  std::mt19937 rng(11);
  const hullark::Aabb box = world_box(level);
  std::uniform_real_distribution<float> ux(box.min.x + 4, box.max.x - 4), uz(box.min.z + 4, box.max.z - 4),
      uy(1.0f, 8.0f), angle(0.0f, 6.2831853f), pitch(-0.6f, 0.3f);
  std::vector<Ray> rays(count);
  for (Ray& r : rays) {
    r.origin = {ux(rng), uy(rng), uz(rng)};
    const float a = angle(rng), p = pitch(rng);
    r.direction = {std::cos(p) * std::sin(a), std::sin(p), std::cos(p) * std::cos(a)};
  }
  return rays;
}

// The mesh vertices are converted to hullark vectors before the timed loop, so only collider
// building and ColliderSet construction are measured. Decorative meshes are left out, as they add
// no collision.
void BM_BuildCollisionWorld(benchmark::State& state) {
  const ulvena::Level& level = largest_level();
  std::vector<std::vector<hullark::Vector>> positions;
  // These are pointers into the static level's meshes, so they stay valid for the whole benchmark.
  std::vector<const std::vector<uint32_t>*> indices;
  size_t triangles = 0;
  for (const auto& m : level.meshes) {
    if (m.decorative) continue;
    positions.emplace_back();
    for (const auto& v : m.vertices) positions.back().push_back({v.position[0], v.position[1], v.position[2]});
    indices.push_back(&m.indices);
    triangles += m.indices.size() / 3;
  }
  for (auto _ : state) {
    std::vector<hullark::MeshCollider> colliders;
    for (size_t i = 0; i < positions.size(); ++i)
      colliders.push_back(hullark::build_mesh_collider(positions[i], *indices[i]));
    hullark::ColliderSet world(std::move(colliders));
    benchmark::DoNotOptimize(world);
  }
  state.counters["triangles"] = double(triangles);
}
BENCHMARK(BM_BuildCollisionWorld)->Unit(benchmark::kMillisecond);

void BM_CollideCapsule(benchmark::State& state) {
  const ulvena::Level& level = largest_level();
  const hullark::Aabb box = world_box(level);
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> ux(box.min.x + 2, box.max.x - 2), uz(box.min.z + 2, box.max.z - 2);
  // Players standing on the ground all over the level.
  std::vector<hullark::Capsule> capsules;
  // Each capsule is dropped by a ray cast straight down from y 50 over 100 units; misses are drawn
  // again. With a hit at t 48 the ground is at 2 and the feet at 1.99. The segment then runs from
  // 2.39 to 2.59 with radius 0.4, so the capsule's bottom sits 0.01 under the surface.
  while (capsules.size() < 4096) {
    const float x = ux(rng), z = uz(rng);
    auto t = hullark::raycast(level.collision, {x, 50, z}, {0, -1, 0}, 100);
    if (!t) continue;
    const float feet = 50 - *t - 0.01f;
    capsules.push_back({{x, feet + 0.4f, z}, {x, feet + 0.6f, z}, 0.4f});
  }
  size_t i = 0, grounded = 0;
  for (auto _ : state) {
    // Queries cycle through the 4096 capsules by index modulo. The grounded counter reports the
    // fraction of queries that came back grounded.
    const auto r = hullark::collide_capsule(level.collision, capsules[i++ % capsules.size()], -0.3f);
    grounded += r.grounded;
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["grounded"] = double(grounded) / double(state.iterations());
}
BENCHMARK(BM_CollideCapsule);

void BM_Raycast(benchmark::State& state) {
  const ulvena::Level& level = largest_level();
  const auto rays = sample_rays(level, 4096);
  size_t i = 0, hits = 0;
  for (auto _ : state) {
    const Ray& r = rays[i++ % rays.size()];
    // Rays are capped at 30 units, the same length given to Embree below, so the two hit rates can
    // be compared directly.
    hits += hullark::raycast(level.collision, r.origin, r.direction, 30.0f).has_value();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
}
BENCHMARK(BM_Raycast);

#ifdef ULVENA_HAVE_EMBREE
// The same triangles and rays through Embree, for comparison.
void BM_RaycastEmbree(benchmark::State& state) {
  const ulvena::Level& level = largest_level();
  RTCDevice device = rtcNewDevice("threads=1");
  RTCScene scene = rtcNewScene(device);
  RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
  size_t count = 0;
  for (const auto& c : level.collision.colliders) count += c.triangles.size();
  // Triangles are not shared here: every triangle gets its own three vertices. That makes count *
  // 3 vertices.
  auto* vertices = static_cast<float*>(
      rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3, 3 * sizeof(float), count * 3));
  auto* triangles = static_cast<unsigned*>(
      rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3, 3 * sizeof(unsigned), count));
  size_t k = 0;
  for (const auto& c : level.collision.colliders) {
    for (const auto& t : c.triangles) {
      for (const hullark::Vector& p : {t.a, t.b, t.c}) {
        vertices[k * 3] = p.x, vertices[k * 3 + 1] = p.y, vertices[k * 3 + 2] = p.z;
        // The index buffer is written as a flat unsigned array, so triangle t gets the entries 3t,
        // 3t+1 and 3t+2, pointing at its own vertices.
        triangles[k] = unsigned(k);
        ++k;
      }
    }
  }
  rtcCommitGeometry(geometry);
  rtcAttachGeometry(scene, geometry);
  // Releasing the geometry after attaching it leaves the scene as its only holder. The scene is
  // committed before timing, so the BVH build is not measured.
  rtcReleaseGeometry(geometry);
  rtcCommitScene(scene);

  const auto rays = sample_rays(level, 4096);
  size_t i = 0, hits = 0;
  RTCIntersectContext context;
  rtcInitIntersectContext(&context);
  for (auto _ : state) {
    const Ray& r = rays[i++ % rays.size()];
    RTCRayHit rh{};
    rh.ray.org_x = r.origin.x, rh.ray.org_y = r.origin.y, rh.ray.org_z = r.origin.z;
    rh.ray.dir_x = r.direction.x, rh.ray.dir_y = r.direction.y, rh.ray.dir_z = r.direction.z;
    // The tnear and tfar values bound the hit distance to (1e-4, 30]. geomID is preset to invalid;
    // if it is still invalid after the call, the ray missed.
    rh.ray.tnear = 1e-4f;
    rh.ray.tfar = 30.0f;
    rh.ray.mask = 0xFFFFFFFFu;
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    rtcIntersect1(scene, &context, &rh);
    hits += rh.hit.geomID != RTC_INVALID_GEOMETRY_ID;
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["hit_rate"] = double(hits) / double(state.iterations());
  rtcReleaseScene(scene);
  rtcReleaseDevice(device);
}
BENCHMARK(BM_RaycastEmbree);
#endif

// A level file from the embedded table to a Level: container, scene, image decoding, vertices, colliders.
void BM_LoadLevel(benchmark::State& state) {
  // DenseRange(0, 7) runs the indices 0 through 7, so kLevelIds must hold at least eight ids.
  const char* id = kLevelIds[state.range(0)];
  state.SetLabel(id);
  for (auto _ : state) {
    auto level = ulvena::load_level(id, ulvena::load_asset);
    if (!level) state.SkipWithError("level did not load");
    benchmark::DoNotOptimize(level);
  }
}
BENCHMARK(BM_LoadLevel)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

}  // namespace
