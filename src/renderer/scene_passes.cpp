// The 3D part of a frame: uniform staging, joint upload, and the shadow, main and post passes.
#include "src/renderer/scene_passes.h"

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>

#include "src/base/log.h"
#include "src/renderer/joint_texture.h"
#include "src/renderer/shadow_culling.h"

namespace ulvena {

namespace {

// Any value other than IndexFormat::Uint32 is treated as 16-bit indices.
WGPUIndexFormat index_format(IndexFormat format) {
  return format == IndexFormat::Uint32 ? WGPUIndexFormat_Uint32 : WGPUIndexFormat_Uint16;
}

// Binds a mesh's buffers unless the previous draw used the same mesh (a level's enemies share one cube).
void bind_mesh(WGPURenderPassEncoder pass, const GpuMesh& mesh, const GpuMesh*& bound) {
  // The check compares addresses, not buffers, so two distinct GpuMesh objects are rebound even if
  // they share buffers. Callers start `bound` as nullptr at the beginning of each pass, since a
  // new pass encoder has no vertex or index buffer set.
  if (bound == &mesh) return;
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, mesh.vertex_buffer.get(), 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderSetIndexBuffer(pass, mesh.index_buffer.get(), index_format(mesh.index_format), 0,
                                      WGPU_WHOLE_SIZE);
  bound = &mesh;
}

// Meshes without their own material bind group draw with the renderer's default texture bind
// group, so each draw has a group 2 to compare against and bind.
WGPUBindGroup material_of(const Renderer& renderer, const GpuMesh& mesh) {
  return mesh.material_bind_group ? mesh.material_bind_group.get() : renderer.default_texture_bind_group.get();
}

// Whether the uniform slot at `offset` holds the same bytes as the bound one (level meshes all draw with the
// identity matrix and the same tint): then the draw keeps the bound slot, since rebinding the group with a new
// dynamic offset costs the software device more than a small draw.
bool same_slot_contents(const std::vector<uint8_t>& staging, std::optional<uint32_t> bound, uint32_t offset,
                        size_t size) {
  // No slot has been bound yet in this pass (the first draw), so the group has to be set.
  if (!bound) return false;
  // It is the same slot, so the bytes are trivially equal and no comparison is needed.
  if (*bound == offset) return true;
  // A slot whose record would reach past the staging data counts as different, so the caller
  // rebinds instead of reading out of range. For example, with 512 staged bytes, bound 256, offset
  // 384 and size 256, the check gives 640 > 512, so the result is false.
  if (size_t(std::max(*bound, offset)) + size > staging.size()) return false;
  return std::memcmp(staging.data() + *bound, staging.data() + offset, size) == 0;
}

// This is the depth-only pass into the shadow map. Items are numbered in the scene-then-character
// order used by stage_uniforms, so item k reads offset k × shadow_uniform_stride. Scene items draw
// with the default joint group at group 1; character items draw with `character_joints`.
void record_shadow_pass(const Renderer& r, WGPUCommandEncoder encoder, const DrawLists& lists,
                        WGPUBindGroup character_joints) {
  // With the rectangle the visible fragments read known, only its texels are cleared (by the clear pipeline)
  // and drawn: the rest of the 4096 x 4096 map keeps whatever it held, since nothing samples it this frame.
  const std::optional<TexelRect> texels =
      lists.shadow_rect ? std::optional(shadow_texels(*lists.shadow_rect, kShadowMapSize)) : std::nullopt;
  // When a rectangle is known, the old depth is loaded and only the scissored texels are reset by
  // the clear pipeline. Otherwise the whole map is cleared to 1.0, the far depth.
  WGPURenderPassDepthStencilAttachment depth{.view = r.shadow_map_view.get(),
                                             .depthLoadOp = texels ? WGPULoadOp_Load : WGPULoadOp_Clear,
                                             .depthStoreOp = WGPUStoreOp_Store,
                                             .depthClearValue = 1.0f,
                                             .depthReadOnly = 0,
                                             .stencilLoadOp = WGPULoadOp_Undefined,
                                             .stencilStoreOp = WGPUStoreOp_Undefined};
  WGPURenderPassDescriptor desc{.label = {"shadow pass", WGPU_STRLEN},
                                .colorAttachmentCount = 0,
                                .colorAttachments = nullptr,
                                .depthStencilAttachment = &depth};
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &desc);
  if (texels) {
    if (texels->width == 0) {  // no visible fragment reads the map: nothing to clear or draw
      wgpuRenderPassEncoderEnd(pass);
      wgpuRenderPassEncoderRelease(pass);
      return;
    }
    // The scissor stays set for the rest of the pass, so the shadow draws below also write only
    // inside the rectangle.
    wgpuRenderPassEncoderSetScissorRect(pass, texels->x, texels->y, texels->width, texels->height);
    wgpuRenderPassEncoderSetPipeline(pass, r.shadow_clear_pipeline.get());
    // This draws three vertices with no vertex buffer: the shadow shader's clear_vertex triangle
    // at depth 1.0 covers the map, and the scissor limits it to the rectangle.
    wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  }
  wgpuRenderPassEncoderSetPipeline(pass, r.shadow_pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 1, r.default_joint_bind_group.get(), 0, nullptr);
  const GpuMesh* bound = nullptr;
  std::optional<uint32_t> bound_offset;
  uint32_t slot = 0;
  auto draw = [&](const DrawItem& item) {
    // The counter advances before the visibility check, so skipped items still use up their slot.
    // With a stride of 256, the fourth item reads offset 768 whether or not the first three were
    // drawn.
    const auto offset = static_cast<uint32_t>(slot++ * r.shadow_uniform_stride);
    if (!item.in_light_view) return;
    // An item may draw from an earlier item's slot when the bytes match, because equal bytes give
    // the shader identical inputs.
    if (!same_slot_contents(r.shadow_uniform_staging, bound_offset, offset, sizeof(ShadowUniforms))) {
      wgpuRenderPassEncoderSetBindGroup(pass, 0, r.shadow_uniform_bind_group.get(), 1, &offset);
      bound_offset = offset;
    }
    bind_mesh(pass, *item.mesh, bound);
    wgpuRenderPassEncoderDrawIndexed(pass, item.mesh->index_count, 1, 0, 0, 0);
  };
  for (const DrawItem& item : lists.scene) draw(item);
  // Group 1 is switched to the character's joints only when there are character items; they come
  // after every scene item, matching the staging order.
  if (!lists.character.empty()) {
    wgpuRenderPassEncoderSetBindGroup(pass, 1, character_joints, 0, nullptr);
    for (const DrawItem& item : lists.character) draw(item);
  }
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
}

// This is the colour and depth pass into the scene texture. Each visible item is first sorted:
// opacity below 1 goes to the set-aside list, everything else goes to the opaque list along with
// its reach and material. Opaque items are reordered by order_opaque_draws and drawn with the main
// pipeline. Translucent items follow in list order with the transparent pipeline. Groups 0, 2 and
// 3 and the mesh buffers are set only when they change.
void record_main_pass(const Renderer& r, MainPassScratch& scratch, WGPUCommandEncoder encoder, const DrawLists& lists,
                      Vector eye, WGPUBindGroup character_joints) {
  WGPURenderPassColorAttachment color{.view = r.scene_view.get(),
                                      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
                                      .resolveTarget = nullptr,
                                      .loadOp = WGPULoadOp_Clear,
                                      .storeOp = WGPUStoreOp_Store,
                                      .clearValue = kSceneClearColor};
  WGPURenderPassDepthStencilAttachment depth{.view = r.depth_view.get(),
                                             .depthLoadOp = WGPULoadOp_Clear,
                                             .depthStoreOp = WGPUStoreOp_Store,
                                             .depthClearValue = 1.0f,
                                             .depthReadOnly = 0,
                                             .stencilLoadOp = WGPULoadOp_Undefined,
                                             .stencilStoreOp = WGPUStoreOp_Undefined};
  WGPURenderPassDescriptor desc{.label = {"main pass", WGPU_STRLEN},
                                .colorAttachmentCount = 1,
                                .colorAttachments = &color,
                                .depthStencilAttachment = &depth};
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &desc);
  wgpuRenderPassEncoderSetPipeline(pass, r.render_pipeline.get());
  // Group 1 (the shadow map and its comparison sampler) is the same for every draw, so it is bound
  // once per pass.
  wgpuRenderPassEncoderSetBindGroup(pass, 1, r.shadow_texture_bind_group.get(), 0, nullptr);

