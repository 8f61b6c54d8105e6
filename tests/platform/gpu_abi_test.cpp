// Proves our WebGPU declarations against the library: every declared struct is used in a real render whose
// pixels are read back and checked, and the device must report no error at all.
#include <array>
#include <cstring>

#include <gtest/gtest.h>

#include "platform/gpu/bindings.h"
#include "tests/platform/gpu_test_support.h"

namespace {

using gpu_test::Device;
using gpu_test::shared_device;

// The game's 76-byte vertex: position, normal, colour, uv, four joints, four weights.
struct Vertex {
  // Byte offsets, which kVertexAttributes must repeat: position 0, normal 12, color 24, uv 36,
  // joints 44, weights 60.
  float position[3];
  float normal[3];
  float color[3];
  float uv[2];
  uint32_t joints[4];
  float weights[4];
};
// Guards against padding: the attribute offsets and the 76-byte stride are hard-coded and would
// read the wrong bytes if the layout changed.
static_assert(sizeof(Vertex) == 76);

// Each entry is next-in-chain, format, byte offset, shader location; locations 0 to 5 must match
// the @location numbers in the WGSL inputs, and uv's offset 36 is nine floats in.
const WGPUVertexAttribute kVertexAttributes[6] = {
    {nullptr, WGPUVertexFormat_Float32x3, 0, 0},  {nullptr, WGPUVertexFormat_Float32x3, 12, 1},
    {nullptr, WGPUVertexFormat_Float32x3, 24, 2}, {nullptr, WGPUVertexFormat_Float32x2, 36, 3},
    {nullptr, WGPUVertexFormat_Uint32x4, 44, 4},  {nullptr, WGPUVertexFormat_Float32x4, 60, 5},
};

// One buffer stepped per vertex, with a stride equal to sizeof(Vertex), so consecutive vertices
// sit 76 bytes apart.
WGPUVertexBufferLayout vertex_layout() {
  WGPUVertexBufferLayout layout{};
  layout.stepMode = WGPUVertexStepMode_Vertex;
  layout.arrayStride = sizeof(Vertex);
  layout.attributeCount = 6;
  layout.attributes = kVertexAttributes;
  return layout;
}

// A quad spanning x0..x1, y0..y1 in clip space, counter-clockwise, every vertex carrying the same attributes.
std::array<Vertex, 4> quad(float x0, float x1, float y0, float y1) {
  // The shared values are chosen so that each shader sum lands on a distinct value exactly
  // representable in half precision. z stays 0 because the vertex shaders take depth from the
  // uniform slot instead.
  const Vertex v{{0, 0, 0}, {0, 1, 0}, {0.5f, 0.25f, 0.75f}, {0.75f, 0.25f}, {0, 1, 2, 3}, {0.125f, 0.25f, 0.5f, 1.0f}};
  std::array<Vertex, 4> q{v, v, v, v};
  // Corner order runs bottom-left, bottom-right, top-right, top-left, which is counter-clockwise
  // with y up; it matches the CCW front face, so back-face culling keeps the quad.
  const float corners[4][2] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (int i = 0; i < 4; ++i) {
    q[i].position[0] = corners[i][0];
    q[i].position[1] = corners[i][1];
  }
  return q;
}

// The objects are made by the game's own builders; the caller owns the one reference each returns.
WGPUBindGroupLayout bind_group_layout(WGPUDevice device, const char* label,
                                      std::initializer_list<WGPUBindGroupLayoutEntry> entries) {
  return gpu::create_bind_group_layout(device, label, entries).release();
}

WGPUBindGroup bind_group(WGPUDevice device, const char* label, WGPUBindGroupLayout layout,
                         std::initializer_list<WGPUBindGroupEntry> entries) {
  return gpu::create_bind_group(device, label, layout, entries).release();
}

WGPUPipelineLayout pipeline_layout(WGPUDevice device, const char* label,
                                   std::initializer_list<WGPUBindGroupLayout> layouts) {
  return gpu::create_pipeline_layout(device, label, layouts).release();
}

WGPUSampler sampler(WGPUDevice device, const char* label, WGPUFilterMode filter, WGPUCompareFunction compare) {
  // Only filter and compare are set; every other sampler option keeps the builder's default.
  return gpu::create_sampler(device, label, {.filter = filter, .compare = compare}).release();
}

WGPURenderPassColorAttachment color_attachment(WGPUTextureView view, WGPUColor clear) {
  WGPURenderPassColorAttachment attachment{};
  attachment.view = view;
  // WebGPU requires an undefined depth slice for attachments that are not 3D textures.
  attachment.depthSlice = WGPU_DEPTH_SLICE_UNDEFINED;
  // Clear then store, so the drawn result stays in the texture for the readback after the pass.
  attachment.loadOp = WGPULoadOp_Clear;
  attachment.storeOp = WGPUStoreOp_Store;
  attachment.clearValue = clear;
  return attachment;
}

WGPURenderPassDepthStencilAttachment depth_attachment(WGPUTextureView view) {
  WGPURenderPassDepthStencilAttachment attachment{};
  attachment.view = view;
  attachment.depthLoadOp = WGPULoadOp_Clear;
  attachment.depthStoreOp = WGPUStoreOp_Store;
  // Clearing to 1.0, the far end, lets any fragment with depth below 1 pass a Less test on first
  // touch.
  attachment.depthClearValue = 1.0f;
  attachment.depthReadOnly = 0;
  return attachment;
}

// The returned encoder is finished and submitted by gpu::submit in each test.
WGPUCommandEncoder encoder(const Device& d, const char* label) {
  WGPUCommandEncoderDescriptor descriptor{};
  descriptor.label = gpu::sv(label);
  return wgpuDeviceCreateCommandEncoder(d.device, &descriptor);
}

class GpuAbi : public ::testing::Test {
 protected:
  // The device is shared by every test, so the error count is recorded here and compared as a
  // delta in TearDown, not as an absolute value.
  void SetUp() override {
    // No adapter is a failure, not a skip: the software Vulkan driver is part of every setup.
    ASSERT_NE(shared_device().device, nullptr) << "no GPU device: " << shared_device().error;
    errors_before_ = gpu::error_count();
  }
  void TearDown() override {
    EXPECT_EQ(gpu::error_count(), errors_before_) << "the GPU reported validation errors";
    // A lost device would make later tests on the shared device fail, so it is checked after every
    // test.
    EXPECT_FALSE(gpu::device_lost());
  }
  uint64_t errors_before_ = 0;
};

TEST_F(GpuAbi, AdapterInfoAndLimitsReadBackSaneValues) {
  const Device& d = shared_device();
  WGPUAdapterInfo info{};
  ASSERT_EQ(wgpuAdapterGetInfo(d.adapter, &info), WGPUStatus_Success);
  // Passes if at least one of the two identifying strings is non-empty.
  EXPECT_FALSE(gpu::to_string(info.description).empty() && gpu::to_string(info.device).empty());
  EXPECT_NE(info.backendType, WGPUBackendType_Undefined);
  EXPECT_NE(info.backendType, WGPUBackendType_Null) << "the Null backend draws nothing";
  // Bounds the value to the enum's range from DiscreteGPU to Unknown, catching garbage that a
  // mismatched struct layout would leave here.
  EXPECT_GE(info.adapterType, WGPUAdapterType_DiscreteGPU);
  EXPECT_LE(info.adapterType, WGPUAdapterType_Unknown);
  EXPECT_LE(info.subgroupMinSize, info.subgroupMaxSize);
  EXPECT_LE(info.subgroupMaxSize, 128u);
  // Frees the strings the info struct owns; the struct itself lives on the stack.
  wgpuAdapterInfoFreeMembers(info);

  WGPULimits adapter_limits{};
  ASSERT_EQ(wgpuAdapterGetLimits(d.adapter, &adapter_limits), WGPUStatus_Success);
  const uint32_t alignment = adapter_limits.minUniformBufferOffsetAlignment;
  EXPECT_GT(alignment, 0u);
  // x & (x - 1) is zero only for powers of two: 256 & 255 = 0, while 96 & 95 = 64.
  EXPECT_EQ(alignment & (alignment - 1), 0u) << alignment << " is not a power of two";
  EXPECT_LE(alignment, 256u);
  EXPECT_GE(adapter_limits.maxTextureDimension2D, 4096u);
  EXPECT_GE(adapter_limits.maxBindGroups, 4u);
  // Six attributes and a 76-byte stride are exactly what vertex_layout uses in the draws below.
  EXPECT_GE(adapter_limits.maxVertexAttributes, 6u);
  EXPECT_GE(adapter_limits.maxVertexBufferArrayStride, 76u);
  EXPECT_GE(adapter_limits.maxUniformBufferBindingSize, 16384u);
  EXPECT_GE(adapter_limits.maxBufferSize, 256u * 1024 * 1024);
  EXPECT_GE(adapter_limits.maxComputeWorkgroupsPerDimension, 65535u);

  // The device was asked for the adapter's own limits and must have them.
  WGPULimits device_limits{};
  ASSERT_EQ(wgpuDeviceGetLimits(d.device, &device_limits), WGPUStatus_Success);
  // Equal values show the limits struct was read at the same offsets through both the adapter
  // query and the device query.
  EXPECT_EQ(device_limits.minUniformBufferOffsetAlignment, alignment);
  EXPECT_EQ(device_limits.maxTextureDimension2D, adapter_limits.maxTextureDimension2D);
  EXPECT_EQ(device_limits.maxBufferSize, adapter_limits.maxBufferSize);
}

TEST_F(GpuAbi, TextureQueriesReportWhatWasCreated) {
  const Device& d = shared_device();
  // Width and height differ, so swapped fields in the queries would be caught.
  WGPUTexture t = gpu_test::texture(d.device, "query texture", 48, 16, WGPUTextureFormat_RGBA16Float,
                                    WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  EXPECT_EQ(wgpuTextureGetWidth(t), 48u);
  EXPECT_EQ(wgpuTextureGetHeight(t), 16u);
  EXPECT_EQ(wgpuTextureGetDepthOrArrayLayers(t), 1u);
  EXPECT_EQ(wgpuTextureGetFormat(t), WGPUTextureFormat_RGBA16Float);
  EXPECT_EQ(wgpuTextureGetDimension(t), WGPUTextureDimension_2D);
  EXPECT_EQ(wgpuTextureGetMipLevelCount(t), 1u);
  EXPECT_EQ(wgpuTextureGetSampleCount(t), 1u);
  EXPECT_EQ(wgpuTextureGetUsage(t), WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  // Destroy frees the GPU memory now; release drops this reference to the handle.
  wgpuTextureDestroy(t);
  wgpuTextureRelease(t);
}

// The main pass in miniature: a 16-bit float target with a depth test, 76-byte vertices through an index
// buffer, three draws selecting their uniform slot by dynamic offset, a material texture with its sampler
// and a joint texture read by texel fetch. The target stores exact small floats, so every vertex attribute,
// uniform and texture value that reaches the shader is checked at its own place in the output.
TEST_F(GpuAbi, SceneDrawWithEveryBindingKindReadsBackExactValues) {
  const Device& d = shared_device();
  WGPULimits limits{};
  ASSERT_EQ(wgpuDeviceGetLimits(d.device, &limits), WGPUStatus_Success);
  const uint32_t alignment = limits.minUniformBufferOffsetAlignment;
  // Rounds the 32-byte Slot up to the offset alignment: with 256, (32 + 255) / 256 * 256 = 256;
  // with 32 it stays 32. Each dynamic offset k * stride is therefore aligned.
  const uint32_t stride = (32 + alignment - 1) / alignment * alignment;

  // The fragment output packs four checks into RGBA, each sum mixing values from different
  // bindings and attributes so that any mislaid one changes a channel.
  const char* wgsl = R"(
struct Slot { tint: vec4f, depth: f32, x_shift: f32, unused0: f32, unused1: f32 }
@group(0) @binding(0) var<uniform> slot: Slot;
@group(1) @binding(0) var material_texture: texture_2d<f32>;
@group(1) @binding(1) var material_sampler: sampler;
@group(2) @binding(0) var joint_matrices: texture_2d<f32>;

struct VertexInput {
    @location(0) position: vec3f,
    @location(1) normal: vec3f,
    @location(2) color: vec3f,
    @location(3) uv: vec2f,
    @location(4) joints: vec4u,
    @location(5) weights: vec4f,
}
struct VertexOutput {
    @builtin(position) clip: vec4f,
    @location(0) color: vec3f,
    @location(1) uv: vec2f,
    @location(2) @interpolate(flat) joints: vec4u,
    @location(3) weights: vec4f,
    @location(4) normal: vec3f,
}
@vertex fn vertex(in: VertexInput) -> VertexOutput {
    var out: VertexOutput;
    out.clip = vec4f(in.position.x + slot.x_shift, in.position.y, slot.depth, 1.0);
    out.color = in.color;
    out.uv = in.uv;
    out.joints = in.joints;
    out.weights = in.weights;
    out.normal = in.normal;
    return out;
}
@fragment fn fragment(in: VertexOutput) -> @location(0) vec4f {
    let texel = textureSample(material_texture, material_sampler, in.uv);
    let joint = textureLoad(joint_matrices, vec2i(i32(in.joints.z), 0), 0);
    return vec4f(in.color.r * slot.tint.r + in.color.b,
                 texel.g + f32(in.joints.w),
                 joint.x + in.weights.y,
                 in.normal.y + in.weights.w * 2.0 + in.weights.x);
}
)";
  WGPUShaderModule module = gpu_test::shader(d.device, "abi scene shader", wgsl);

  // The draws pass one dynamic offset with this group, so this single uniform entry must accept
  // one; its 32-byte size matches Slot.
  WGPUBindGroupLayout uniform_layout = bind_group_layout(
      d.device, "abi uniform layout", {gpu::uniform_entry(WGPUShaderStage_Vertex | WGPUShaderStage_Fragment, 32)});
  WGPUBindGroupLayout material_layout =
      bind_group_layout(d.device, "abi material layout",
                        {gpu::texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureSampleType_Float),
                         gpu::sampler_entry(1, WGPUSamplerBindingType_Filtering)});
  // RGBA32Float cannot be filtered without an optional feature, so the joint texture is declared
  // unfilterable; textureLoad needs no sampler.
  WGPUBindGroupLayout joint_layout =
      bind_group_layout(d.device, "abi joint layout",
                        {gpu::texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureSampleType_UnfilterableFloat)});
  WGPUPipelineLayout layout =
      pipeline_layout(d.device, "abi pipeline layout", {uniform_layout, material_layout, joint_layout});

