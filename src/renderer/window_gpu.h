// The game's window and its GPU connection: WindowState and create_window_and_gpu.
#pragma once
#include <functional>
#include <map>
#include <memory>

#include "platform/gpu/gpu.h"
#include "platform/gpu/gpu_ref.h"
#include "platform/window/event_loop.h"

namespace ulvena {

// One entry of the window map. It owns the surface and one reference each to the device, queue and window.
struct WindowState {
  WGPUSurface surface = nullptr;
  WGPUDevice device = nullptr;
  WGPUQueue queue = nullptr;
  std::shared_ptr<platform::Window> window;
  gpu::SurfaceConfig config;        // usage, format, size, present mode, latency, alpha mode
  WGPUInstance instance = nullptr;  // kept for the GPU's event processing (waits)
  WGPUAdapter adapter = nullptr;
  bool configured = false;  // the surface has been configured at least once

  WindowState() = default;
  WindowState(const WindowState&) = delete;
  WindowState& operator=(const WindowState&) = delete;
  ~WindowState();
};

// The open windows by id.
using WindowMap = std::map<platform::WindowId, std::unique_ptr<WindowState>>;

// Opens the window "Ulvena Fenra" of the given inner size and connects it to the GPU. One entry after a
// successful bring-up; an empty map after any failure, which printed its one line. `instance`, when given, is
// asked once the window is open for the GPU instance to connect through (gpu::discover_adapters making it ready
// beforehand); when absent, or when it yields none, an instance is made here.
WindowMap create_window_and_gpu(platform::EventLoop& loop, uint32_t width, uint32_t height,
                                const std::function<gpu::GpuRef<WGPUInstance>()>& instance = {});

// Sets the configuration's size to the window's held by held_target_size (the renderer's targets get the same)
// and reconfigures the surface.
void reconfigure_surface(WindowState& state, uint32_t width, uint32_t height);

}  // namespace ulvena
