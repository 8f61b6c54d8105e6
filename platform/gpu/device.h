// Device bring-up: instance, surface, adapter, device and queue in the game's order, as one record.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gpu/gpu_ref.h"
#include "platform/gpu/webgpu.h"

namespace gpu {

// Everything one GPU connection holds; the members go in reverse order (queue first, instance last).
struct Connection {
  GpuRef<WGPUInstance> instance;
  GpuRef<WGPUSurface> surface;  // none for a device without a window
  GpuRef<WGPUAdapter> adapter;
  GpuRef<WGPUDevice> device;
  GpuRef<WGPUQueue> queue;
};

// An X11 window to present to: the Xlib display pointer and the window id.
struct XlibWindow {
  void* display = nullptr;
  uint64_t window = 0;
};

// The step of the bring-up that failed. A missing instance counts as a surface failure: nothing can be shown.
enum class BringUpStep { Surface, Adapter, Device };

// Brings up the GPU: an instance (create_instance, or `instance` when one is given), the surface on `window`
// when one is given, the default adapter able to present to it (request_adapter), a device (request_device) and
// its queue. True when every step succeeded; otherwise `failed` names the step, `error` says why, and what was
// made is released.
bool connect(const XlibWindow* window, Connection& connection, BringUpStep& failed, std::string& error,
             GpuRef<WGPUInstance> instance = {});

// A new instance that has already found its adapters: the first adapter request loads and asks every driver of
// the system, which is most of the bring-up's time and needs no window, so it can run on a worker thread while
// the window opens. The adapter found here is let go; a later request on the instance finds the same ones again
// quickly. Prints nothing; a failure here leaves the later request to fail and report.
GpuRef<WGPUInstance> discover_adapters();

}  // namespace gpu
