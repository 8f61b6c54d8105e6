// The 3D part of a frame: uniform staging, joint upload, and the shadow, main and post passes.
#include "src/renderer/scene_passes.h"

#include <cstring>
#include <string>

#include "src/main/log.h"
#include "src/mesh/joint_texture.h"

namespace ulvena {

namespace {

WGPUIndexFormat index_format(IndexFormat format) {
  return format == IndexFormat::Uint32 ? WGPUIndexFormat_Uint32 : WGPUIndexFormat_Uint16;
}

// Binds a mesh's buffers unless the previous draw used the same mesh (a level's enemies share one cube).
void bind_mesh(WGPURenderPassEncoder pass, const GpuMesh& mesh, const GpuMesh*& bound) {
  if (bound == &mesh) return;
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, mesh.vertex_buffer.get(), 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderSetIndexBuffer(pass, mesh.index_buffer.get(), index_format(mesh.index_format), 0,
                                      WGPU_WHOLE_SIZE);
  bound = &mesh;
}

WGPUBindGroup material_of(const Renderer& renderer, const GpuMesh& mesh) {
  return mesh.material_bind_group ? mesh.material_bind_group.get() : renderer.default_texture_bind_group.get();
}

struct SetAside {
  const DrawItem* item;
  uint32_t offset;
  WGPUBindGroup joints;
};

void record_shadow_pass(const Renderer& r, WGPUCommandEncoder encoder, const DrawLists& lists,
                        WGPUBindGroup character_joints) {
  WGPURenderPassDepthStencilAttachment depth{.view = r.shadow_map_view.get(),
                                             .depthLoadOp = WGPULoadOp_Clear,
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
  wgpuRenderPassEncoderSetPipeline(pass, r.shadow_pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 1, r.default_joint_bind_group.get(), 0, nullptr);
  const GpuMesh* bound = nullptr;
  uint32_t slot = 0;
  auto draw = [&](const DrawItem& item) {
    const auto offset = static_cast<uint32_t>(slot++ * r.shadow_uniform_stride);
    if (!item.in_light_view) return;
    wgpuRenderPassEncoderSetBindGroup(pass, 0, r.shadow_uniform_bind_group.get(), 1, &offset);
    bind_mesh(pass, *item.mesh, bound);
    wgpuRenderPassEncoderDrawIndexed(pass, item.mesh->index_count, 1, 0, 0, 0);
  };
  for (const DrawItem& item : lists.scene) draw(item);
  if (!lists.character.empty()) {
    wgpuRenderPassEncoderSetBindGroup(pass, 1, character_joints, 0, nullptr);
    for (const DrawItem& item : lists.character) draw(item);
  }
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
}

void record_main_pass(const Renderer& r, WGPUCommandEncoder encoder, const DrawLists& lists,
                      WGPUBindGroup character_joints) {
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
  wgpuRenderPassEncoderSetBindGroup(pass, 1, r.shadow_texture_bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass, 3, r.default_joint_bind_group.get(), 0, nullptr);

  static thread_local std::vector<SetAside> set_aside;
  set_aside.clear();
  const GpuMesh* bound = nullptr;
  WGPUBindGroup bound_material = nullptr;
  uint32_t slot = 0;
  auto draw = [&](const DrawItem& item, uint32_t offset) {
    wgpuRenderPassEncoderSetBindGroup(pass, 0, r.uniform_bind_group.get(), 1, &offset);
    WGPUBindGroup material = material_of(r, *item.mesh);
    if (material != bound_material) {
      wgpuRenderPassEncoderSetBindGroup(pass, 2, material, 0, nullptr);
      bound_material = material;
    }
    bind_mesh(pass, *item.mesh, bound);
    wgpuRenderPassEncoderDrawIndexed(pass, item.mesh->index_count, 1, 0, 0, 0);
  };
  auto opaque = [&](const DrawItem& item, WGPUBindGroup joints) {
    const auto offset = static_cast<uint32_t>(slot++ * r.uniform_stride);
    if (!item.in_camera_view) return;
    if (item.mesh->opacity < 1.0f)
      set_aside.push_back({&item, offset, joints});
    else
      draw(item, offset);
  };
  for (const DrawItem& item : lists.scene) opaque(item, r.default_joint_bind_group.get());
  if (!lists.character.empty()) {
    wgpuRenderPassEncoderSetBindGroup(pass, 3, character_joints, 0, nullptr);
    for (const DrawItem& item : lists.character) opaque(item, character_joints);
  }
  if (!set_aside.empty()) {
    wgpuRenderPassEncoderSetPipeline(pass, r.transparent_pipeline.get());
    for (const SetAside& entry : set_aside) {
      const double a = entry.item->mesh->opacity;
      const WGPUColor constant{a, a, a, a};
      wgpuRenderPassEncoderSetBlendConstant(pass, &constant);
      wgpuRenderPassEncoderSetBindGroup(pass, 3, entry.joints, 0, nullptr);
      draw(*entry.item, entry.offset);
    }
  }
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
}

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

Uniforms make_uniforms(const Renderer& renderer, const FrameView& view, const DrawItem& item) {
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
  u.lighting = renderer.lighting_disabled ? 0.0f : 1.0f;
  u.color_tint = {item.tint[0], item.tint[1], item.tint[2]};
  u._pad3 = 0.0f;
  return u;
}

ShadowUniforms make_shadow_uniforms(const FrameView& view, const DrawItem& item) {
  return {view.light_view_projection.m, item.model.m};
}

void stage_uniforms(const Renderer& renderer, const FrameView& view, const DrawLists& lists,
                    std::vector<uint8_t>& main_staging, std::vector<uint8_t>& shadow_staging) {
  const size_t count = lists.size();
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

void record_scene_passes(const Renderer& renderer, WGPUCommandEncoder encoder, const DrawLists& lists,
                         WGPUBindGroup character_joints, WGPUTextureView target) {
  if (!character_joints) character_joints = renderer.default_joint_bind_group.get();
  record_shadow_pass(renderer, encoder, lists, character_joints);
  record_main_pass(renderer, encoder, lists, character_joints);
  record_post_pass(renderer, encoder, target);
}

void draw_scene(Renderer& renderer, WGPUDevice device, WGPUQueue queue, const SceneFrameInput& input,
                WGPUTextureView target) {
  static const Camera kDefaultCamera{};
  static const FrameScene kEmptyScene{};
  const Camera& camera = input.camera ? *input.camera : kDefaultCamera;
  const FrameScene& scene = input.scene ? *input.scene : kEmptyScene;

  const FrameView view =
      compute_frame_view(camera, light_direction_vector(renderer), input.shake, input.unix_seconds);
  DrawLists& lists = renderer.draw_lists;
  build_draw_lists(scene, lists);
  const size_t total = lists.size();
  // The uniform buffers have 512 slots: a longer list would write past them and lose every frame.
  if (limit_draw_lists(lists, kUniformSlots) > 0 && !renderer.draw_overflow_reported) {
    renderer.draw_overflow_reported = true;
    log_line("Frame has " + std::to_string(total) + " draw items; drawing the first " +
             std::to_string(kUniformSlots));
  }

  mark_visibility(lists, view.view_projection, view.light_view_projection,
                  scene.character ? scene.character->skin_matrices : std::span<const Mat4>{});
  stage_uniforms(renderer, view, lists, renderer.uniform_staging, renderer.shadow_uniform_staging);
  if (!lists.scene.empty() || !lists.character.empty()) {
    wgpuQueueWriteBuffer(queue, renderer.shadow_uniform_buffer.get(), 0, renderer.shadow_uniform_staging.data(),
                         renderer.shadow_uniform_staging.size());
    wgpuQueueWriteBuffer(queue, renderer.uniform_buffer.get(), 0, renderer.uniform_staging.data(),
                         renderer.uniform_staging.size());
  }

  WGPUBindGroup character_joints = renderer.default_joint_bind_group.get();
  if (scene.character) {
    upload_joint_matrices(queue, scene.character->joint_texture, scene.character->skin_matrices);
    if (scene.character->joint_bind_group) character_joints = scene.character->joint_bind_group;
  }

  WGPUCommandEncoderDescriptor encoder_desc{.label = {"frame", WGPU_STRLEN}};
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &encoder_desc);
  record_scene_passes(renderer, encoder, lists, character_joints, target);
  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
  wgpuQueueSubmit(queue, 1, &commands);
  wgpuCommandBufferRelease(commands);
  wgpuCommandEncoderRelease(encoder);
}

}  // namespace ulvena