  const WGPUVertexBufferLayout buffer_layout = vertex_layout();
  WGPUBlendState replace{};
  // One and Zero factors with Add give source times 1 plus destination times 0, so each fragment
  // simply overwrites the pixel.
  replace.color = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
  replace.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
  WGPUColorTargetState target{};
  target.format = WGPUTextureFormat_RGBA16Float;
  target.blend = &replace;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module;
  fragment.entryPoint = gpu::sv("fragment");
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPUDepthStencilState depth{};
  depth.format = WGPUTextureFormat_Depth32Float;
  depth.depthWriteEnabled = WGPUOptionalBool_True;
  // With Less and depth writes on, a later quad at equal or greater depth is rejected where an
  // earlier one was drawn.
  depth.depthCompare = WGPUCompareFunction_Less;
  depth.stencilFront = depth.stencilBack = {WGPUCompareFunction_Always, WGPUStencilOperation_Keep,
                                            WGPUStencilOperation_Keep, WGPUStencilOperation_Keep};
  // The stencil fields are filled in even though the depth format has no stencil.
  depth.stencilReadMask = depth.stencilWriteMask = 0xFFFFFFFF;
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::sv("abi scene pipeline");
  descriptor.layout = layout;
  descriptor.vertex.module = module;
  descriptor.vertex.entryPoint = gpu::sv("vertex");
  descriptor.vertex.bufferCount = 1;
  descriptor.vertex.buffers = &buffer_layout;
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.stripIndexFormat = WGPUIndexFormat_Undefined;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_Back;  // a quad wound the wrong way would vanish
  descriptor.depthStencil = &depth;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = 0xFFFFFFFF;
  descriptor.fragment = &fragment;
  WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(d.device, &descriptor);
  ASSERT_NE(pipeline, nullptr);

