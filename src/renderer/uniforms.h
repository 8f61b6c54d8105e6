// The per-draw uniform records of the basic and shadow shaders, and the slot strides of their buffers.
#pragma once
#include <array>
#include <cstddef>
#include <cstdint>

namespace ulvena {

// Mirrors the basic shader's `Uniforms` (group 0, binding 0): 272 bytes, matrices column-major.
struct Uniforms {
  std::array<float, 16> view_projection;  // camera projection x view, shake applied
  std::array<float, 16> model;
  std::array<float, 16> light_view_projection;
  std::array<float, 3> light_direction;
  float ambient_strength;  // carried, not read by the shader
  std::array<float, 3> light_color;
  float fog_density;
  std::array<float, 3> camera_position;
  float shininess;                 // carried, not read by the shader
  std::array<float, 3> fog_color;  // sRGB-encoded
  float lighting;                  // 1, or 0 while the lighting is off
  std::array<float, 3> color_tint;
  float _pad3;
};
static_assert(sizeof(Uniforms) == 272);
static_assert(offsetof(Uniforms, model) == 64 && offsetof(Uniforms, light_view_projection) == 128);
static_assert(offsetof(Uniforms, light_direction) == 192 && offsetof(Uniforms, ambient_strength) == 204);
static_assert(offsetof(Uniforms, light_color) == 208 && offsetof(Uniforms, fog_density) == 220);
static_assert(offsetof(Uniforms, camera_position) == 224 && offsetof(Uniforms, shininess) == 236);
static_assert(offsetof(Uniforms, fog_color) == 240 && offsetof(Uniforms, lighting) == 252);
static_assert(offsetof(Uniforms, color_tint) == 256 && offsetof(Uniforms, _pad3) == 268);

// Mirrors the shadow shader's `ShadowUniforms`: 128 bytes.
struct ShadowUniforms {
  std::array<float, 16> light_view_projection;
  std::array<float, 16> model;
};
static_assert(sizeof(ShadowUniforms) == 128 && offsetof(ShadowUniforms, model) == 64);

// Each uniform buffer holds this many per-draw slots; a frame draws at most this many items.
inline constexpr uint32_t kUniformSlots = 512;

// `size` rounded up to a multiple of the device's minimum uniform-buffer offset alignment (a power of two on
// any conforming device; 0 is taken as 1 rather than divided by).
constexpr uint64_t uniform_stride(uint64_t size, uint32_t alignment) {
  const uint64_t a = alignment == 0 ? 1 : alignment;
  return (size + a - 1) / a * a;
}

}  // namespace ulvena
