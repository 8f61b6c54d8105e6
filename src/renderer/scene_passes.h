// The 3D part of a frame: uniform staging, joint upload, and the shadow, main and post passes.
#pragma once
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "src/camera/camera.h"
#include "src/renderer/draw_list.h"
#include "src/renderer/matrix.h"
#include "src/renderer/renderer.h"
#include "src/renderer/uniforms.h"

namespace ulvena {

// The colour the main pass clears the scene texture to.
inline constexpr WGPUColor kSceneClearColor{0.1337, 0.3255, 0.793, 1.0};

// Squared distance from `eye` to the farthest corner of the item's box (to its origin when the mesh has no
// bounds): small things near the eye come first, the ground, whose box reaches the far end of the level, last.
float farthest_distance_squared(const DrawItem& item, Vector eye);

// How many of the next draws are searched for one with the material already bound.
inline constexpr size_t kMaterialWindow = 8;

// The order of the opaque draws: by `reach` (farthest_distance_squared), nearest first, so that the depth test
// rejects what they hide before it is shaded (each fragment costs 16 shadow taps); equal reaches keep their
// order. Then, walking that order, a draw among the next kMaterialWindow ones whose material is the one already
// bound moves up (the first such): rebinding a material costs the software device about as much as a small draw.
void order_opaque_draws(std::span<const float> reach, std::span<const WGPUBindGroup> materials,
                        std::vector<uint32_t>& order);

// The Uniforms record of one draw.
Uniforms make_uniforms(const Renderer& renderer, const FrameView& view, const DrawItem& item);
ShadowUniforms make_shadow_uniforms(const FrameView& view, const DrawItem& item);

// Zero-filled staging arrays of (items x stride) bytes with slot k's record at k x stride: scene items first,
// then character items.
void stage_uniforms(const Renderer& renderer, const FrameView& view, const DrawLists& lists,
                    std::vector<uint8_t>& main_staging, std::vector<uint8_t>& shadow_staging);

// Records the shadow pass into the shadow map, the main pass into the scene texture (opaque items nearest to
// `eye` first, then the translucent ones in list order with the constant blend) and the post pass onto
// `target`. The staged uniforms must already be on their way (queue writes before the submit).
void record_scene_passes(Renderer& renderer, WGPUCommandEncoder encoder, const DrawLists& lists, Vector eye,
                         WGPUBindGroup character_joints, WGPUTextureView target);

// What one frame's 3D work needs besides the Renderer.
struct SceneFrameInput {
  const Camera* camera = nullptr;
  float shake = 0.0f;         // camera-shake amount
  double unix_seconds = 0.0;  // wall-clock time for the shake
  const FrameScene* scene = nullptr;
};

// Draws the frame's 3D part onto `target`: matrices, draw lists (at most 512 items; the first overflow is
// reported once), the two uniform writes, the character's joint upload, the three passes and the submit.
void draw_scene(Renderer& renderer, WGPUDevice device, WGPUQueue queue, const SceneFrameInput& input,
                WGPUTextureView target);

}  // namespace ulvena
