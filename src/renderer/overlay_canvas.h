// The overlay's canvas: the Cairo raster, its GPU texture and the pass that lays it over the surface.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/canvas/canvas.h"
#include "src/renderer/gpu_ref.h"
#include "src/renderer/overlay.h"

namespace ulvena {

struct OverlayCanvas {
  platform::Canvas raster;                    // the vector canvas the recorded ops are replayed onto
  GpuRef<WGPURenderPipeline> pipeline;        // "overlay pipeline": premultiplied blend over the surface
  GpuRef<WGPUBindGroupLayout> layout;         // "overlay bind group layout"
  GpuRef<WGPUTexture> texture;                // "overlay texture", Bgra8Unorm, the surface's size
  GpuRef<WGPUBindGroup> bind_group;           // "overlay bind group"
  uint32_t texture_width = 0, texture_height = 0;
  OverlayFrame frame;                         // this frame's recording (reused between frames)
  std::optional<OverlayFrame> rasterised;     // what the texture holds now
  std::vector<uint8_t> uploaded;              // the texture's pixels, to upload only the rows that change
  uint64_t rasterise_count = 0;               // how often the overlay was rasterised and uploaded
};

// The canvas and the compositing pipeline for a surface of format `target_format`.
OverlayCanvas create_overlay_canvas(WGPUDevice device, WGPUTextureFormat target_format);

// The embedded font: its canvas id, or nothing with `error` set to the parser's text.
std::optional<uint32_t> load_overlay_font(OverlayCanvas& canvas, std::span<const uint8_t> bytes,
                                          std::string& error);

// Lays `frame` over `target` in a pass of its own (load, not clear), submitted by itself. The ops are
// rasterised and uploaded only when they differ from the last flushed frame; an empty frame draws nothing.
void flush_overlay(OverlayCanvas& canvas, const OverlayFrame& frame, WGPUDevice device, WGPUQueue queue,
                   WGPUTextureView target);

// Replays recorded ops onto a raster canvas (sized, cleared and translated first).
void rasterise_overlay(platform::Canvas& raster, const OverlayFrame& frame);

}  // namespace ulvena