  // The scratch vectors belong to the renderer and are cleared rather than rebuilt each frame,
  // which keeps their capacity. `order` is refilled by order_opaque_draws.
  auto& [set_aside, opaques, reach, materials, order] = scratch;
  set_aside.clear();
  opaques.clear();
  reach.clear();
  materials.clear();
  const GpuMesh* bound = nullptr;
  std::optional<uint32_t> bound_offset;
  // These start null, so the first draw with a non-null material or joint group binds it.
  WGPUBindGroup bound_material = nullptr;
  WGPUBindGroup bound_joints = nullptr;
  uint32_t slot = 0;
  auto draw = [&](const DrawItem& item, uint32_t offset, WGPUBindGroup joints) {
    if (joints != bound_joints) {
      wgpuRenderPassEncoderSetBindGroup(pass, 3, joints, 0, nullptr);
      bound_joints = joints;
    }
    if (!same_slot_contents(r.uniform_staging, bound_offset, offset, sizeof(Uniforms))) {
      wgpuRenderPassEncoderSetBindGroup(pass, 0, r.uniform_bind_group.get(), 1, &offset);
      bound_offset = offset;
    }
    WGPUBindGroup material = material_of(r, *item.mesh);
    if (material != bound_material) {
      wgpuRenderPassEncoderSetBindGroup(pass, 2, material, 0, nullptr);
      bound_material = material;
    }
    bind_mesh(pass, *item.mesh, bound);
    wgpuRenderPassEncoderDrawIndexed(pass, item.mesh->index_count, 1, 0, 0, 0);
  };
  auto sort_out = [&](const DrawItem& item, WGPUBindGroup joints) {
    // The slot numbering matches stage_uniforms and the shadow pass: the counter advances for
    // hidden items too.
    const auto offset = static_cast<uint32_t>(slot++ * r.uniform_stride);
    if (!item.in_camera_view) return;
    // Translucent items are not sorted by distance; they draw in scene-then-character list order
    // after every opaque item.
    if (item.mesh->opacity < 1.0f) {
      set_aside.push_back({&item, offset, joints});
    } else {
      opaques.push_back({&item, offset, joints});
      // `reach` and `materials` run parallel to `opaques`: index i in each describes opaques[i],
      // which is what the indices in `order` point back into.
      reach.push_back(farthest_distance_squared(item, eye));
      materials.push_back(material_of(r, *item.mesh));
    }
  };
  for (const DrawItem& item : lists.scene) sort_out(item, r.default_joint_bind_group.get());
  for (const DrawItem& item : lists.character) sort_out(item, character_joints);
  order_opaque_draws(reach, materials, order);
  for (uint32_t i : order) draw(*opaques[i].item, opaques[i].offset, opaques[i].joints);
  if (!set_aside.empty()) {
    wgpuRenderPassEncoderSetPipeline(pass, r.transparent_pipeline.get());
    for (const PassDraw& entry : set_aside) {
      // The item's opacity fills all four blend-constant channels for the transparent pipeline's
      // constant blend. For example, opacity 0.4 gives {0.4, 0.4, 0.4, 0.4}.
      const double a = entry.item->mesh->opacity;
      const WGPUColor constant{a, a, a, a};
      wgpuRenderPassEncoderSetBlendConstant(pass, &constant);
      draw(*entry.item, entry.offset, entry.joints);
    }
  }
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
}

