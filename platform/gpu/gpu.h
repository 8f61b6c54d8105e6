// GPU bring-up helpers: instance, X11 surface, adapter, device, surface configuration and bounded waits.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gpu/webgpu.h"

namespace gpu {

// A string view of explicit length for labels and WGSL sources; the text must outlive the call it is passed to.
WGPUStringView sv(std::string_view text);
// Copies a string handed out by the library (explicit length, maybe not NUL-terminated); empty for a null view.
std::string to_string(WGPUStringView view);

// A new instance with timed waits enabled when the library offers them (so waits can be bounded without
// spinning); otherwise the default instance. Null only when the library cannot create one at all.
WGPUInstance create_instance();

// A surface on an X11 window (Xlib display pointer and window id). Null with `error` set on failure.
WGPUSurface create_xlib_surface(WGPUInstance instance, void* x_display, uint64_t x_window, std::string& error);

// The default adapter: no power preference, no forced fallback, able to present to `compatible_surface` when
// one is given. Blocks until the request is answered (at most 30 s). Null with `error` set when none results.
WGPUAdapter request_adapter(WGPUInstance instance, WGPUSurface compatible_surface, std::string& error);

// A device with no label, no optional features and the adapter's own limits as its required limits. Validation
// and other uncaptured errors print "WebGPU error: {}" (one line) and count in error_count(); a device loss
// prints one line unless it is the device's normal destruction. Null with `error` set on failure.
WGPUDevice request_device(WGPUInstance instance, WGPUAdapter adapter, std::string& error);

// Uncaptured GPU errors of every device made by request_device since the start of the program.
uint64_t error_count();
// Whether a device made by request_device was lost other than by its normal destruction.
bool device_lost();

struct SurfaceCaps {
  std::vector<WGPUTextureFormat> formats;  // in the surface's order of preference
  std::vector<WGPUPresentMode> present_modes;
  WGPUTextureUsage usages = WGPUTextureUsage_None;
};

// What the surface offers this adapter. False when the query fails.
bool get_surface_capabilities(WGPUSurface surface, WGPUAdapter adapter, SurfaceCaps& caps);

// A surface configuration as the game keeps it. The library has no field for the frame latency, so
// `desired_maximum_frame_latency` is recorded but not passed on.
struct SurfaceConfig {
  WGPUTextureUsage usage = WGPUTextureUsage_RenderAttachment;
  WGPUTextureFormat format = WGPUTextureFormat_Undefined;
  uint32_t width = 0;
  uint32_t height = 0;
  WGPUPresentMode present_mode = WGPUPresentMode_Fifo;
  uint32_t desired_maximum_frame_latency = 2;
  WGPUCompositeAlphaMode alpha_mode = WGPUCompositeAlphaMode_Auto;
  std::vector<WGPUTextureFormat> view_formats;
};

// The game's configuration for these capabilities at the requested size: the first offered format that does
// not encode sRGB (the post pass applies its own gamma), or the first format when all do; the first present
// mode; latency 2; automatic alpha; render-attachment usage plus copy-source when offered (for screenshots).
// Nothing when the surface offers no format or no present mode.
std::optional<SurfaceConfig> choose_surface_config(const SurfaceCaps& caps, uint32_t width, uint32_t height);

// Configures the surface for the device. The size is taken as given (callers keep it at least 1 x 1).
void configure_surface(WGPUSurface surface, WGPUDevice device, const SurfaceConfig& config);

bool is_srgb_format(WGPUTextureFormat format);
// The WebGPU name of a format ("rgba8unorm", "bgra8unorm-srgb", "rgba16float", ...); "unknown" if not declared.
const char* format_name(WGPUTextureFormat format);

// Finishes the encoder's commands, submits them to the queue and releases both the commands and the encoder.
void submit(WGPUQueue queue, WGPUCommandEncoder encoder);

enum class WaitResult { Completed, TimedOut, Failed };

// Waits until the future completes, at most `timeout`, firing its callback (made with AllowProcessEvents or
// WaitAnyOnly) in here. Uses the library's timed wait when the instance has it, otherwise pumps the instance's
// events with short sleeps. Never waits longer than `timeout`.
WaitResult wait_for(WGPUInstance instance, WGPUFuture future, std::chrono::milliseconds timeout);

// Pumps the instance's events until `done` holds or `timeout` passes; true when `done` held.
bool pump_until(WGPUInstance instance, const std::function<bool()>& done, std::chrono::milliseconds timeout);

}  // namespace gpu
