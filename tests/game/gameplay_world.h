// Small worlds and the fixed step shared by the gameplay tests.
#pragma once
#include <vector>

#include "hullark/hullark.h"

namespace ulvena::testing {

// The frame step's dt: 16,666,666 ns as f32.
inline constexpr float kDt = 0.0166666657f;

// A square floor of side 2*half at height y, facing up.
inline hullark::MeshCollider floor_collider(float y = 0.0f, float half = 100.0f) {
  std::vector<hullark::Vector> p{{-half, y, -half}, {-half, y, half}, {half, y, half}, {half, y, -half}};
  return hullark::build_mesh_collider(p, std::vector<uint32_t>{0, 1, 2, 0, 2, 3});
}

inline hullark::ColliderSet flat_floor() { return hullark::ColliderSet({floor_collider()}); }

// The floor and one wall triangle in the plane z = wall_z, facing -z, high above the floor.
inline hullark::ColliderSet floor_and_wall(float wall_z) {
  std::vector<hullark::Vector> p{{-50, -10, wall_z}, {50, -10, wall_z}, {0, 40, wall_z}};
  return hullark::ColliderSet({floor_collider(), hullark::build_mesh_collider(p, std::vector<uint32_t>{0, 1, 2})});
}

}  // namespace ulvena::testing