// This full-screen pass clears `target` to opaque black, then draws the post shader's three-vertex
// triangle. That triangle samples the scene texture through post_bind_group.
void record_post_pass(const Renderer& r, WGPUCommandEncoder encoder, WGPUTextureView target) {
  WGPURenderPassColorAttachment color{.view = target,
                                      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
                                      .resolveTarget = nullptr,
                                      .loadOp = WGPULoadOp_Clear,
                                      .storeOp = WGPUStoreOp_Store,
                                      .clearValue = {0.0, 0.0, 0.0, 1.0}};
  WGPURenderPassDescriptor desc{
      .label = {"post pass", WGPU_STRLEN}, .colorAttachmentCount = 1, .colorAttachments = &color};
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &desc);
  wgpuRenderPassEncoderSetPipeline(pass, r.post_pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, r.post_bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
}

}  // namespace

float farthest_distance_squared(const DrawItem& item, Vector eye) {
  const GpuMesh& mesh = *item.mesh;
  // A mesh without bounds is measured by its transformed origin only.
  if (!mesh.has_bounds) {
    const Vector d = transform_point(item.model, {0, 0, 0}) - eye;
    return d.x * d.x + d.y * d.y + d.z * d.z;
  }
  float farthest = 0.0f;
  // Bits 0, 1 and 2 of i pick max or min on x, y and z. For example, i = 5 gives (max x, min y,
  // max z). Each corner goes through the model matrix before it is measured, so rotated and scaled
  // boxes are covered. The distances stay squared because ordering does not need the root.
  for (int i = 0; i < 8; ++i) {
    const Vector corner{(i & 1) ? mesh.bounds_max[0] : mesh.bounds_min[0],
                        (i & 2) ? mesh.bounds_max[1] : mesh.bounds_min[1],
                        (i & 4) ? mesh.bounds_max[2] : mesh.bounds_min[2]};
    const Vector d = transform_point(item.model, corner) - eye;
    farthest = std::max(farthest, d.x * d.x + d.y * d.y + d.z * d.z);
  }
  return farthest;
}

