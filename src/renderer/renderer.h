// Renderer: the long-lived GPU objects of the 3D scene (pipelines, shadow map, targets, uniform slots).
#pragma once
#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_ref.h"
#include "platform/gpu/staging.h"
#include "src/base/math.h"
#include "src/renderer/draw_list.h"

namespace ulvena {

using gpu::GpuRef;

inline constexpr uint32_t kShadowMapSize = 4096;  // texels a side

// The most pixels the window-size targets and the surface hold: 4096 x 4096, so 128 MB of scene texture and 64 MB
// of depth at most, however large the window. Every common screen up to 4K (and 5K) fits whole.
inline constexpr uint64_t kMaxTargetPixels = 1ull << 24;

struct TargetSize {
  uint32_t width = 1;
  uint32_t height = 1;
};

// The size of the targets and the surface for a window of `width` x `height`: each side at least 1 and at most
// `side_limit` (the device's texture limit), then, beyond kMaxTargetPixels, both sides scaled down by one factor
// (rounded down, at least 1) so that the aspect stays. The post pass stretches the scene over the surface, and the
// surface is stretched over the window.
TargetSize held_target_size(uint32_t width, uint32_t height, uint32_t side_limit);

// One draw of the main pass: the item, its uniform slot's byte offset and its joint group.
struct PassDraw {
  const DrawItem* item;
  uint32_t offset;
  WGPUBindGroup joints;
};

// The main pass's sorting of the draw lists, kept between frames so that it allocates nothing once warmed up.
struct MainPassScratch {
  std::vector<PassDraw> set_aside;       // translucent: drawn last, in list order
  std::vector<PassDraw> opaques;         // drawn in `order`
  std::vector<float> reach;              // per opaque draw: squared distance of its farthest point from the eye
  std::vector<WGPUBindGroup> materials;  // per opaque draw: its material group
  std::vector<uint32_t> order;           // indices into `opaques`
};

struct Renderer {
  GpuRef<WGPUTextureView> shadow_map_view;           // "shadow map", 4096 x 4096 Depth32Float
  GpuRef<WGPUTextureView> depth_view;                // window-size "depth texture"
  GpuRef<WGPUTextureView> scene_view;                // window-size Rgba16Float "scene texture"
  GpuRef<WGPURenderPipeline> render_pipeline;        // opaque scene draws
  GpuRef<WGPURenderPipeline> transparent_pipeline;   // translucent draws with the blend constant
  GpuRef<WGPURenderPipeline> shadow_pipeline;        // depth-only draws into the shadow map
  GpuRef<WGPURenderPipeline> shadow_clear_pipeline;  // far depth over the scissor rectangle of the map
  GpuRef<WGPUBuffer> uniform_buffer;                 // 512 Uniforms slots
  GpuRef<WGPUBuffer> shadow_uniform_buffer;          // 512 ShadowUniforms slots
  GpuRef<WGPUBindGroup> uniform_bind_group;
  GpuRef<WGPUBindGroup> shadow_uniform_bind_group;
  GpuRef<WGPUBindGroup> shadow_texture_bind_group;  // shadow map view and comparison sampler
  GpuRef<WGPURenderPipeline> post_pipeline;         // scene texture onto the surface
  GpuRef<WGPUBindGroupLayout> post_bind_group_layout;
  GpuRef<WGPUBindGroup> post_bind_group;  // scene view and post sampler
  GpuRef<WGPUSampler> post_sampler;
  GpuRef<WGPUBindGroupLayout> material_bind_group_layout;  // every level and model texture group
  GpuRef<WGPUBindGroup> default_texture_bind_group;        // the 1x1 white texture
  GpuRef<WGPUBindGroupLayout> joint_bind_group_layout;     // every character's joint texture group
  GpuRef<WGPUBindGroup> default_joint_bind_group;          // identity joint matrix
  uint32_t width = 1;                                      // size of the depth and scene targets, pixels, at least 1
  uint32_t height = 1;
  uint64_t uniform_stride = 272;  // bytes between two Uniforms slots
  uint64_t shadow_uniform_stride = 128;
  std::array<float, 3> light_direction{0.30304578f, -0.80812204f, 0.50507623f};  // normalize(3, -8, 5)
  float ambient_strength = 0.3f;
  std::array<float, 3> light_color{1.0f, 0.95f, 0.85f};
  std::array<float, 3> fog_color{0.4f, 0.6f, 0.9f};  // sRGB-encoded
  float fog_density = 0.014f;
  bool lighting_disabled = false;  // toggled by F5

  // Per-frame scratch kept between frames so that drawing allocates nothing once warmed up.
  DrawLists draw_lists;
  std::vector<EnemyDraw> enemy_draws;  // the enemies' part of the frame scene
  std::vector<Vector> shot_positions;  // the player's shots in the frame scene
  std::vector<uint8_t> uniform_staging;
  std::vector<uint8_t> shadow_uniform_staging;
  MainPassScratch main_pass;
  bool draw_overflow_reported = false;  // the "more than 512 draws" line is printed once
  // What a level's upload goes through (upload_level); kept mapped from one door to the next.
  std::unique_ptr<gpu::StagingBuffer> level_staging = std::make_unique<gpu::StagingBuffer>();
};

// Builds every object of the Renderer from the window's configuration (format and size). Errors of GPU object
// creation are left to the GPU library's own reporting.
Renderer create_renderer(WGPUDevice device, WGPUQueue queue, const gpu::SurfaceConfig& config);

// A new "depth texture" (Depth32Float, render attachment) of at least 1 x 1, as its default view.
GpuRef<WGPUTextureView> create_depth_texture(WGPUDevice device, uint32_t width, uint32_t height);

struct SceneTarget {
  GpuRef<WGPUTextureView> scene_view;
  GpuRef<WGPUBindGroup> post_bind_group;
};
// A new "scene texture" (Rgba16Float) of at least 1 x 1 and the "post bind group" that samples it.
SceneTarget create_scene_target(WGPUDevice device, WGPUBindGroupLayout post_layout, WGPUSampler post_sampler,
                                uint32_t width, uint32_t height);

// The resize rule: new depth and scene targets when the window's size held by held_target_size (to the device's
// texture limit and kMaxTargetPixels) differs from the renderer's size; an unchanged size rebuilds nothing. True
// when the targets were rebuilt.
bool resize_render_targets(Renderer& renderer, WGPUDevice device, uint32_t width, uint32_t height);

Vector light_direction_vector(const Renderer& renderer);

}  // namespace ulvena
