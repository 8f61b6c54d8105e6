// create_renderer and the size-dependent targets: layouts, pipelines, shadow map, uniform slots, defaults.
#include "src/renderer/renderer.h"

#include <algorithm>
#include <cmath>
#include <initializer_list>

#include "platform/gpu/bindings.h"
#include "platform/gpu/builders.h"
#include "src/mesh/vertex.h"
#include "src/renderer/shaders.h"
#include "src/renderer/uniforms.h"

namespace ulvena {

namespace {

using gpu::create_bind_group;
using gpu::create_bind_group_layout;
using gpu::create_pipeline_layout;
using gpu::create_sampler;
using gpu::create_shader;
using gpu::create_texture;
using gpu::create_view;
using gpu::sampler_binding;
using gpu::sampler_entry;
using gpu::texture_entry;
using gpu::uniform_entry;
using gpu::view_binding;

// Wraps a NUL-terminated text for WebGPU; WGPU_STRLEN has the library measure it, so the text must
// stay terminated and alive while a descriptor holding it is used (string literals here).
WGPUStringView label(const char* text) { return {text, WGPU_STRLEN}; }

// The Vertex of every scene pipeline: stride 76, locations 0 to 5.
constexpr WGPUVertexAttribute kVertexAttributes[6] = {
    {.format = WGPUVertexFormat_Float32x3, .offset = offsetof(Vertex, position), .shaderLocation = 0},
    {.format = WGPUVertexFormat_Float32x3, .offset = offsetof(Vertex, normal), .shaderLocation = 1},
    {.format = WGPUVertexFormat_Float32x3, .offset = offsetof(Vertex, color), .shaderLocation = 2},
    {.format = WGPUVertexFormat_Float32x2, .offset = offsetof(Vertex, uv), .shaderLocation = 3},
    {.format = WGPUVertexFormat_Uint32x4, .offset = offsetof(Vertex, joints), .shaderLocation = 4},
    {.format = WGPUVertexFormat_Float32x4, .offset = offsetof(Vertex, weights), .shaderLocation = 5},
};
// The one vertex buffer layout every buffer-reading pipeline points at: one buffer stepped per
// vertex, stride sizeof(Vertex), the six attributes above.
constexpr WGPUVertexBufferLayout kVertexLayout{.stepMode = WGPUVertexStepMode_Vertex,
                                               .arrayStride = sizeof(Vertex),
                                               .attributeCount = 6,
                                               .attributes = kVertexAttributes};

// Source times one plus destination times zero: the fragment's value overwrites the target; used
// by the opaque and post pipelines and for the transparent pipeline's alpha.
constexpr WGPUBlendComponent kReplace{
    .operation = WGPUBlendOperation_Add, .srcFactor = WGPUBlendFactor_One, .dstFactor = WGPUBlendFactor_Zero};

// Counter-clockwise faces are front; the scene and shadow pipelines cull back faces, and the
// shadow clear and post pipelines, which read no vertex buffers, cull none.
WGPUPrimitiveState triangles(WGPUCullMode cull) {
  return {.topology = WGPUPrimitiveTopology_TriangleList,
          .stripIndexFormat = WGPUIndexFormat_Undefined,
          .frontFace = WGPUFrontFace_CCW,
          .cullMode = cull,
          .unclippedDepth = 0};
}

// The stencil is never tested or changed; Depth32Float has no stencil bits.
constexpr WGPUStencilFaceState kNoStencil{.compare = WGPUCompareFunction_Always,
                                          .failOp = WGPUStencilOperation_Keep,
                                          .depthFailOp = WGPUStencilOperation_Keep,
                                          .passOp = WGPUStencilOperation_Keep};

// A Depth32Float state with a Less compare; `write` is off only for the transparent pipeline, and
// `bias` and `slope` are non-zero only for the shadow pipeline; a clamp of 0 leaves the bias
// unclamped.
WGPUDepthStencilState depth_state(bool write, int32_t bias, float slope) {
  return {.format = WGPUTextureFormat_Depth32Float,
          .depthWriteEnabled = write ? WGPUOptionalBool_True : WGPUOptionalBool_False,
          .depthCompare = WGPUCompareFunction_Less,
          .stencilFront = kNoStencil,
          .stencilBack = kNoStencil,
          .stencilReadMask = 0xFFFFFFFF,
          .stencilWriteMask = 0xFFFFFFFF,
          .depthBias = bias,
          .depthBiasSlopeScale = slope,
          .depthBiasClamp = 0.0f};
}

// One sample per pixel with every sample kept: no pipeline here renders multisampled.
constexpr WGPUMultisampleState kSingleSample{.count = 1, .mask = 0xFFFFFFFF, .alphaToCoverageEnabled = 0};

// A scene pipeline's descriptor with the states it points to, kept together while the pipeline is made.
struct ScenePipelineDesc {
  // `desc` points at `fragment` and `depth`, and `fragment` points at `target`, so the four states
  // live in one object that must not move while the pipeline is made.
  WGPUColorTargetState target{};
  WGPUFragmentState fragment{};
  WGPUDepthStencilState depth{};
  WGPURenderPipelineDescriptor desc{};