void order_opaque_draws(std::span<const float> reach, std::span<const WGPUBindGroup> materials,
                        std::vector<uint32_t>& order) {
  // The result starts as the identity permutation. The stable sort by ascending reach then keeps
  // list order among equal reaches.
  order.resize(reach.size());
  for (uint32_t i = 0; i < order.size(); ++i) order[i] = i;
  std::stable_sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return reach[a] < reach[b]; });
  WGPUBindGroup current = nullptr;
  // This is a greedy walk. At position k, the first entry among order[k .. k+kMaterialWindow-1]
  // whose material equals the one last placed is rotated into k, and the skipped entries shift one
  // place later. If none matches, the nearest-first entry stays. For example, materials A B A:
  // after k = 0 the current material is A, and at k = 1 the window finds A at j = 2, so the
  // rotation yields A A B.
  for (size_t k = 0; k < order.size(); ++k) {
    const size_t end = std::min(order.size(), k + kMaterialWindow);
    for (size_t j = k; j < end; ++j) {
      if (materials[order[j]] != current) continue;
      std::rotate(order.begin() + k, order.begin() + j, order.begin() + j + 1);
      break;
    }
    current = materials[order[k]];
  }
}

// The record is filled in the field order of the WGSL Uniforms struct. The tint's fourth component
// travels in the shininess field.
Uniforms make_uniforms(const Renderer& renderer, const FrameView& view, const DrawItem& item) {
  // Value-initialised, so padding and any field not assigned below start at zero.
  Uniforms u{};
  u.view_projection = view.view_projection.m;
  u.model = item.model.m;
  u.light_view_projection = view.light_view_projection.m;
  u.light_direction = renderer.light_direction;
  u.ambient_strength = renderer.ambient_strength;
  u.light_color = renderer.light_color;
  u.fog_density = renderer.fog_density;
  u.camera_position = {view.camera_position.x, view.camera_position.y, view.camera_position.z};
  u.shininess = item.tint[3];
  u.fog_color = renderer.fog_color;
  // The fragment shader uses this as the mix weight between the plain base colour (0) and the lit
  // colour (1).
  u.lighting = renderer.lighting_disabled ? 0.0f : 1.0f;
  u.color_tint = {item.tint[0], item.tint[1], item.tint[2]};
  u._pad3 = 0.0f;
  return u;
}

// The record holds only the two matrices the shadow vertex shader multiplies.
ShadowUniforms make_shadow_uniforms(const FrameView& view, const DrawItem& item) {
  return {view.light_view_projection.m, item.model.m};
}

void stage_uniforms(const Renderer& renderer, const FrameView& view, const DrawLists& lists,
                    std::vector<uint8_t>& main_staging, std::vector<uint8_t>& shadow_staging) {
  const size_t count = lists.size();
  // assign resizes and zero-fills both arrays on every call. For example, 3 items with a stride of
  // 256 give 768 bytes, with records at 0, 256 and 512. Bytes past each record up to the stride
  // stay zero.
  main_staging.assign(count * renderer.uniform_stride, 0);
  shadow_staging.assign(count * renderer.shadow_uniform_stride, 0);
  size_t slot = 0;
  auto stage = [&](const DrawItem& item) {
    const ShadowUniforms shadow = make_shadow_uniforms(view, item);
    std::memcpy(shadow_staging.data() + slot * renderer.shadow_uniform_stride, &shadow, sizeof(shadow));
    const Uniforms main = make_uniforms(renderer, view, item);
    std::memcpy(main_staging.data() + slot * renderer.uniform_stride, &main, sizeof(main));
    ++slot;
  };
  for (const DrawItem& item : lists.scene) stage(item);
  for (const DrawItem& item : lists.character) stage(item);
}

