// Window and GPU bring-up: window, instance, surface, adapter, device and the surface configuration.
#include "src/renderer/window_gpu.h"

#include <algorithm>

#include "platform/gpu/builders.h"
#include "platform/gpu/device.h"
#include "platform/gpu/gpu.h"
#include "src/base/log.h"
#include "src/base/startup_trace.h"
#include "src/renderer/renderer.h"

namespace ulvena {

// Unconfigures a configured surface before releasing it, then releases queue, device, adapter and
// instance in that order. Null handles are skipped, so a record abandoned partway through bring-up
// releases only what it got.
WindowState::~WindowState() {
  if (surface) {
    if (configured) wgpuSurfaceUnconfigure(surface);
    wgpuSurfaceRelease(surface);
  }
  if (queue) wgpuQueueRelease(queue);
  if (device) wgpuDeviceRelease(device);
  if (adapter) wgpuAdapterRelease(adapter);
  if (instance) wgpuInstanceRelease(instance);
}

WindowMap create_window_and_gpu(platform::EventLoop& loop, uint32_t width, uint32_t height,
                                const std::function<gpu::GpuRef<WGPUInstance>()>& instance) {
  std::string error;
  auto state = std::make_unique<WindowState>();
  // On failure the early return drops `state` with every GPU handle still null, so its destructor
  // releases nothing.
  state->window = platform::create_window(loop, "Ulvena Fenra", width, height, error);
  if (!state->window) {
    log_line("Failed to create window: " + error);
    return {};
  }
  startup_trace("window");
  platform::NativeWindowHandle native;
  if (!platform::native_window_handle(*state->window, native, error)) {
    log_line("Failed to create surface: " + error);
    return {};
  }
  // Only the X11 display and window from the native handle go to the GPU connection.
  const gpu::XlibWindow x11{native.x11_display, native.x11_window};
  gpu::Connection connection;
  // Starts at Surface, so the surface message is printed unless connect reports a later step.
  gpu::BringUpStep failed = gpu::BringUpStep::Surface;
  // The instance callback is asked only when one was given; otherwise an empty reference is
  // passed.
  if (!gpu::connect(&x11, connection, failed, error, instance ? instance() : gpu::GpuRef<WGPUInstance>{})) {
    switch (failed) {
      case gpu::BringUpStep::Surface: log_line("Failed to create surface: " + error); break;
      case gpu::BringUpStep::Adapter: log_line("Failed to find adapter: " + error); break;
      case gpu::BringUpStep::Device: log_line("Failed to create device: " + error); break;
    }
    return {};
  }
  startup_trace("GPU device");
  // The window record keeps plain handles and releases them itself, after unconfiguring the surface.
  state->instance = connection.instance.release();
  state->surface = connection.surface.release();
  state->adapter = connection.adapter.release();
  state->device = connection.device.release();
  state->queue = connection.queue.release();
  gpu::SurfaceCaps caps;
  std::optional<gpu::SurfaceConfig> config;
  // If the capabilities cannot be read, `config` stays empty and the same failure line is printed
  // as when no configuration can be chosen.
  if (gpu::get_surface_capabilities(state->surface, state->adapter, caps))
    config = gpu::choose_surface_config(caps, width, height);
  if (!config) {
    log_line("Failed to get default surface configuration");
    // Dropping `state` here releases the handles taken above; `configured` is still false, so no
    // unconfigure is attempted.
    return {};
  }
  state->config = *config;
  gpu::configure_surface(state->surface, state->device, state->config);
  state->configured = true;
  startup_trace("surface");
  WindowMap map;
  // The id is read before `state` is moved into the map.
  platform::WindowId id = state->window->id;
  map.emplace(id, std::move(state));
  return map;
}

void reconfigure_surface(WindowState& state, uint32_t width, uint32_t height) {
  // The surface's textures are held like the render targets (to the device's limit and the pixel budget); the
  // GPU library stretches a smaller surface over the window when it presents.
  const uint32_t limit = state.device ? gpu::max_texture_side(state.device) : UINT32_MAX;
  const TargetSize held = held_target_size(width, height, limit);
  state.config.width = held.width;
  state.config.height = held.height;
  // Before the first configuration only the stored size changes.
  if (state.configured) gpu::configure_surface(state.surface, state.device, state.config);
}

}  // namespace ulvena