  // `blend` is kept by pointer, so the caller's blend state must outlive the pipeline's making;
  // create_renderer's locals last until step 10 takes the pipelines.
  ScenePipelineDesc(const char* name, WGPUPipelineLayout layout, WGPUShaderModule module, const WGPUBlendState& blend,
                    bool depth_write) {
    // Scene pipelines render into the RGBA16Float scene texture, not the surface; the post
    // pipeline carries the result onto the surface format.
    target = {.format = WGPUTextureFormat_RGBA16Float, .blend = &blend, .writeMask = WGPUColorWriteMask_All};
    fragment = {.module = module, .entryPoint = label("fragment"), .targetCount = 1, .targets = &target};
    // Scene draws get no depth bias.
    depth = depth_state(depth_write, 0, 0.0f);
    desc = {
        .label = label(name),
        .layout = layout,
        .vertex = {.module = module, .entryPoint = label("vertex"), .bufferCount = 1, .buffers = &kVertexLayout},
        .primitive = triangles(WGPUCullMode_Back),
        .depthStencil = &depth,
        .multisample = kSingleSample,
        .fragment = &fragment,
    };
  }
  // A copy would keep pointers into the source object's states, so copying and assignment are
  // deleted.
  ScenePipelineDesc(const ScenePipelineDesc&) = delete;
  ScenePipelineDesc& operator=(const ScenePipelineDesc&) = delete;
};

}  // namespace

// Each side is raised to at least 1, so a zero-sized window still gets a texture the device can
// make; only the texture's default view is returned.
GpuRef<WGPUTextureView> create_depth_texture(WGPUDevice device, uint32_t width, uint32_t height) {
  auto texture = create_texture(device, "depth texture", std::max(width, 1u), std::max(height, 1u),
                                WGPUTextureFormat_Depth32Float, WGPUTextureUsage_RenderAttachment);
  return create_view(texture.get());
}

// The scene texture is both a render attachment for the main pass and a texture binding for the
// post pass; each new texture needs a new post group because the group holds its view (binding 0)
// and the sampler (binding 1).
SceneTarget create_scene_target(WGPUDevice device, WGPUBindGroupLayout post_layout, WGPUSampler post_sampler,
                                uint32_t width, uint32_t height) {
  auto texture =
      create_texture(device, "scene texture", std::max(width, 1u), std::max(height, 1u), WGPUTextureFormat_RGBA16Float,
                     WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  SceneTarget target;
  target.scene_view = create_view(texture.get());
  target.post_bind_group =
      create_bind_group(device, "post bind group", post_layout,
                        {view_binding(0, target.scene_view.get()), sampler_binding(1, post_sampler)});
  return target;
}

Renderer create_renderer(WGPUDevice device, WGPUQueue queue, const gpu::SurfaceConfig& config) {
  Renderer r;
  // 1. Slot strides from the device's alignment (16 on the software device, 256 on many GPUs).
  const uint32_t alignment = gpu::min_uniform_alignment(device);
  // The strides come from the device's alignment, so the Renderer defaults of 272 and 128 are
  // replaced here before the buffers in step 5 are sized from them.
  r.uniform_stride = uniform_stride(sizeof(Uniforms), alignment);
  r.shadow_uniform_stride = uniform_stride(sizeof(ShadowUniforms), alignment);

  // 2. Shader modules.
  auto basic_shader = create_shader(device, "basic shader", kBasicShaderSource);
  auto shadow_shader = create_shader(device, "shadow shader", kShadowShaderSource);
  auto post_shader = create_shader(device, "post shader", kPostShaderSource);

  // 3. The bind group layouts and the pipeline layouts over them.
  auto uniform_layout =
      create_bind_group_layout(device, "uniform bind group layout",
                               {uniform_entry(WGPUShaderStage_Vertex | WGPUShaderStage_Fragment, sizeof(Uniforms))});
  // Visible to the vertex stage only: the shadow pipeline has no fragment stage.
  auto shadow_uniform_layout = create_bind_group_layout(
      device, "shadow uniform bind group layout", {uniform_entry(WGPUShaderStage_Vertex, sizeof(ShadowUniforms))});
  // A depth sample type with a comparison sampler, matching the LessEqual "shadow sampler" made in
  // step 6.
  auto shadow_texture_layout =
      create_bind_group_layout(device, "shadow texture bind group layout",
                               {texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureSampleType_Depth),
                                sampler_entry(1, WGPUSamplerBindingType_Comparison)});
  // Kept in the Renderer, unlike the uniform and shadow layouts, because level and model texture
  // groups are made against it later.
  r.material_bind_group_layout =
      create_bind_group_layout(device, "material texture bind group layout",
                               {texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureSampleType_Float),
                                sampler_entry(1, WGPUSamplerBindingType_Filtering)});
  // RGBA32Float joint data is bound as unfilterable float and read in the vertex stage, so no
  // filtering sampler is paired with it.
  r.joint_bind_group_layout =
      create_bind_group_layout(device, "joint bind group layout",
                               {texture_entry(0, WGPUShaderStage_Vertex, WGPUTextureSampleType_UnfilterableFloat)});
  r.post_bind_group_layout =
      create_bind_group_layout(device, "post bind group layout",
                               {texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureSampleType_Float),
                                sampler_entry(1, WGPUSamplerBindingType_Filtering)});
  // Group order the basic shader relies on: 0 uniforms, 1 shadow map, 2 material, 3 joints; the
  // shadow layout below has 0 shadow uniforms and 1 joints.
  auto pipeline_layout = create_pipeline_layout(device, "pipeline layout",
                                                {uniform_layout.get(), shadow_texture_layout.get(),
                                                 r.material_bind_group_layout.get(), r.joint_bind_group_layout.get()});
  auto shadow_pipeline_layout = create_pipeline_layout(device, "shadow pipeline layout",
                                                       {shadow_uniform_layout.get(), r.joint_bind_group_layout.get()});
  // The shadow clear pipeline binds no groups at all.
  auto no_bindings = create_pipeline_layout(device, "shadow clear pipeline layout", {});
  auto post_layout = create_pipeline_layout(device, "post pipeline layout", {r.post_bind_group_layout.get()});

  // 4. The five pipelines: the three scene pipelines, the shadow map's clear and the post pass onto the surface
  // format. They are made on the GPU library's worker threads while the buffers, groups and textures below are
  // made here; step 10 takes them.
  const WGPUBlendState replace{.color = kReplace, .alpha = kReplace};
  // Colour becomes source times C plus destination times (1 - C), where C is the pass's blend
  // constant: with C = 0.25 a fragment contributes a quarter and the existing colour three
  // quarters; alpha is replaced.
  const WGPUBlendState constant{.color = {.operation = WGPUBlendOperation_Add,
                                          .srcFactor = WGPUBlendFactor_Constant,
                                          .dstFactor = WGPUBlendFactor_OneMinusConstant},
                                .alpha = kReplace};
  const ScenePipelineDesc render_desc("render pipeline", pipeline_layout.get(), basic_shader.get(), replace, true);
  // Translucent draws still test depth against the opaque ones but write none.
  const ScenePipelineDesc transparent_desc("transparent pipeline", pipeline_layout.get(), basic_shader.get(),
                                           constant, false);
  // A constant bias of 2 and a slope scale of 2.0 push stored depths back, so a surface later
  // compared against its own shadow-map depth is not counted as shadowed by itself.
  const WGPUDepthStencilState shadow_depth = depth_state(true, 2, 2.0f);
  // Depth-only: with no fragment stage only the shadow map's depth is written.
  const WGPURenderPipelineDescriptor shadow_desc{
      .label = label("shadow pipeline"),
      .layout = shadow_pipeline_layout.get(),
      .vertex =
          {.module = shadow_shader.get(), .entryPoint = label("vertex"), .bufferCount = 1, .buffers = &kVertexLayout},
      .primitive = triangles(WGPUCullMode_Back),
      .depthStencil = &shadow_depth,
      .multisample = kSingleSample,
      .fragment = nullptr,
  };
  WGPUDepthStencilState clear_depth = depth_state(true, 0, 0.0f);
  // Always passes, so the clear overwrites every texel it covers whatever depth is stored there.
  clear_depth.depthCompare = WGPUCompareFunction_Always;
  const WGPURenderPipelineDescriptor shadow_clear_desc{
      .label = label("shadow clear pipeline"),
      .layout = no_bindings.get(),
      .vertex =
          {.module = shadow_shader.get(), .entryPoint = label("clear_vertex"), .bufferCount = 0, .buffers = nullptr},
      .primitive = triangles(WGPUCullMode_None),
      .depthStencil = &clear_depth,
      .multisample = kSingleSample,
      .fragment = nullptr,
  };
  // The only pipeline built for the surface's own format, taken from the configuration.
  const WGPUColorTargetState post_target{.format = config.format, .blend = &replace, .writeMask = WGPUColorWriteMask_All};
  const WGPUFragmentState post_fragment{
      .module = post_shader.get(), .entryPoint = label("fragment"), .targetCount = 1, .targets = &post_target};
  // The post pass has no depth attachment and reads no vertex buffers.
  const WGPURenderPipelineDescriptor post_desc{
      .label = label("post pipeline"),
      .layout = post_layout.get(),
      .vertex = {.module = post_shader.get(), .entryPoint = label("vertex"), .bufferCount = 0, .buffers = nullptr},
      .primitive = triangles(WGPUCullMode_None),
      .depthStencil = nullptr,
      .multisample = kSingleSample,
      .fragment = &post_fragment,
  };
  // The five orders are begun together and finished in step 10; every descriptor and the states
  // they point to are locals of this function, so they must stay in scope until then.
  gpu::PipelineOrder render_order = gpu::begin_pipeline(device, &render_desc.desc);
  gpu::PipelineOrder transparent_order = gpu::begin_pipeline(device, &transparent_desc.desc);
  gpu::PipelineOrder shadow_order = gpu::begin_pipeline(device, &shadow_desc);
  gpu::PipelineOrder shadow_clear_order = gpu::begin_pipeline(device, &shadow_clear_desc);
  gpu::PipelineOrder post_order = gpu::begin_pipeline(device, &post_desc);

  // 5. Uniform buffers, zero at creation, and the two uniform groups.
  constexpr WGPUBufferUsage kUniformUsage = WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst;
  // kUniformSlots slots of one stride each; a draw picks its slot by a byte offset
  // (PassDraw::offset).
  r.uniform_buffer = gpu::create_buffer(device, "uniform buffer", kUniformUsage, kUniformSlots * r.uniform_stride);
  r.shadow_uniform_buffer =
      gpu::create_buffer(device, "shadow uniform buffer", kUniformUsage, kUniformSlots * r.shadow_uniform_stride);
  // The binding covers one slot, sizeof(Uniforms), not the whole buffer, so the offset chooses
  // which slot the shader sees.
  r.uniform_bind_group = create_bind_group(device, "uniform bind group", uniform_layout.get(),
                                           {gpu::buffer_binding(0, r.uniform_buffer.get(), sizeof(Uniforms))});
  r.shadow_uniform_bind_group =
      create_bind_group(device, "shadow uniform bind group", shadow_uniform_layout.get(),
                        {gpu::buffer_binding(0, r.shadow_uniform_buffer.get(), sizeof(ShadowUniforms))});

  // 6. Shadow map, its comparison sampler and group.
  {
    // The texture handle ends with this block; only its view is kept.
    auto shadow_map =
        create_texture(device, "shadow map", kShadowMapSize, kShadowMapSize, WGPUTextureFormat_Depth32Float,
                       WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
    r.shadow_map_view = create_view(shadow_map.get());
  }
  // A LessEqual comparison sampler; linear filtering blends the results of neighbouring
  // comparisons.
  auto shadow_sampler = create_sampler(device, "shadow sampler",
                                       {.filter = WGPUFilterMode_Linear, .compare = WGPUCompareFunction_LessEqual});
  r.shadow_texture_bind_group =
      create_bind_group(device, "shadow texture bind group", shadow_texture_layout.get(),
                        {view_binding(0, r.shadow_map_view.get()), sampler_binding(1, shadow_sampler.get())});

  // 7. The default white texture.
  {
    // A 1x1 opaque white sRGB texel with the default sampler, bound through the material layout as
    // the default texture group.
    auto white = create_texture(device, "default white texture", 1, 1, WGPUTextureFormat_RGBA8UnormSrgb,
                                WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
    const uint8_t texel[4] = {255, 255, 255, 255};
    // 4 bytes per row for one RGBA8 texel, 1 x 1.
    gpu::write_texture(queue, white.get(), 0, texel, sizeof(texel), 4, 1, 1);
    auto white_view = create_view(white.get());
    auto sampler = create_sampler(device, "default sampler", {});
    r.default_texture_bind_group =
        create_bind_group(device, "default texture bind group", r.material_bind_group_layout.get(),
                          {view_binding(0, white_view.get()), sampler_binding(1, sampler.get())});
  }

  // 8. The identity joint texture.
  {
    // One 4x4 matrix takes four RGBA32Float texels, so the texture is 4 x 1.
    auto joints = create_texture(device, "joint matrices", 4, 1, WGPUTextureFormat_RGBA32Float,
                                 WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
    const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    // 64 bytes per row: four texels of 16 bytes; the identity is symmetric, so row or column order
    // gives the same matrix.
    gpu::write_texture(queue, joints.get(), 0, identity, sizeof(identity), 64, 4, 1);
    auto joints_view = create_view(joints.get());
    r.default_joint_bind_group = create_bind_group(device, "default joint bind group", r.joint_bind_group_layout.get(),
                                                   {view_binding(0, joints_view.get())});
  }

  // 9. The window-size depth target, the post sampler, the window-size scene target and its post group.
  r.depth_view = create_depth_texture(device, config.width, config.height);
  // Linear filtering, since the post pass stretches the scene texture over the surface.
  r.post_sampler = create_sampler(device, "post sampler", {.filter = WGPUFilterMode_Linear});
  // The same helper resize_render_targets uses, so creation and resizing build identical targets.
  SceneTarget scene =
      create_scene_target(device, r.post_bind_group_layout.get(), r.post_sampler.get(), config.width, config.height);
  r.scene_view = std::move(scene.scene_view);
  r.post_bind_group = std::move(scene.post_bind_group);

  // 10. The pipelines begun in step 4.
  r.render_pipeline = gpu::finish_pipeline(device, render_order);
  // Each finish waits for its pipeline if the worker threads are still making it.
  r.transparent_pipeline = gpu::finish_pipeline(device, transparent_order);
  r.shadow_pipeline = gpu::finish_pipeline(device, shadow_order);
  r.shadow_clear_pipeline = gpu::finish_pipeline(device, shadow_clear_order);
  r.post_pipeline = gpu::finish_pipeline(device, post_order);

  // 11. Size; the lighting constants keep the values the record starts with.
  r.width = std::max(config.width, 1u);
  r.height = std::max(config.height, 1u);
  r.lighting_disabled = false;
  return r;
}

// Example with limit 16384: 8000 x 4000 is 32,000,000 pixels, over 16,777,216; scale =
// sqrt(0.524288) ≈ 0.7241, giving 5792 x 2896 = 16,773,632, which fits, so the last step changes
// nothing.
TargetSize held_target_size(uint32_t width, uint32_t height, uint32_t side_limit) {
  // No side beyond the device's texture limit: a huge window gets targets the device can make.
  const uint32_t limit = std::max(side_limit, 1u);
  // 64-bit sides, so w * h cannot overflow even at two 32-bit maxima.
  uint64_t w = std::clamp(width, 1u, limit), h = std::clamp(height, 1u, limit);
  if (w * h <= kMaxTargetPixels) return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
  // Beyond the pixel budget both sides shrink by the same factor.
  const double scale = std::sqrt(static_cast<double>(kMaxTargetPixels) / static_cast<double>(w * h));
  // The casts truncate, so rounding only shrinks a side; max with 1 is the one step that can grow
  // one.
  w = std::max<uint64_t>(static_cast<uint64_t>(static_cast<double>(w) * scale), 1);
  h = std::max<uint64_t>(static_cast<uint64_t>(static_cast<double>(h) * scale), 1);
  // A side raised to 1, or a rounding step, can leave the other too long: it gives way.
  if (w * h > kMaxTargetPixels) {
    // The longer side is recut to the budget divided by the shorter, rounded down, so the product
    // ends within kMaxTargetPixels.
    if (w >= h)
      w = kMaxTargetPixels / h;
    else
      h = kMaxTargetPixels / w;
  }
  return {static_cast<uint32_t>(w), static_cast<uint32_t>(h)};
}

// Sizes are held before comparing, so two window sizes that hold to the same target size cause no
// rebuild.
bool resize_render_targets(Renderer& renderer, WGPUDevice device, uint32_t window_width, uint32_t window_height) {
  const auto [width, height] = held_target_size(window_width, window_height, gpu::max_texture_side(device));
  if (width == renderer.width && height == renderer.height) return false;
  // The old depth and scene views are replaced; anything still holding their handles keeps the old
  // ones.
  renderer.depth_view = create_depth_texture(device, width, height);
  renderer.width = width;
  renderer.height = height;
  // A new scene texture means a new post group too, made against the same layout and sampler as at
  // creation.
  SceneTarget scene =
      create_scene_target(device, renderer.post_bind_group_layout.get(), renderer.post_sampler.get(), width, height);
  renderer.scene_view = std::move(scene.scene_view);
  renderer.post_bind_group = std::move(scene.post_bind_group);
  return true;
}

// Copies the three stored components into a Vector.
Vector light_direction_vector(const Renderer& renderer) {
  return {renderer.light_direction[0], renderer.light_direction[1], renderer.light_direction[2]};
}

}  // namespace ulvena