void record_scene_passes(Renderer& renderer, WGPUCommandEncoder encoder, const DrawLists& lists, Vector eye,
                         WGPUBindGroup character_joints, WGPUTextureView target) {
  // A null joint group is replaced by the default one, so neither pass binds null for the
  // character items.
  if (!character_joints) character_joints = renderer.default_joint_bind_group.get();
  // The passes are recorded into one encoder in this order: the shadow map is written before the
  // main pass samples it, and the scene texture is written before the post pass reads it.
  record_shadow_pass(renderer, encoder, lists, character_joints);
  record_main_pass(renderer, renderer.main_pass, encoder, lists, eye, character_joints);
  record_post_pass(renderer, encoder, target);
}

void draw_scene(Renderer& renderer, WGPUDevice device, WGPUQueue queue, const SceneFrameInput& input,
                WGPUTextureView target) {
  // Missing camera or scene pointers fall back to function-local static defaults. A frame with
  // neither still clears the scene texture and runs the post pass onto `target`.
  static const Camera kDefaultCamera{};
  static const FrameScene kEmptyScene{};
  const Camera& camera = input.camera ? *input.camera : kDefaultCamera;
  const FrameScene& scene = input.scene ? *input.scene : kEmptyScene;

  // A level's upload waiting in the staging buffer goes to the GPU ahead of the frame that draws it.
  if (renderer.level_staging) renderer.level_staging->submit();
  const FrameView view = compute_frame_view(camera, light_direction_vector(renderer), input.shake, input.unix_seconds);
  DrawLists& lists = renderer.draw_lists;
  build_draw_lists(scene, lists);
  // The count is taken before limit_draw_lists trims the lists, so the message reports the
  // untrimmed size.
  const size_t total = lists.size();
  // The uniform buffers have 512 slots: a longer list would write past them and lose every frame.
  if (limit_draw_lists(lists, kUniformSlots) > 0 && !renderer.draw_overflow_reported) {
    // The flag lives in the renderer, so the message is logged at most once per renderer rather
    // than every frame.
    renderer.draw_overflow_reported = true;
    log_line("Frame has " + std::to_string(total) + " draw items; drawing the first " + std::to_string(kUniformSlots));
  }

  // Both view-projection matrices are passed, along with the character's skin matrices; an empty
  // span is passed when there is no character.
  mark_visibility(lists, view.view_projection, view.light_view_projection,
                  scene.character ? scene.character->skin_matrices : std::span<const Mat4>{});
  stage_uniforms(renderer, view, lists, renderer.uniform_staging, renderer.shadow_uniform_staging);
  // With no items both staging arrays are empty, so the writes are skipped. Otherwise they are
  // queued before the submit below, as record_scene_passes requires.
  if (!lists.scene.empty() || !lists.character.empty()) {
    wgpuQueueWriteBuffer(queue, renderer.shadow_uniform_buffer.get(), 0, renderer.shadow_uniform_staging.data(),
                         renderer.shadow_uniform_staging.size());
    wgpuQueueWriteBuffer(queue, renderer.uniform_buffer.get(), 0, renderer.uniform_staging.data(),
                         renderer.uniform_staging.size());
  }

  // The joint matrices are uploaded to the character's texture even when it has no bind group; in
  // that case the default group is drawn with.
  WGPUBindGroup character_joints = renderer.default_joint_bind_group.get();
  if (scene.character) {
    upload_joint_matrices(queue, scene.character->joint_texture, scene.character->skin_matrices);
    if (scene.character->joint_bind_group) character_joints = scene.character->joint_bind_group;
  }

  WGPUCommandEncoderDescriptor encoder_desc{.label = {"frame", WGPU_STRLEN}};
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &encoder_desc);
  record_scene_passes(renderer, encoder, lists, view.camera_position, character_joints, target);
  gpu::submit(queue, encoder);
}

}  // namespace ulvena