  // Quads share indices 0-3 through the base vertex: left wide, right wide, small in the middle.
  std::vector<Vertex> vertices;
  // Three quads appended in draw order: vertices 0 to 3 for the left quad, 4 to 7 for the right
  // and 8 to 11 for the middle.
  for (const auto& q :
       {quad(-1.0f, 0.5f, -1.0f, 1.0f), quad(-0.5f, 1.0f, -1.0f, 1.0f), quad(-0.25f, 0.25f, -0.25f, 0.25f)})
    vertices.insert(vertices.end(), q.begin(), q.end());
  // Two counter-clockwise triangles over corners 0, 1, 2 and 0, 2, 3 of one quad.
  const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
  WGPUBuffer vertex_buffer = gpu_test::buffer_with(d.device, "vertex buffer", WGPUBufferUsage_Vertex, vertices.data(),
                                                   vertices.size() * sizeof(Vertex));
  WGPUBuffer index_buffer =
      gpu_test::buffer_with(d.device, "index buffer", WGPUBufferUsage_Index, indices, sizeof indices);

  // Slot k: tint.r, depth. The right quad lies behind the left one; the middle one in front of both.
  const float slots[3][2] = {{1.0f, 0.5f}, {2.0f, 0.7f}, {4.0f, 0.3f}};
  // Zero-filled, so the padding between slots and each slot's unused fields are all 0.
  std::vector<uint8_t> staging(3 * stride, 0);
  for (int k = 0; k < 3; ++k) {
    // Matches Slot: tint in floats 0 to 3 (only r set), depth at float 4, x_shift at float 5 left
    // 0, so no quad is shifted.
    const float slot[8] = {slots[k][0], 0, 0, 0, slots[k][1], 0.0f, 0, 0};
    std::memcpy(&staging[k * stride], slot, sizeof slot);
  }
  WGPUBuffer uniform_buffer =
      gpu::create_buffer(d.device, "uniform buffer", WGPUBufferUsage_Uniform | WGPUBufferUsage_CopyDst, staging.size())
          .release();
  // A single upload fills all three slots before the pass is recorded.
  wgpuQueueWriteBuffer(d.queue, uniform_buffer, 0, staging.data(), staging.size());

