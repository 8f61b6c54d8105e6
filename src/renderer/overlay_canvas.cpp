// The overlay's canvas: replaying recorded ops onto Cairo, uploading the raster, compositing it onto the frame.
#include "src/renderer/overlay_canvas.h"

#include <cstring>

#include "src/renderer/shaders.h"

namespace ulvena {

namespace {

platform::CanvasColor to_canvas(Rgba c) { return {c.r, c.g, c.b, c.a}; }

WGPUStringView label(const char* text) { return {text, WGPU_STRLEN}; }

void ensure_texture(OverlayCanvas& canvas, WGPUDevice device, uint32_t width, uint32_t height) {
  if (canvas.texture && canvas.texture_width == width && canvas.texture_height == height) return;
  WGPUTextureDescriptor desc{.label = label("overlay texture"),
                             .usage = WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst,
                             .dimension = WGPUTextureDimension_2D,
                             .size = {width, height, 1},
                             .format = WGPUTextureFormat_BGRA8Unorm,
                             .mipLevelCount = 1,
                             .sampleCount = 1};
  canvas.texture = GpuRef<WGPUTexture>(wgpuDeviceCreateTexture(device, &desc));
  GpuRef<WGPUTextureView> view(wgpuTextureCreateView(canvas.texture.get(), nullptr));
  WGPUBindGroupEntry entry{.binding = 0, .size = WGPU_WHOLE_SIZE, .textureView = view.get()};
  WGPUBindGroupDescriptor group{
      .label = label("overlay bind group"), .layout = canvas.layout.get(), .entryCount = 1, .entries = &entry};
  canvas.bind_group = GpuRef<WGPUBindGroup>(wgpuDeviceCreateBindGroup(device, &group));
  canvas.texture_width = width;
  canvas.texture_height = height;
}

}  // namespace

OverlayCanvas create_overlay_canvas(WGPUDevice device, WGPUTextureFormat target_format) {
  OverlayCanvas canvas;
  WGPUShaderSourceWGSL wgsl{.chain = {.next = nullptr, .sType = WGPUSType_ShaderSourceWGSL},
                            .code = {kOverlayShaderSource.data(), kOverlayShaderSource.size()}};
  WGPUShaderModuleDescriptor shader_desc{.nextInChain = &wgsl.chain, .label = label("overlay shader")};
  GpuRef<WGPUShaderModule> shader(wgpuDeviceCreateShaderModule(device, &shader_desc));

  WGPUBindGroupLayoutEntry entry{};
  entry.binding = 0;
  entry.visibility = WGPUShaderStage_Fragment;
  entry.texture = {.sampleType = WGPUTextureSampleType_Float, .viewDimension = WGPUTextureViewDimension_2D};
  WGPUBindGroupLayoutDescriptor layout_desc{.label = label("overlay bind group layout"), .entryCount = 1,
                                            .entries = &entry};
  canvas.layout = GpuRef<WGPUBindGroupLayout>(wgpuDeviceCreateBindGroupLayout(device, &layout_desc));
  WGPUBindGroupLayout layouts[1] = {canvas.layout.get()};
  WGPUPipelineLayoutDescriptor pipeline_layout_desc{.label = label("overlay pipeline layout"),
                                                    .bindGroupLayoutCount = 1, .bindGroupLayouts = layouts};
  GpuRef<WGPUPipelineLayout> pipeline_layout(wgpuDeviceCreatePipelineLayout(device, &pipeline_layout_desc));

  // The raster is premultiplied: source one, destination one minus source alpha.
  const WGPUBlendComponent over{.operation = WGPUBlendOperation_Add,
                                .srcFactor = WGPUBlendFactor_One,
                                .dstFactor = WGPUBlendFactor_OneMinusSrcAlpha};
  const WGPUBlendState blend{.color = over, .alpha = over};
  WGPUColorTargetState target{.format = target_format, .blend = &blend, .writeMask = WGPUColorWriteMask_All};
  WGPUFragmentState fragment{.module = shader.get(), .entryPoint = label("fragment"), .targetCount = 1,
                             .targets = &target};
  WGPURenderPipelineDescriptor desc{
      .label = label("overlay pipeline"),
      .layout = pipeline_layout.get(),
      .vertex = {.module = shader.get(), .entryPoint = label("vertex")},
      .primitive = {.topology = WGPUPrimitiveTopology_TriangleList, .frontFace = WGPUFrontFace_CCW,
                    .cullMode = WGPUCullMode_None},
      .depthStencil = nullptr,
      .multisample = {.count = 1, .mask = 0xFFFFFFFF, .alphaToCoverageEnabled = 0},
      .fragment = &fragment,
  };
  canvas.pipeline = GpuRef<WGPURenderPipeline>(wgpuDeviceCreateRenderPipeline(device, &desc));
  return canvas;
}

std::optional<uint32_t> load_overlay_font(OverlayCanvas& canvas, std::span<const uint8_t> bytes,
                                          std::string& error) {
  return canvas.raster.load_font(bytes, error);
}

void rasterise_overlay(platform::Canvas& raster, const OverlayFrame& frame) {
  raster.resize(frame.width, frame.height, 1.0f);
  raster.set_translation(frame.origin_x, frame.origin_y);
  for (const CanvasOp& op : frame.ops) {
    const auto& p = op.points;
    switch (op.kind) {
      case CanvasOp::Kind::FillPolygon:
        raster.fill_polygon(p, to_canvas(op.color));
        break;
      case CanvasOp::Kind::FillRoundedRect:
        raster.fill_rounded_rect(p[0], p[1], p[2], p[3], p[4], to_canvas(op.color));
        break;
      case CanvasOp::Kind::StrokeRoundedRect:
        raster.stroke_rounded_rect(p[0], p[1], p[2], p[3], p[4], p[5], to_canvas(op.color));
        break;
      case CanvasOp::Kind::Text:
        raster.fill_text(op.font, op.text, op.size, p[0], p[1], static_cast<platform::CanvasAlign>(op.align),
                         to_canvas(op.color));
        break;
    }
  }
}

void flush_overlay(OverlayCanvas& canvas, const OverlayFrame& frame, WGPUDevice device, WGPUQueue queue,
                   WGPUTextureView target) {
  if (frame.ops.empty()) return;
  if (!canvas.rasterised || *canvas.rasterised != frame) {
    rasterise_overlay(canvas.raster, frame);
    const uint32_t width = canvas.raster.width(), height = canvas.raster.height(), stride = canvas.raster.stride();
    const size_t size = static_cast<size_t>(stride) * height;
    const uint8_t* pixels = canvas.raster.pixels();
    const bool fresh = !canvas.texture || canvas.texture_width != width || canvas.texture_height != height ||
                       canvas.uploaded.size() != size;
    ensure_texture(canvas, device, width, height);
    // Only the band of rows that changed goes up (a revealing dialogue line is a few rows, not 3.7 MB).
    uint32_t first = 0, last = height;
    if (!fresh) {
      while (first < height && std::memcmp(pixels + size_t(first) * stride, &canvas.uploaded[size_t(first) * stride],
                                           stride) == 0)
        ++first;
      while (last > first && std::memcmp(pixels + size_t(last - 1) * stride,
                                         &canvas.uploaded[size_t(last - 1) * stride], stride) == 0)
        --last;
    }
    if (last > first) {
      WGPUTexelCopyTextureInfo dst{.texture = canvas.texture.get(), .mipLevel = 0, .origin = {0, first, 0},
                                   .aspect = WGPUTextureAspect_All};
      WGPUTexelCopyBufferLayout layout{.offset = 0, .bytesPerRow = stride, .rowsPerImage = last - first};
      WGPUExtent3D extent{width, last - first, 1};
      const size_t offset = size_t(first) * stride, bytes = size_t(last - first) * stride;
      wgpuQueueWriteTexture(queue, &dst, pixels + offset, bytes, &layout, &extent);
      canvas.uploaded.resize(size);
      std::memcpy(canvas.uploaded.data() + offset, pixels + offset, bytes);
    }
    canvas.rasterised = frame;
    ++canvas.rasterise_count;
  }

  WGPUCommandEncoderDescriptor encoder_desc{.label = label("overlay")};
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &encoder_desc);
  WGPURenderPassColorAttachment color{.view = target,
                                      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
                                      .loadOp = WGPULoadOp_Load,
                                      .storeOp = WGPUStoreOp_Store};
  WGPURenderPassDescriptor pass_desc{.label = label("overlay pass"), .colorAttachmentCount = 1,
                                     .colorAttachments = &color};
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_desc);
  wgpuRenderPassEncoderSetPipeline(pass, canvas.pipeline.get());
  wgpuRenderPassEncoderSetBindGroup(pass, 0, canvas.bind_group.get(), 0, nullptr);
  wgpuRenderPassEncoderDraw(pass, 3, 1, 0, 0);
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
  wgpuQueueSubmit(queue, 1, &commands);
  wgpuCommandBufferRelease(commands);
  wgpuCommandEncoderRelease(encoder);
}

}  // namespace ulvena
