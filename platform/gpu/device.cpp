// Device bring-up: the steps of gpu.h in order, stopping at the first that fails.
#include "platform/gpu/device.h"

#include "platform/gpu/gpu.h"

namespace gpu {

bool connect(const XlibWindow* window, Connection& connection, BringUpStep& failed, std::string& error,
             GpuRef<WGPUInstance> instance) {
  Connection made;
  // A supplied instance, such as one from discover_adapters, is used in place of a new one.
  made.instance = instance ? std::move(instance) : GpuRef<WGPUInstance>(create_instance());
  // Set before each step so that any early return leaves the failing step named; a null instance
  // reports as Surface.
  failed = BringUpStep::Surface;
  if (!made.instance) {
    error = "no GPU instance";
    return false;
  }
  if (window) {
    made.surface =
        GpuRef<WGPUSurface>(create_xlib_surface(made.instance.get(), window->display, window->window, error));
    // Without a window no surface is made, and the adapter is then requested with no compatible
    // surface.
    if (!made.surface) return false;
  }
  failed = BringUpStep::Adapter;
  made.adapter = GpuRef<WGPUAdapter>(request_adapter(made.instance.get(), made.surface.get(), error));
  if (!made.adapter) return false;
  failed = BringUpStep::Device;
  made.device = GpuRef<WGPUDevice>(request_device(made.instance.get(), made.adapter.get(), error));
  if (!made.device) return false;
  made.queue = GpuRef<WGPUQueue>(wgpuDeviceGetQueue(made.device.get()));
  // Everything is built in the local record and moved out only on full success; on any failure
  // connection is left as it was.
  connection = std::move(made);
  return true;
}

GpuRef<WGPUInstance> discover_adapters() {
  GpuRef<WGPUInstance> instance(create_instance());
  if (!instance) return instance;
  std::string ignored;
  // Held only so the adapter is released on return; the instance keeps what it discovered.
  GpuRef<WGPUAdapter> found(request_adapter(instance.get(), nullptr, ignored));
  return instance;
}

}  // namespace gpu