  // Material: 2 x 2, only texel (1, 0) has green 153 (0.6); the uv (0.75, 0.25) picks it.
  const uint8_t material_texels[16] = {0, 51, 0, 255, 0, 153, 0, 255, 0, 51, 0, 255, 0, 51, 0, 255};
  WGPUTexture material = gpu_test::texture(d.device, "material", 2, 2, WGPUTextureFormat_RGBA8Unorm,
                                           WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  WGPUTexelCopyTextureInfo material_destination{material, 0, {0, 0, 0}, WGPUTextureAspect_All};
  // Offset 0, 8 bytes per row (two RGBA8 texels), 2 rows per image.
  const WGPUTexelCopyBufferLayout material_data{0, 8, 2};
  const WGPUExtent3D material_size{2, 2, 1};
  wgpuQueueWriteTexture(d.queue, &material_destination, material_texels, sizeof material_texels, &material_data,
                        &material_size);
  // Joints: 4 x 1 of four floats; texel k has x = 0.125 (k + 1), and joints.z = 2 fetches 0.375.
  float joint_texels[16] = {};
  // Only each texel's x is set; y, z and w stay 0. Texel 2 holds 0.125 * 3 = 0.375.
  for (int k = 0; k < 4; ++k) joint_texels[k * 4] = 0.125f * static_cast<float>(k + 1);
  WGPUTexture joints = gpu_test::texture(d.device, "joint matrices", 4, 1, WGPUTextureFormat_RGBA32Float,
                                         WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  WGPUTexelCopyTextureInfo joint_destination{joints, 0, {0, 0, 0}, WGPUTextureAspect_All};
  // 64 bytes per row: four texels of four 4-byte floats.
  const WGPUTexelCopyBufferLayout joint_data{0, 64, 1};
  const WGPUExtent3D joint_size{4, 1, 1};
  wgpuQueueWriteTexture(d.queue, &joint_destination, joint_texels, sizeof joint_texels, &joint_data, &joint_size);

  WGPUTextureView material_view = wgpuTextureCreateView(material, nullptr);
  WGPUTextureViewDescriptor joint_view_descriptor{};
  joint_view_descriptor.label = gpu::sv("joint view");
  joint_view_descriptor.format = WGPUTextureFormat_RGBA32Float;
  joint_view_descriptor.dimension = WGPUTextureViewDimension_2D;
  joint_view_descriptor.baseMipLevel = 0;
  joint_view_descriptor.mipLevelCount = 1;
  joint_view_descriptor.baseArrayLayer = 0;
  joint_view_descriptor.arrayLayerCount = 1;
  joint_view_descriptor.aspect = WGPUTextureAspect_All;
  joint_view_descriptor.usage = WGPUTextureUsage_TextureBinding;
  // An explicit descriptor, unlike the material's default view, so the view descriptor struct is
  // exercised too.
  WGPUTextureView joint_view = wgpuTextureCreateView(joints, &joint_view_descriptor);
  // Nearest filtering returns texel (1, 0) unblended at uv (0.75, 0.25), which is its centre, so
  // green arrives as exactly 0.6.
  WGPUSampler nearest = sampler(d.device, "material sampler", WGPUFilterMode_Nearest, WGPUCompareFunction_Undefined);

  WGPUBindGroupEntry uniform_binding{};
  uniform_binding.binding = 0;
  uniform_binding.buffer = uniform_buffer;
  uniform_binding.offset = 0;
  // A 32-byte window at offset 0; the dynamic offset on each draw moves it to slot k.
  uniform_binding.size = 32;
  WGPUBindGroupEntry material_binding{};
  material_binding.binding = 0;
  material_binding.textureView = material_view;
  WGPUBindGroupEntry sampler_binding{};
  sampler_binding.binding = 1;
  sampler_binding.sampler = nearest;
  WGPUBindGroupEntry joint_binding{};
  joint_binding.binding = 0;
  joint_binding.textureView = joint_view;
  WGPUBindGroup uniform_group = bind_group(d.device, "uniform bind group", uniform_layout, {uniform_binding});
  WGPUBindGroup material_group =
      bind_group(d.device, "material bind group", material_layout, {material_binding, sampler_binding});
  WGPUBindGroup joint_group = bind_group(d.device, "joint bind group", joint_layout, {joint_binding});

  constexpr uint32_t size = 64;
  WGPUTexture scene = gpu_test::texture(d.device, "scene texture", size, size, WGPUTextureFormat_RGBA16Float,
                                        WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  WGPUTexture depth_texture = gpu_test::texture(d.device, "depth texture", size, size, WGPUTextureFormat_Depth32Float,
                                                WGPUTextureUsage_RenderAttachment);
  WGPUTextureView scene_view = wgpuTextureCreateView(scene, nullptr);
  WGPUTextureView depth_view = wgpuTextureCreateView(depth_texture, nullptr);

  WGPUCommandEncoder commands = encoder(d, "frame");
  // Clearing to all zeros makes an uncovered pixel read 0 in every channel, failing every
  // expectation below.
  const WGPURenderPassColorAttachment color = color_attachment(scene_view, {0.0, 0.0, 0.0, 0.0});
  const WGPURenderPassDepthStencilAttachment depth_target = depth_attachment(depth_view);
  WGPURenderPassDescriptor pass_descriptor{};
  pass_descriptor.label = gpu::sv("main pass");
  pass_descriptor.colorAttachmentCount = 1;
  pass_descriptor.colorAttachments = &color;
  pass_descriptor.depthStencilAttachment = &depth_target;
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(commands, &pass_descriptor);
  wgpuRenderPassEncoderSetPipeline(pass, pipeline);
  // Viewport and scissor both cover the full 64 x 64 target, so clip x maps to pixel (x + 1) / 2 *
  // 64: the left quad spans pixels 0 to 48, the right 16 to 64, the middle 24 to 40.
  wgpuRenderPassEncoderSetViewport(pass, 0, 0, size, size, 0, 1);
  wgpuRenderPassEncoderSetScissorRect(pass, 0, 0, size, size);
  // Groups 1 and 2 are set once; only group 0 changes per draw.
  wgpuRenderPassEncoderSetBindGroup(pass, 1, material_group, 0, nullptr);
  wgpuRenderPassEncoderSetBindGroup(pass, 2, joint_group, 0, nullptr);
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, vertex_buffer, 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderSetIndexBuffer(pass, index_buffer, WGPUIndexFormat_Uint16, 0, WGPU_WHOLE_SIZE);
  // Draw k reads slot k through its dynamic offset, and base vertex 4k makes the shared indices 0
  // to 3 address quad k.
  for (uint32_t k = 0; k < 3; ++k) {
    const uint32_t offset = k * stride;
    wgpuRenderPassEncoderSetBindGroup(pass, 0, uniform_group, 1, &offset);
    // Six indices, one instance, first index 0, base vertex 4k, first instance 0.
    wgpuRenderPassEncoderDrawIndexed(pass, 6, 1, 0, static_cast<int32_t>(4 * k), 0);
  }
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
  gpu::submit(d.queue, commands);

  // Eight bytes per texel for RGBA16Float; the size check below confirms the rows came back
  // tightly packed.
  const std::vector<uint8_t> texels = gpu_test::read_texture(d, scene, 8);
  ASSERT_EQ(texels.size(), size_t{size} * size * 8);
  // Decodes four half floats at row-major position y * size + x.
  auto pixel = [&](uint32_t x, uint32_t y) {
    std::array<float, 4> value{};
    for (int c = 0; c < 4; ++c) {
      uint16_t half;
      std::memcpy(&half, &texels[(static_cast<size_t>(y) * size + x) * 8 + c * 2], 2);
      value[c] = gpu_test::half_to_float(half);
    }
    return value;
  };
  // colour.r x tint.r + colour.b; texel green + joints.w; joint x + weights.y; normal.y + 2 weights.w + weights.x
  auto expect_slot = [&](uint32_t x, uint32_t y, float tint, const char* where) {
    const std::array<float, 4> p = pixel(x, y);
    // For the left quad 0.5 * 1 + 0.75 = 1.25; for the right 1.75; for the middle 2.75.
    EXPECT_NEAR(p[0], 0.5f * tint + 0.75f, 1e-2f) << where;
    // The 0.01 tolerance covers the spacing between half-precision values near 3.6.
    EXPECT_NEAR(p[1], 0.6f + 3.0f, 1e-2f) << where;
    // 0.375 from the joint texture plus weights.y 0.25.
    EXPECT_NEAR(p[2], 0.375f + 0.25f, 1e-3f) << where;
    // normal.y 1, plus 2 * weights.w 1, plus weights.x 0.125.
    EXPECT_NEAR(p[3], 1.0f + 2.0f + 0.125f, 1e-3f) << where;
  };
  expect_slot(2, 5, 1.0f, "left quad alone");
  // Pixel 61 lies only in the right quad's 16 to 64 span.
  expect_slot(61, 5, 2.0f, "right quad alone");
  // Pixel 20 lies in both quads; the left one drawn first at 0.5 beats the right at 0.7, so tint 1
  // is expected.
  expect_slot(20, 5, 1.0f, "overlap: the nearer left quad wins the depth test");
  // Row 58 is outside the middle quad's rows 24 to 40, so only the left and right quads overlap
  // there.
  expect_slot(44, 58, 1.0f, "overlap near the bottom");
  // The middle quad's depth 0.3 passes Less over the left quad's 0.5.
  expect_slot(32, 32, 4.0f, "middle quad in front of both");

  // Cleanup releases every object this test created.
  for (WGPUTextureView view : {scene_view, depth_view, material_view, joint_view}) wgpuTextureViewRelease(view);
  for (WGPUTexture t : {scene, depth_texture, material, joints}) {
    wgpuTextureDestroy(t);
    wgpuTextureRelease(t);
  }
  for (WGPUBindGroup g : {uniform_group, material_group, joint_group}) wgpuBindGroupRelease(g);
  for (WGPUBuffer b : {vertex_buffer, index_buffer, uniform_buffer}) {
    wgpuBufferDestroy(b);
    wgpuBufferRelease(b);
  }
  wgpuSamplerRelease(nearest);
  wgpuRenderPipelineRelease(pipeline);
  wgpuPipelineLayoutRelease(layout);
  for (WGPUBindGroupLayout l : {uniform_layout, material_layout, joint_layout}) wgpuBindGroupLayoutRelease(l);
  wgpuShaderModuleRelease(module);
}

// The shadow pass in miniature: a depth-only pipeline with depth bias writes a depth map, then a full-screen
// pass samples it through an explicit layout of a depth texture and a comparison sampler.
TEST_F(GpuAbi, DepthOnlyPassIsSampledWithAComparisonSampler) {
  const Device& d = shared_device();
  WGPULimits limits{};
  ASSERT_EQ(wgpuDeviceGetLimits(d.device, &limits), WGPUStatus_Success);
  const uint32_t alignment = limits.minUniformBufferOffsetAlignment;
  // Same rounding as the scene test, here so that slot 1 sits at an aligned non-zero offset.
  const uint32_t stride = (32 + alignment - 1) / alignment * alignment;

  // Vertex-only shader: it reads joints and weights only to prove those attributes arrive; with
  // the correct values shift is 0 and the quad stays put.
  const char* shadow_wgsl = R"(
struct Slot { tint: vec4f, depth: f32, x_shift: f32, unused0: f32, unused1: f32 }
@group(0) @binding(0) var<uniform> slot: Slot;
@vertex fn vertex(@location(0) position: vec3f, @location(4) joints: vec4u, @location(5) weights: vec4f)
    -> @builtin(position) vec4f {
    // joints.w = 3 and weights.w = 1 for every vertex: any other value moves the quad out of place.
    let shift = (f32(joints.w) - 3.0) + (weights.w - 1.0);
    return vec4f(position.x + slot.x_shift + shift, position.y, slot.depth, 1.0);
}
)";
  // One oversized triangle covers the whole target. frag.xy / 32 turns a pixel centre into a uv on
  // the 32 x 32 map, and 0.5 is the reference compared against the stored depth.
  const char* sample_wgsl = R"(
@group(0) @binding(0) var shadow_map: texture_depth_2d;
@group(0) @binding(1) var shadow_sampler: sampler_comparison;
@vertex fn vertex(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
    var corners = array<vec2f, 3>(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
    return vec4f(corners[i], 0.0, 1.0);
}
@fragment fn fragment(@builtin(position) frag: vec4f) -> @location(0) vec4f {
    let lit = textureSampleCompare(shadow_map, shadow_sampler, frag.xy / 32.0, 0.5);
    return vec4f(lit, 0.0, 0.0, 1.0);
}
)";
  WGPUShaderModule shadow_module = gpu_test::shader(d.device, "abi shadow shader", shadow_wgsl);
  WGPUShaderModule sample_module = gpu_test::shader(d.device, "abi sample shader", sample_wgsl);

  // The uniform is read only in the vertex stage because the shadow pipeline has no fragment
  // stage.
  WGPUBindGroupLayout uniform_layout =
      bind_group_layout(d.device, "abi shadow uniform layout", {gpu::uniform_entry(WGPUShaderStage_Vertex, 32)});
  WGPUPipelineLayout shadow_layout = pipeline_layout(d.device, "abi shadow pipeline layout", {uniform_layout});
  const WGPUVertexBufferLayout buffer_layout = vertex_layout();
  WGPUDepthStencilState depth{};
  depth.format = WGPUTextureFormat_Depth32Float;
  depth.depthWriteEnabled = WGPUOptionalBool_True;
  depth.depthCompare = WGPUCompareFunction_Less;
  depth.stencilFront = depth.stencilBack = {WGPUCompareFunction_Always, WGPUStencilOperation_Keep,
                                            WGPUStencilOperation_Keep, WGPUStencilOperation_Keep};
  depth.stencilReadMask = depth.stencilWriteMask = 0xFFFFFFFF;
  // The bias values make the depth-bias fields reach the driver; on a flat quad they shift the
  // stored 0.25 only slightly, far from the 0.5 reference.
  depth.depthBias = 2;
  depth.depthBiasSlopeScale = 2.0f;
  depth.depthBiasClamp = 0.0f;
  WGPURenderPipelineDescriptor shadow_descriptor{};
  shadow_descriptor.label = gpu::sv("abi shadow pipeline");
  shadow_descriptor.layout = shadow_layout;
  shadow_descriptor.vertex.module = shadow_module;
  shadow_descriptor.vertex.entryPoint = gpu::sv("vertex");
  shadow_descriptor.vertex.bufferCount = 1;
  shadow_descriptor.vertex.buffers = &buffer_layout;
  shadow_descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  shadow_descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  shadow_descriptor.primitive.cullMode = WGPUCullMode_Back;
  shadow_descriptor.depthStencil = &depth;
  shadow_descriptor.multisample.count = 1;
  shadow_descriptor.multisample.mask = 0xFFFFFFFF;
  // No fragment stage: the pass writes depth only and needs no colour target.
  shadow_descriptor.fragment = nullptr;
  WGPURenderPipeline shadow_pipeline = wgpuDeviceCreateRenderPipeline(d.device, &shadow_descriptor);

  // The depth sample type pairs with texture_depth_2d in the WGSL; the sampler entry is declared a
  // comparison sampler to match sampler_comparison.
  WGPUBindGroupLayoutEntry depth_texture_entry =
      gpu::texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureSampleType_Depth);
  WGPUBindGroupLayout sample_group_layout =
      bind_group_layout(d.device, "abi shadow texture layout",
                        {depth_texture_entry, gpu::sampler_entry(1, WGPUSamplerBindingType_Comparison)});
  WGPUPipelineLayout sample_layout = pipeline_layout(d.device, "abi sample pipeline layout", {sample_group_layout});
  WGPUColorTargetState target{};
  // No blend state is set, so the sample pass writes its output directly.
  target.format = WGPUTextureFormat_RGBA8Unorm;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = sample_module;
  fragment.entryPoint = gpu::sv("fragment");
  fragment.targetCount = 1;
  fragment.targets = &target;
  WGPURenderPipelineDescriptor sample_descriptor{};
  sample_descriptor.label = gpu::sv("abi sample pipeline");
  sample_descriptor.layout = sample_layout;
  sample_descriptor.vertex.module = sample_module;
  sample_descriptor.vertex.entryPoint = gpu::sv("vertex");
  sample_descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  sample_descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  // The full-screen triangle's winding does not matter, so culling is off.
  sample_descriptor.primitive.cullMode = WGPUCullMode_None;
  sample_descriptor.multisample.count = 1;
  sample_descriptor.multisample.mask = 0xFFFFFFFF;
  sample_descriptor.fragment = &fragment;
  WGPURenderPipeline sample_pipeline = wgpuDeviceCreateRenderPipeline(d.device, &sample_descriptor);

  // The quad covers the left half at depth 0.25; the rest of the map stays at the clear value 1.0.
  const std::array<Vertex, 4> left = quad(-1.0f, 0.0f, -1.0f, 1.0f);
  // 32-bit indices here, where the scene test used 16-bit, so both index formats are exercised.
  const uint32_t indices[6] = {0, 1, 2, 0, 2, 3};
  WGPUBuffer vertex_buffer = gpu_test::buffer_with(d.device, "vertex buffer", WGPUBufferUsage_Vertex, left.data(),
                                                   sizeof(Vertex) * left.size());
  WGPUBuffer index_buffer =
      gpu_test::buffer_with(d.device, "index buffer", WGPUBufferUsage_Index, indices, sizeof indices);
  // Two zeroed slots; only slot 1 is filled, and slot 0 stays unused.
  std::vector<uint8_t> staging(2 * stride, 0);
  // tint.r 1, depth 0.25, x_shift 0.
  const float slot[8] = {1.0f, 0, 0, 0, 0.25f, 0.0f, 0, 0};
  std::memcpy(&staging[stride], slot, sizeof slot);  // slot 1, to use a non-zero dynamic offset
  WGPUBuffer uniform_buffer =
      gpu_test::buffer_with(d.device, "shadow uniform buffer", WGPUBufferUsage_Uniform, staging.data(), staging.size());
  WGPUBindGroupEntry uniform_binding{};
  uniform_binding.binding = 0;
  uniform_binding.buffer = uniform_buffer;
  // Offset stays 0; the dynamic offset on the draw selects slot 1.
  uniform_binding.size = 32;
  WGPUBindGroup uniform_group = bind_group(d.device, "shadow uniform bind group", uniform_layout, {uniform_binding});

  constexpr uint32_t size = 32;
  WGPUTexture shadow_map = gpu_test::texture(d.device, "shadow map", size, size, WGPUTextureFormat_Depth32Float,
                                             WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_TextureBinding);
  WGPUTextureView shadow_view = wgpuTextureCreateView(shadow_map, nullptr);
  // LessEqual: the result is 1 where the reference is at most the stored depth, and 0 otherwise.
  WGPUSampler compare = sampler(d.device, "shadow sampler", WGPUFilterMode_Nearest, WGPUCompareFunction_LessEqual);
  WGPUBindGroupEntry map_binding{};
  map_binding.binding = 0;
  map_binding.textureView = shadow_view;
  WGPUBindGroupEntry compare_binding{};
  compare_binding.binding = 1;
  compare_binding.sampler = compare;
  WGPUBindGroup sample_group =
      bind_group(d.device, "shadow texture bind group", sample_group_layout, {map_binding, compare_binding});
  WGPUTexture result = gpu_test::texture(d.device, "result", size, size, WGPUTextureFormat_RGBA8Unorm,
                                         WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  WGPUTextureView result_view = wgpuTextureCreateView(result, nullptr);

  WGPUCommandEncoder commands = encoder(d, "frame");
  const WGPURenderPassDepthStencilAttachment shadow_target = depth_attachment(shadow_view);
  WGPURenderPassDescriptor shadow_pass_descriptor{};
  shadow_pass_descriptor.label = gpu::sv("shadow pass");
  // No colour attachments: the depth attachment alone is the pass target.
  shadow_pass_descriptor.colorAttachmentCount = 0;
  shadow_pass_descriptor.depthStencilAttachment = &shadow_target;
  WGPURenderPassEncoder shadow_pass = wgpuCommandEncoderBeginRenderPass(commands, &shadow_pass_descriptor);
  wgpuRenderPassEncoderSetPipeline(shadow_pass, shadow_pipeline);
  // An offset of one stride points the 32-byte window at slot 1.
  const uint32_t offset = stride;
  wgpuRenderPassEncoderSetBindGroup(shadow_pass, 0, uniform_group, 1, &offset);
  wgpuRenderPassEncoderSetVertexBuffer(shadow_pass, 0, vertex_buffer, 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderSetIndexBuffer(shadow_pass, index_buffer, WGPUIndexFormat_Uint32, 0, WGPU_WHOLE_SIZE);
  wgpuRenderPassEncoderDrawIndexed(shadow_pass, 6, 1, 0, 0, 0);
  wgpuRenderPassEncoderEnd(shadow_pass);
  wgpuRenderPassEncoderRelease(shadow_pass);

  // Cleared to blue; the sample pass writes blue 0, so any pixel still blue was never covered.
  const WGPURenderPassColorAttachment color = color_attachment(result_view, {0.0, 0.0, 1.0, 1.0});
  WGPURenderPassDescriptor sample_pass_descriptor{};
  sample_pass_descriptor.label = gpu::sv("post pass");
  sample_pass_descriptor.colorAttachmentCount = 1;
  sample_pass_descriptor.colorAttachments = &color;
  WGPURenderPassEncoder sample_pass = wgpuCommandEncoderBeginRenderPass(commands, &sample_pass_descriptor);
  wgpuRenderPassEncoderSetPipeline(sample_pass, sample_pipeline);
  wgpuRenderPassEncoderSetBindGroup(sample_pass, 0, sample_group, 0, nullptr);
  // Three vertices from vertex_index only; no vertex buffer is bound.
  wgpuRenderPassEncoderDraw(sample_pass, 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(sample_pass);
  wgpuRenderPassEncoderRelease(sample_pass);
  gpu::submit(d.queue, commands);

  // Four bytes per RGBA8Unorm texel, read back tightly packed.
  const std::vector<uint8_t> texels = gpu_test::read_texture(d, result, 4);
  ASSERT_EQ(texels.size(), size_t{size} * size * 4);
  auto red = [&](uint32_t x, uint32_t y) { return texels[(static_cast<size_t>(y) * size + x) * 4]; };
  auto blue = [&](uint32_t x, uint32_t y) { return texels[(static_cast<size_t>(y) * size + x) * 4 + 2]; };
  // 0.5 <= 0.25 fails under the quad (in shadow), 0.5 <= 1.0 passes beside it (lit).
  for (uint32_t y : {2u, 16u, 29u}) {
    // Column 4 (uv x of about 0.14) lies under the quad's pixels 0 to 16; column 27 (about 0.86)
    // lies beside it.
    EXPECT_EQ(red(4, y), 0) << "shadowed at row " << y;
    EXPECT_EQ(red(27, y), 255) << "lit at row " << y;
    EXPECT_EQ(blue(4, y), 0) << "the post pass covers every pixel";
  }

  // Cleanup releases everything this test created.
  wgpuTextureViewRelease(shadow_view);
  wgpuTextureViewRelease(result_view);
  for (WGPUTexture t : {shadow_map, result}) wgpuTextureRelease(t);
  for (WGPUBindGroup g : {uniform_group, sample_group}) wgpuBindGroupRelease(g);
  for (WGPUBuffer b : {vertex_buffer, index_buffer, uniform_buffer}) wgpuBufferRelease(b);
  wgpuSamplerRelease(compare);
  for (WGPURenderPipeline p : {shadow_pipeline, sample_pipeline}) wgpuRenderPipelineRelease(p);
  for (WGPUPipelineLayout l : {shadow_layout, sample_layout}) wgpuPipelineLayoutRelease(l);
  for (WGPUBindGroupLayout l : {uniform_layout, sample_group_layout}) wgpuBindGroupLayoutRelease(l);
  for (WGPUShaderModule m : {shadow_module, sample_module}) wgpuShaderModuleRelease(m);
}

// The translucent step: colour blended with the pass's blend constant, alpha replaced, inside a scissor.
TEST_F(GpuAbi, ConstantBlendUsesThePassBlendConstantInsideTheScissor) {
  const Device& d = shared_device();
  // A full-screen triangle whose fragment outputs white with alpha 0.5.
  const char* wgsl = R"(
@vertex fn vertex(@builtin(vertex_index) i: u32) -> @builtin(position) vec4f {
    var corners = array<vec2f, 3>(vec2f(-1.0, -1.0), vec2f(3.0, -1.0), vec2f(-1.0, 3.0));
    return vec4f(corners[i], 0.0, 1.0);
}
@fragment fn fragment() -> @location(0) vec4f { return vec4f(1.0, 1.0, 1.0, 0.5); }
)";
  WGPUShaderModule module = gpu_test::shader(d.device, "abi blend shader", wgsl);
  WGPUBlendState blend{};
  // Colour = source * constant + destination * (1 - constant); with white over a black clear, each
  // channel becomes the constant: 0.25 * 255 = 63.75 gives 64, 0.5 gives 128, 0.75 gives 191.
  blend.color = {WGPUBlendOperation_Add, WGPUBlendFactor_Constant, WGPUBlendFactor_OneMinusConstant};
  // Alpha uses One and Zero, so the shader's 0.5 replaces the cleared 1.0 and stores about 128.
  blend.alpha = {WGPUBlendOperation_Add, WGPUBlendFactor_One, WGPUBlendFactor_Zero};
  WGPUColorTargetState target{};
  target.format = WGPUTextureFormat_RGBA8Unorm;
  target.blend = &blend;
  target.writeMask = WGPUColorWriteMask_All;
  WGPUFragmentState fragment{};
  fragment.module = module;
  fragment.entryPoint = gpu::sv("fragment");
  fragment.targetCount = 1;
  fragment.targets = &target;
  // No layout is set, and the shader has no bindings.
  WGPURenderPipelineDescriptor descriptor{};
  descriptor.label = gpu::sv("abi transparent pipeline");
  descriptor.vertex.module = module;
  descriptor.vertex.entryPoint = gpu::sv("vertex");
  descriptor.primitive.topology = WGPUPrimitiveTopology_TriangleList;
  descriptor.primitive.frontFace = WGPUFrontFace_CCW;
  descriptor.primitive.cullMode = WGPUCullMode_Back;
  descriptor.multisample.count = 1;
  descriptor.multisample.mask = 0xFFFFFFFF;
  descriptor.fragment = &fragment;
  WGPURenderPipeline pipeline = wgpuDeviceCreateRenderPipeline(d.device, &descriptor);

  constexpr uint32_t size = 32;
  WGPUTexture result = gpu_test::texture(d.device, "result", size, size, WGPUTextureFormat_RGBA8Unorm,
                                         WGPUTextureUsage_RenderAttachment | WGPUTextureUsage_CopySrc);
  WGPUTextureView view = wgpuTextureCreateView(result, nullptr);
  WGPUCommandEncoder commands = encoder(d, "frame");
  const WGPURenderPassColorAttachment color = color_attachment(view, {0.0, 0.0, 0.0, 1.0});
  WGPURenderPassDescriptor pass_descriptor{};
  pass_descriptor.colorAttachmentCount = 1;
  pass_descriptor.colorAttachments = &color;
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(commands, &pass_descriptor);
  wgpuRenderPassEncoderSetPipeline(pass, pipeline);
  const WGPUColor constant{0.25, 0.5, 0.75, 1.0};
  // The constant is pass state, set after the pipeline and before the draw that uses it.
  wgpuRenderPassEncoderSetBlendConstant(pass, &constant);
  // The scissor keeps only columns 0 to 15 on every row.
  wgpuRenderPassEncoderSetScissorRect(pass, 0, 0, size / 2, size);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
  gpu::submit(d.queue, commands);

  const std::vector<uint8_t> texels = gpu_test::read_texture(d, result, 4);
  ASSERT_EQ(texels.size(), size_t{size} * size * 4);
  // Row 10, column 4 lies inside the scissor; column 28 lies outside it.
  const uint8_t* inside = &texels[(10 * size + 4) * 4];
  const uint8_t* outside = &texels[(10 * size + 28) * 4];
  EXPECT_NEAR(inside[0], 64, 1);
  EXPECT_NEAR(inside[1], 128, 1);
  EXPECT_NEAR(inside[2], 191, 1);
  EXPECT_NEAR(inside[3], 128, 1) << "alpha is replaced, not blended";
  // Outside the scissor the clear value (0, 0, 0, 1) stays: red 0 and alpha 255.
  EXPECT_EQ(outside[0], 0);
  EXPECT_EQ(outside[3], 255);

  // Cleanup releases the view, texture, pipeline and shader module this test created.
  wgpuTextureViewRelease(view);
  wgpuTextureRelease(result);
  wgpuRenderPipelineRelease(pipeline);
  wgpuShaderModuleRelease(module);
}

}  // namespace
