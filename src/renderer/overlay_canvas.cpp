// The overlay's canvas: replaying recorded ops onto Cairo, uploading the raster, compositing it onto the frame.
#include "src/renderer/overlay_canvas.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstring>
#include <optional>

#include "platform/gpu/bindings.h"
#include "platform/gpu/builders.h"
#include "platform/gpu/gpu.h"
#include "src/renderer/shaders.h"

namespace ulvena {

namespace {

platform::CanvasColor to_canvas(Rgba c) { return {c.r, c.g, c.b, c.a}; }

WGPUStringView label(const char* text) { return {text, WGPU_STRLEN}; }

// One corner of a region: clip-space position and, for a single-colour region, its premultiplied colour.
struct RegionVertex {
  float position[2];
  float color[4];
};

// The two triangles of every region, single-colour regions first; the colour is the texel the texture would give
// (red, green, blue, alpha bytes over 255).
void upload_regions(OverlayCanvas& canvas, WGPUQueue queue, uint32_t width, uint32_t height) {
  std::vector<RegionVertex> vertices;
  auto add = [&](const OverlayRegion& r) {
    const float x0 = 2.0f * float(r.x) / float(width) - 1.0f;
    const float x1 = 2.0f * float(r.x + r.width) / float(width) - 1.0f;
    const float y0 = 1.0f - 2.0f * float(r.y) / float(height);
    const float y1 = 1.0f - 2.0f * float(r.y + r.height) / float(height);
    RegionVertex v{};
    int k = 0;
    for (int channel : {2, 1, 0, 3}) v.color[k++] = float((r.pixel >> (8 * channel)) & 0xFF) / 255.0f;
    for (const auto& corner : {std::array{x0, y0}, std::array{x0, y1}, std::array{x1, y1}, std::array{x0, y0},
                               std::array{x1, y1}, std::array{x1, y0}}) {
      v.position[0] = corner[0];
      v.position[1] = corner[1];
      vertices.push_back(v);
    }
  };
  for (const OverlayRegion& r : canvas.regions)
    if (!r.textured) add(r);
  canvas.fill_vertex_count = static_cast<uint32_t>(vertices.size());
  for (const OverlayRegion& r : canvas.regions)
    if (r.textured) add(r);
  canvas.textured_vertex_count = static_cast<uint32_t>(vertices.size()) - canvas.fill_vertex_count;
  if (!vertices.empty())
    wgpuQueueWriteBuffer(queue, canvas.region_vertices.get(), 0, vertices.data(),
                         vertices.size() * sizeof(RegionVertex));
}

void ensure_texture(OverlayCanvas& canvas, WGPUDevice device, uint32_t width, uint32_t height) {
  if (canvas.texture && canvas.texture_width == width && canvas.texture_height == height) return;
  canvas.texture = gpu::create_texture(device, "overlay texture", width, height, WGPUTextureFormat_BGRA8Unorm,
                                       WGPUTextureUsage_TextureBinding | WGPUTextureUsage_CopyDst);
  GpuRef<WGPUTextureView> view = gpu::create_view(canvas.texture.get());
  canvas.bind_group =
      gpu::create_bind_group(device, "overlay bind group", canvas.layout.get(), {gpu::view_binding(0, view.get())});
  canvas.texture_width = width;
  canvas.texture_height = height;
}

}  // namespace

// The descriptors of the two pipelines and everything they point to, kept until the pipelines are taken: a
// pipeline the workers could not make is made again from its descriptor. Neither copied nor moved, since the
// descriptors point into it. Dropped untaken (a canvas that never drew), it still waits for the two answers here,
// on the thread that owns the device, and lets the pipelines go.
struct OverlayPipelineOrders {
  GpuRef<WGPUDevice> device;
  GpuRef<WGPUShaderModule> shader;
  GpuRef<WGPUPipelineLayout> textured_layout;  // the overlay bind group layout
  GpuRef<WGPUPipelineLayout> fill_layout;      // no bindings
  WGPUBlendState blend{};
  WGPUColorTargetState target{};
  WGPUVertexBufferLayout vertex_layout{};
  WGPUFragmentState textured_fragment{}, fill_fragment{};
  WGPURenderPipelineDescriptor textured{}, fill{};
  gpu::PipelineOrder textured_order, fill_order;

