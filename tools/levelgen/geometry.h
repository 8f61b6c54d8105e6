// Triangle soup building blocks of the generated levels: boxes, cylinders, ramps, heightfields and friends.
#pragma once
#include <cmath>
#include <cstdint>
#include <functional>
#include <vector>

namespace levelgen {

struct V3 {
  float x = 0, y = 0, z = 0;
  friend V3 operator+(V3 a, V3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
  friend V3 operator-(V3 a, V3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
  friend V3 operator*(V3 a, float s) { return {a.x * s, a.y * s, a.z * s}; }
};
inline V3 cross(V3 a, V3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline float dot(V3 a, V3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline V3 normalized(V3 v) {
  const double l = std::sqrt(double(v.x) * v.x + double(v.y) * v.y + double(v.z) * v.z);
  return l > 0 ? V3{float(v.x / l), float(v.y / l), float(v.z / l)} : V3{0, 1, 0};
}

// A rigid placement on the ground: rotate by `yaw` about +y (x towards -z for positive yaw), then move.
struct Frame {
  V3 origin;
  float yaw = 0;
  V3 apply(V3 p) const {
    const float c = std::cos(yaw), s = std::sin(yaw);
    return {origin.x + c * p.x + s * p.z, origin.y + p.y, origin.z - s * p.x + c * p.z};
  }
};

// Distance between two points seen from above (x and z only).
inline float ground_distance(V3 a, V3 b) { return std::sqrt((b.x - a.x) * (b.x - a.x) + (b.z - a.z) * (b.z - a.z)); }

// Positions, normals and texture coordinates with a triangle list; triangles wind counter-clockwise from outside.
struct Geometry {
  std::vector<V3> positions;
  std::vector<V3> normals;
  std::vector<float> uvs;  // two per vertex
  std::vector<uint32_t> indices;

  bool empty() const { return indices.empty(); }
  uint32_t vertex(V3 p, V3 n, float u, float v);
  // A flat quad a, b, c, d (counter-clockwise seen from the side it faces), uv in world units times `uv_scale`.
  void quad(V3 a, V3 b, V3 c, V3 d, float uv_scale = 0.25f);
  void triangle(V3 a, V3 b, V3 c, float uv_scale = 0.25f);
};

// Adds all of `part` to `g`.
void append(Geometry& g, const Geometry& part);
// Axis-aligned box in the frame (x and z half sizes around the origin, from y0 to y1).
void box(Geometry& g, const Frame& f, float hx, float hz, float y0, float y1, float uv_scale = 0.25f,
         bool bottom = false);
// Upright cylinder (or a cone when r1 differs from r0) with `sides` faces and a top cap.
void cylinder(Geometry& g, V3 base, float r0, float r1, float height, int sides, float uv_scale = 0.5f,
              bool top = true);
// Low-poly ellipsoid: `rings` bands of `sides` faces.
void blob(Geometry& g, V3 centre, V3 radii, int sides, int rings, float uv_scale = 0.5f);
// A walkable ramp in the frame rising along +z from (0, y0, 0) to (0, y1, length), with side walls down to y0.
void ramp(Geometry& g, const Frame& f, float half_width, float length, float y0, float y1);
// A heightfield over [x0, x1] x [z0, z1] with square cells of `cell` units.
void heightfield(Geometry& g, float x0, float z0, float x1, float z1, float cell,
                 const std::function<float(float, float)>& height, float uv_scale = 0.125f);
// A strip `width` wide along a polyline, draped `lift` above the heightfield.
void path_strip(Geometry& g, const std::vector<V3>& points, float width, float lift,
                const std::function<float(float, float)>& height, float step = 1.0f);
// Vertical wall panels along a closed or open polyline from y0 to y1, facing left of the travel direction.
void wall_strip(Geometry& g, const std::vector<V3>& points, float y0, float y1, bool closed, float uv_scale = 0.2f);
// Two crossed vertical quads (grass, bushes): `width` wide, `height` tall, uv 0..1.
void cross_card(Geometry& g, V3 base, float width, float height, float yaw);

}  // namespace levelgen
