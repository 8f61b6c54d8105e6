// The overlay's canvas: the Cairo raster, its GPU texture and the pass that lays it over the surface.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "platform/gpu/gpu_ref.h"
#include "src/renderer/overlay.h"

namespace ulvena {

using gpu::GpuRef;

// A rectangle of the rasterised overlay: either every pixel holds `pixel` (premultiplied BGRA bytes, as a
// little-endian word) and it is laid over as one colour, or it is laid over from the texture.
struct OverlayRegion {
  uint32_t x = 0, y = 0, width = 0, height = 0;
  bool textured = false;
  uint32_t pixel = 0;
  bool operator==(const OverlayRegion&) const = default;
};

// How many regions the compositor takes; a raster that needs more is laid over whole.
inline constexpr size_t kMaxOverlayRegions = 256;

// Splits a raster of premultiplied BGRA pixels into regions that together cover it once: runs of rows whose
// pixels are all one colour, and for the other rows the colour running in from the left edge, the one running
// in from the right edge and the textured part between them (bands of rows with the same two edge colours share
// their regions). Fully transparent regions are left out: laying them over changes nothing. With more than
// kMaxOverlayRegions regions, one textured region covers the raster.
std::vector<OverlayRegion> overlay_regions(const uint8_t* pixels, uint32_t width, uint32_t height, uint32_t stride);

// The overlay's two pipelines while the GPU library's worker threads make them, with what their descriptors
// point to.
struct OverlayPipelineOrders;

struct OverlayCanvas {
  platform::Canvas raster;                   // the vector canvas the recorded ops are replayed onto
  GpuRef<WGPURenderPipeline> pipeline;       // "overlay pipeline": premultiplied blend over the surface
  GpuRef<WGPURenderPipeline> fill_pipeline;  // "overlay fill pipeline": a region's one colour, same blend
  std::shared_ptr<OverlayPipelineOrders> pipeline_orders;  // the two pipelines being made; none once taken
  GpuRef<WGPUBuffer> region_vertices;        // two triangles per region: single-colour ones, then textured
  std::vector<OverlayRegion> regions;        // of the raster the texture holds
  uint32_t fill_vertex_count = 0, textured_vertex_count = 0;
  GpuRef<WGPUBindGroupLayout> layout;  // "overlay bind group layout"
  GpuRef<WGPUTexture> texture;         // "overlay texture", Bgra8Unorm, the surface's size
  GpuRef<WGPUBindGroup> bind_group;    // "overlay bind group"
  uint32_t texture_width = 0, texture_height = 0;
  OverlayFrame frame;                      // this frame's recording (reused between frames)
  std::optional<OverlayFrame> rasterised;  // what the texture holds now
  std::vector<uint8_t> uploaded;           // the texture's pixels, to upload only the rows that change
  uint64_t rasterise_count = 0;            // how often the overlay was rasterised and uploaded
};

// The canvas and the compositing pipelines for a surface of format `target_format`. The two pipelines are made
// on the GPU library's worker threads and taken by the first flush (or take_overlay_pipelines).
OverlayCanvas create_overlay_canvas(WGPUDevice device, WGPUTextureFormat target_format);

// Takes the two pipelines that create_overlay_canvas ordered, waiting for them when they are still being made;
// does nothing once they are taken. A pipeline the workers could not make is made once more the ordinary way, so
// that its error is reported once, like any other.
void take_overlay_pipelines(OverlayCanvas& canvas, WGPUDevice device);

// The embedded font: its canvas id, or nothing with `error` set to the parser's text.
std::optional<uint32_t> load_overlay_font(OverlayCanvas& canvas, std::span<const uint8_t> bytes, std::string& error);

// Lays `frame` over `target` in a pass of its own (load, not clear), submitted by itself. The ops are
// rasterised and uploaded only when they differ from the last flushed frame; an empty frame draws nothing. The
// first flush that draws takes the pipelines (take_overlay_pipelines).
void flush_overlay(OverlayCanvas& canvas, const OverlayFrame& frame, WGPUDevice device, WGPUQueue queue,
                   WGPUTextureView target);

// Replays recorded ops onto a raster canvas (sized, cleared and translated first).
void rasterise_overlay(platform::Canvas& raster, const OverlayFrame& frame);

}  // namespace ulvena