  OverlayPipelineOrders() = default;
  OverlayPipelineOrders(const OverlayPipelineOrders&) = delete;
  OverlayPipelineOrders& operator=(const OverlayPipelineOrders&) = delete;
  ~OverlayPipelineOrders() {
    if (textured_order.pending) gpu::finish_pipeline(device.get(), textured_order);
    if (fill_order.pending) gpu::finish_pipeline(device.get(), fill_order);
  }
};

OverlayCanvas create_overlay_canvas(WGPUDevice device, WGPUTextureFormat target_format) {
  OverlayCanvas canvas;
  auto orders = std::make_shared<OverlayPipelineOrders>();
  orders->device = GpuRef<WGPUDevice>::share(device);
  orders->shader = gpu::create_shader(device, "overlay shader", kOverlayShaderSource);
  canvas.layout =
      gpu::create_bind_group_layout(device, "overlay bind group layout",
                                    {gpu::texture_entry(0, WGPUShaderStage_Fragment, WGPUTextureSampleType_Float)});
  canvas.region_vertices =
      gpu::create_buffer(device, "overlay region vertices", WGPUBufferUsage_Vertex | WGPUBufferUsage_CopyDst,
                         kMaxOverlayRegions * 6 * sizeof(RegionVertex));

  // The raster is premultiplied: source one, destination one minus source alpha.
  const WGPUBlendComponent over{.operation = WGPUBlendOperation_Add,
                                .srcFactor = WGPUBlendFactor_One,
                                .dstFactor = WGPUBlendFactor_OneMinusSrcAlpha};
  orders->blend = {.color = over, .alpha = over};
  orders->target = {.format = target_format, .blend = &orders->blend, .writeMask = WGPUColorWriteMask_All};
  static constexpr WGPUVertexAttribute kAttributes[2] = {
      {.format = WGPUVertexFormat_Float32x2, .offset = offsetof(RegionVertex, position), .shaderLocation = 0},
      {.format = WGPUVertexFormat_Float32x4, .offset = offsetof(RegionVertex, color), .shaderLocation = 1},
  };
  orders->vertex_layout = {.stepMode = WGPUVertexStepMode_Vertex,
                           .arrayStride = sizeof(RegionVertex),
                           .attributeCount = 2,
                           .attributes = kAttributes};
  auto describe = [&](WGPURenderPipelineDescriptor& desc, WGPUFragmentState& fragment, const char* name,
                      WGPUPipelineLayout layout, const char* fragment_entry) {
    fragment = {.module = orders->shader.get(),
                .entryPoint = label(fragment_entry),
                .targetCount = 1,
                .targets = &orders->target};
    desc = {
        .label = label(name),
        .layout = layout,
        .vertex = {.module = orders->shader.get(),
                   .entryPoint = label("vertex"),
                   .bufferCount = 1,
                   .buffers = &orders->vertex_layout},
        .primitive = {.topology = WGPUPrimitiveTopology_TriangleList,
                      .frontFace = WGPUFrontFace_CCW,
                      .cullMode = WGPUCullMode_None},
        .depthStencil = nullptr,
        .multisample = {.count = 1, .mask = 0xFFFFFFFF, .alphaToCoverageEnabled = 0},
        .fragment = &fragment,
    };
  };
  orders->textured_layout = gpu::create_pipeline_layout(device, "overlay pipeline", {canvas.layout.get()});
  orders->fill_layout = gpu::create_pipeline_layout(device, "overlay fill pipeline", {});
  describe(orders->textured, orders->textured_fragment, "overlay pipeline", orders->textured_layout.get(),
           "fragment");
  describe(orders->fill, orders->fill_fragment, "overlay fill pipeline", orders->fill_layout.get(),
           "fill_fragment");
  // Made on the GPU library's worker threads while the game's set-up goes on; the first frame takes them.
  orders->textured_order = gpu::begin_pipeline(device, &orders->textured);
  orders->fill_order = gpu::begin_pipeline(device, &orders->fill);
  canvas.pipeline_orders = std::move(orders);
  return canvas;
}

void take_overlay_pipelines(OverlayCanvas& canvas, WGPUDevice device) {
  if (!canvas.pipeline_orders) return;
  std::shared_ptr<OverlayPipelineOrders> orders = std::move(canvas.pipeline_orders);
  canvas.pipeline = gpu::finish_pipeline(device, orders->textured_order);
  canvas.fill_pipeline = gpu::finish_pipeline(device, orders->fill_order);
}

std::optional<uint32_t> load_overlay_font(OverlayCanvas& canvas, std::span<const uint8_t> bytes, std::string& error) {
  return canvas.raster.load_font(bytes, error);
}

std::vector<OverlayRegion> overlay_regions(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride) {
  std::vector<OverlayRegion> regions;
  if (!pixels || width == 0 || height == 0) return regions;
  auto at = [&](uint32_t x, uint32_t y) {
    uint32_t p;
    std::memcpy(&p, pixels + size_t(y) * stride + size_t(x) * 4, 4);
    return p;
  };
  // One band of rows with the same two edge colours: [0, left) holds `left_pixel`, [right, width) holds
  // `right_pixel`, the columns between come from the texture (none when the rows are one colour).
  struct Band {
    uint32_t y0 = 0, y1 = 0, left = 0, right = 0, left_pixel = 0, right_pixel = 0;
  };
  auto emit = [&](const Band& b) {
    const uint32_t h = b.y1 - b.y0;
    auto fill = [&](uint32_t x0, uint32_t x1, uint32_t pixel) {
      if (x1 <= x0 || pixel == 0) return;
      regions.push_back({x0, b.y0, x1 - x0, h, false, pixel});
    };
    fill(0, b.left, b.left_pixel);
    if (b.right > b.left) regions.push_back({b.left, b.y0, b.right - b.left, h, true, 0});
    fill(std::max(b.left, b.right), width, b.right_pixel);
  };
  std::optional<Band> band;
  for (uint32_t y = 0; y < height; ++y) {
    const uint32_t first = at(0, y), last = at(width - 1, y);
    const uint8_t* row = pixels + size_t(y) * stride;
    // One colour across the row when it equals itself shifted by one pixel.
    uint32_t left = std::memcmp(row, row + 4, size_t(width - 1) * 4) == 0 ? width : 0;
    while (left < width && at(left, y) == first) ++left;
    uint32_t right = width;
    if (left < width)
      while (right > left && at(right - 1, y) == last) --right;
    else
      right = left;  // one colour across the row
    const bool uniform = left == width;
    const bool joins =
        band && band->left_pixel == first && band->right_pixel == last && ((band->left == width) == uniform);
    if (joins) {
      band->y1 = y + 1;
      band->left = std::min(band->left, left);
      band->right = std::max(band->right, right);
      continue;
    }
    if (band) emit(*band);
    band = Band{y, y + 1, left, right, first, last};
  }
  if (band) emit(*band);
  if (regions.size() > kMaxOverlayRegions) return {{0, 0, width, height, true, 0}};
  return regions;
}

void rasterise_overlay(platform::Canvas& raster, const OverlayFrame& frame) {
  raster.resize(frame.width, frame.height, 1.0f);
  raster.set_translation(frame.origin_x, frame.origin_y);
  for (const CanvasOp& op : frame.ops) {
    const auto& p = op.points;
    switch (op.kind) {
      case CanvasOp::Kind::FillPolygon: raster.fill_polygon(p, to_canvas(op.color)); break;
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
      while (first < height &&
             std::memcmp(pixels + size_t(first) * stride, &canvas.uploaded[size_t(first) * stride], stride) == 0)
        ++first;
      while (last > first &&
             std::memcmp(pixels + size_t(last - 1) * stride, &canvas.uploaded[size_t(last - 1) * stride], stride) == 0)
        --last;
    }
    if (last > first) {
      const size_t offset = size_t(first) * stride, bytes = size_t(last - first) * stride;
      gpu::write_texture(queue, canvas.texture.get(), 0, pixels + offset, bytes, stride, width, last - first, first);
      canvas.uploaded.resize(size);
      std::memcpy(canvas.uploaded.data() + offset, pixels + offset, bytes);
    }
    canvas.regions = overlay_regions(pixels, width, height, stride);
    upload_regions(canvas, queue, width, height);
    canvas.rasterised = frame;
    ++canvas.rasterise_count;
  }
  if (canvas.regions.empty()) return;  // nothing but transparent pixels
  take_overlay_pipelines(canvas, device);

  WGPUCommandEncoderDescriptor encoder_desc{.label = label("overlay")};
  WGPUCommandEncoder encoder = wgpuDeviceCreateCommandEncoder(device, &encoder_desc);
  WGPURenderPassColorAttachment color{.view = target,
                                      .depthSlice = WGPU_DEPTH_SLICE_UNDEFINED,
                                      .loadOp = WGPULoadOp_Load,
                                      .storeOp = WGPUStoreOp_Store};
  WGPURenderPassDescriptor pass_desc{
      .label = label("overlay pass"), .colorAttachmentCount = 1, .colorAttachments = &color};
  WGPURenderPassEncoder pass = wgpuCommandEncoderBeginRenderPass(encoder, &pass_desc);
  // Two draws: the single-colour regions, then the textured ones (they do not overlap, so the order changes
  // nothing). A single colour costs the software device far less than a texel fetch for every pixel.
  wgpuRenderPassEncoderSetVertexBuffer(pass, 0, canvas.region_vertices.get(), 0, WGPU_WHOLE_SIZE);
  if (canvas.fill_vertex_count > 0) {
    wgpuRenderPassEncoderSetPipeline(pass, canvas.fill_pipeline.get());
    wgpuRenderPassEncoderDraw(pass, canvas.fill_vertex_count, 1, 0, 0);
  }
  if (canvas.textured_vertex_count > 0) {
    wgpuRenderPassEncoderSetPipeline(pass, canvas.pipeline.get());
    wgpuRenderPassEncoderSetBindGroup(pass, 0, canvas.bind_group.get(), 0, nullptr);
    wgpuRenderPassEncoderDraw(pass, canvas.textured_vertex_count, 1, canvas.fill_vertex_count, 0);
  }
  wgpuRenderPassEncoderEnd(pass);
  wgpuRenderPassEncoderRelease(pass);
  gpu::submit(queue, encoder);
}

}  // namespace ulvena
