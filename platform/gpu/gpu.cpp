// GPU bring-up helpers over the WebGPU library: instance, surface, adapter, device, configuration, waits.
#include "platform/gpu/gpu.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace gpu {
namespace {

// Process-wide counters written from library callbacks, which may run on other threads, hence
// atomics.
std::atomic<uint64_t> uncaptured_errors{0};
// Becomes true on the first unexpected loss and is never reset.
std::atomic<bool> lost{false};

// Library messages often span several lines ("... - While calling ..."); the game prints one line each.
std::string one_line(WGPUStringView message) {
  std::string text = to_string(message);
  std::string line;
  for (char c : text) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    // Leading spaces are dropped and runs collapse to one: 'a', newline, space, '-', space, 'b',
    // newline gives "a - b " here, and the trailing space is trimmed below.
    if (c == ' ' && (line.empty() || line.back() == ' ')) continue;
    line.push_back(c);
  }
  while (!line.empty() && line.back() == ' ') line.pop_back();
  return line;
}

void on_uncaptured_error(WGPUDevice const*, WGPUErrorType, WGPUStringView message, void*, void*) {
  // Every uncaptured error is counted as well as printed; error_count reads the running total.
  uncaptured_errors.fetch_add(1);
  std::fprintf(stderr, "WebGPU error: %s\n", one_line(message).c_str());
}

void on_device_lost(WGPUDevice const*, WGPUDeviceLostReason reason, WGPUStringView message, void*, void*) {
  // Destroyed and CallbackCancelled are the normal end of a device (or of its instance) at shutdown.
  if (reason == WGPUDeviceLostReason_Destroyed || reason == WGPUDeviceLostReason_CallbackCancelled) return;
  // exchange returns the old value, so only the first unexpected loss is printed even if the
  // callback fires more than once or on several threads.
  if (!lost.exchange(true)) std::fprintf(stderr, "WebGPU device lost: %s\n", one_line(message).c_str());
}

// The answer to an adapter or device request. It lives on the heap, shared by the waiter and the callback,
// so a callback that fires after the waiter gave up writes into live memory and releases what it received.
template <typename Handle>
struct Answer {
  // done is set by the callback, abandoned by the waiter after a timeout, and success needs both
  // an OK status and a non-null handle.
  bool done = false;
  bool abandoned = false;
  bool success = false;
  // Belongs to the waiter once done; it is released by the requester on failure, or by the
  // callback when abandoned.
  Handle handle = nullptr;
  std::string message;
};

template <typename Handle>
void* hand_to_callback(const std::shared_ptr<Answer<Handle>>& answer) {
  // The heap copy is the callback's own reference, so the Answer outlives the waiter's; it is
  // freed only when take_from_callback takes it.
  return new std::shared_ptr<Answer<Handle>>(answer);
}

template <typename Handle>
std::shared_ptr<Answer<Handle>> take_from_callback(void* userdata) {
  auto* holder = static_cast<std::shared_ptr<Answer<Handle>>*>(userdata);
  // Moving out before the delete leaves the returned pointer as the only reference held on this
  // side.
  std::shared_ptr<Answer<Handle>> answer = std::move(*holder);
  delete holder;
  return answer;
}

void on_adapter(WGPURequestAdapterStatus status, WGPUAdapter adapter, WGPUStringView message, void* userdata1, void*) {
  auto answer = take_from_callback<WGPUAdapter>(userdata1);
  // The waiter has already returned and will never read this answer, so the callback releases any
  // handle it was given.
  if (answer->abandoned) {
    if (adapter) wgpuAdapterRelease(adapter);
    return;
  }
  answer->done = true;
  // A success status with a null adapter still counts as a failure.
  answer->success = status == WGPURequestAdapterStatus_Success && adapter != nullptr;
  answer->handle = adapter;
  answer->message = one_line(message);
}

void on_device(WGPURequestDeviceStatus status, WGPUDevice device, WGPUStringView message, void* userdata1, void*) {
  auto answer = take_from_callback<WGPUDevice>(userdata1);
  if (answer->abandoned) {
    if (device) wgpuDeviceRelease(device);
    return;
  }
  answer->done = true;
  answer->success = status == WGPURequestDeviceStatus_Success && device != nullptr;
  answer->handle = device;
  answer->message = one_line(message);
}

// Shared by both requests; the wait returns early as soon as the answer arrives.
constexpr std::chrono::seconds request_timeout{30};

}  // namespace

// Borrows the bytes without copying and assumes no terminating zero; the text must outlive every
// use of the returned view.
WGPUStringView sv(std::string_view text) { return WGPUStringView{text.data(), text.size()}; }

std::string to_string(WGPUStringView view) {
  if (view.data == nullptr) return {};
  // WGPU_STRLEN marks a zero-terminated string, so the length comes from the terminator.
  if (view.length == WGPU_STRLEN) return std::string(view.data);
  return std::string(view.data, view.length);
}

WGPUInstance create_instance() {
  WGPUInstanceCapabilities offered{};
  // Timed waits are requested only when the library offers them; otherwise wait_for falls back to
  // polling.
  if (wgpuGetInstanceCapabilities(&offered) == WGPUStatus_Success && offered.timedWaitAnyEnable) {
    WGPUInstanceDescriptor descriptor{};
    descriptor.capabilities.timedWaitAnyEnable = 1;
    // At least 1, because wait_for always waits on a single future.
    descriptor.capabilities.timedWaitAnyMaxCount = std::max<size_t>(offered.timedWaitAnyMaxCount, 1);
    if (WGPUInstance instance = wgpuCreateInstance(&descriptor)) return instance;
  }
  // Reached when timed waits are not offered or the instance with them could not be made; a plain
  // instance is tried instead.
  return wgpuCreateInstance(nullptr);
}

WGPUSurface create_xlib_surface(WGPUInstance instance, void* x_display, uint64_t x_window, std::string& error) {
  // Null pointers and window id 0 are refused before the library is called, with a reason left in
  // error.
  if (instance == nullptr || x_display == nullptr || x_window == 0) {
    error = "no X11 display or window to present to";
    return nullptr;
  }
  WGPUSurfaceSourceXlibWindow source{};
  source.chain.sType = WGPUSType_SurfaceSourceXlibWindow;
  source.display = x_display;
  source.window = x_window;
  WGPUSurfaceDescriptor descriptor{};
  descriptor.nextInChain = &source.chain;
  // A null pointer with WGPU_STRLEN is the library's form for no label.
  descriptor.label = WGPUStringView{nullptr, WGPU_STRLEN};
  WGPUSurface surface = wgpuInstanceCreateSurface(instance, &descriptor);
  if (surface == nullptr) error = "the WebGPU library rejected the X11 window";
  return surface;
}

WGPUAdapter request_adapter(WGPUInstance instance, WGPUSurface compatible_surface, std::string& error) {
  WGPURequestAdapterOptions options{};
  options.featureLevel = WGPUFeatureLevel_Core;
  options.powerPreference = WGPUPowerPreference_Undefined;
  options.forceFallbackAdapter = 0;
  options.backendType = WGPUBackendType_Undefined;
  // Null when there is no window, so any adapter qualifies; otherwise only one that can present to
  // the surface does.
  options.compatibleSurface = compatible_surface;

  auto answer = std::make_shared<Answer<WGPUAdapter>>();
  WGPURequestAdapterCallbackInfo callback{};
  // In this mode the callback fires only inside a wait or event-processing call on this thread,
  // which wait_for makes.
  callback.mode = WGPUCallbackMode_AllowProcessEvents;
  callback.callback = on_adapter;
  callback.userdata1 = hand_to_callback(answer);
  WGPUFuture future = wgpuInstanceRequestAdapter(instance, &options, callback);
  // The WaitResult is not checked; answer->done, set by the callback, decides the outcome.
  wait_for(instance, future, request_timeout);
  if (!answer->done) {
    // The callback still holds its own reference, so marking it abandoned makes a late answer
    // release the adapter itself.
    answer->abandoned = true;
    error = "the adapter request was not answered in time";
    return nullptr;
  }
  if (!answer->success) {
    if (answer->handle) wgpuAdapterRelease(answer->handle);
    // The library's message is preferred; the fixed text covers an empty one.
    error = answer->message.empty() ? "no suitable adapter" : answer->message;
    return nullptr;
  }
  return answer->handle;
}

WGPUDevice request_device(WGPUInstance instance, WGPUAdapter adapter, std::string& error) {
  WGPULimits limits{};
  // Reads the adapter's own limits so the device asks for everything the adapter supports rather
  // than the defaults.
  if (wgpuAdapterGetLimits(adapter, &limits) != WGPUStatus_Success) {
    error = "could not read the adapter's limits";
    return nullptr;
  }
  // Cleared so that only the base limits struct is passed as required, with no chained extension.
  limits.nextInChain = nullptr;

  WGPUDeviceDescriptor descriptor{};
  descriptor.label = WGPUStringView{nullptr, WGPU_STRLEN};
  descriptor.requiredFeatureCount = 0;
  descriptor.requiredFeatures = nullptr;
  descriptor.requiredLimits = &limits;
  descriptor.defaultQueue.label = WGPUStringView{nullptr, WGPU_STRLEN};
  // Spontaneous: a loss is reported even while nobody pumps events, and fires at most once.
  descriptor.deviceLostCallbackInfo.mode = WGPUCallbackMode_AllowSpontaneous;
  descriptor.deviceLostCallbackInfo.callback = on_device_lost;
  // Errors that no error scope catches go to on_uncaptured_error for the life of the device.
  descriptor.uncapturedErrorCallbackInfo.callback = on_uncaptured_error;

  auto answer = std::make_shared<Answer<WGPUDevice>>();
  WGPURequestDeviceCallbackInfo callback{};
  callback.mode = WGPUCallbackMode_AllowProcessEvents;
  callback.callback = on_device;
  callback.userdata1 = hand_to_callback(answer);
  WGPUFuture future = wgpuAdapterRequestDevice(adapter, &descriptor, callback);
  wait_for(instance, future, request_timeout);
  if (!answer->done) {
    // As for the adapter, a device that arrives late is released by on_device.
    answer->abandoned = true;
    error = "the device request was not answered in time";
    return nullptr;
  }
  if (!answer->success) {
    if (answer->handle) wgpuDeviceRelease(answer->handle);
    error = answer->message.empty() ? "the adapter refused to create a device" : answer->message;
    return nullptr;
  }
  return answer->handle;
}

// Total since process start, across every device, since the counter is global.
uint64_t error_count() { return uncaptured_errors.load(); }

bool device_lost() { return lost.load(); }

void submit(WGPUQueue queue, WGPUCommandEncoder encoder) {
  // Both the encoder and its command buffer are released here, so the caller must not use encoder
  // after this call.
  WGPUCommandBuffer commands = wgpuCommandEncoderFinish(encoder, nullptr);
  wgpuQueueSubmit(queue, 1, &commands);
  wgpuCommandBufferRelease(commands);
  wgpuCommandEncoderRelease(encoder);
}

bool get_surface_capabilities(WGPUSurface surface, WGPUAdapter adapter, SurfaceCaps& caps) {
  WGPUSurfaceCapabilities offered{};
  if (wgpuSurfaceGetCapabilities(surface, adapter, &offered) != WGPUStatus_Success) return false;
  // The library's arrays are copied before wgpuSurfaceCapabilitiesFreeMembers frees them.
  caps.formats.assign(offered.formats, offered.formats + offered.formatCount);
  caps.present_modes.assign(offered.presentModes, offered.presentModes + offered.presentModeCount);
  caps.usages = offered.usages;
  wgpuSurfaceCapabilitiesFreeMembers(offered);
  return true;
}

std::optional<SurfaceConfig> choose_surface_config(const SurfaceCaps& caps, uint32_t width, uint32_t height) {
  // No format or no present mode means the surface cannot be configured, so no config is returned.
  if (caps.formats.empty() || caps.present_modes.empty()) return std::nullopt;
  SurfaceConfig config;
  auto plain = std::find_if(caps.formats.begin(), caps.formats.end(),
                            [](WGPUTextureFormat format) { return !is_srgb_format(format); });
  // The first non-sRGB format wins, e.g. {BGRA8UnormSrgb, BGRA8Unorm} gives BGRA8Unorm; if every
  // format is sRGB the first is kept.
  config.format = plain != caps.formats.end() ? *plain : caps.formats.front();
  config.usage = WGPUTextureUsage_RenderAttachment;
  // CopySrc is added only when the surface offers it, so frames can be copied out wherever the
  // surface allows.
  if (caps.usages & WGPUTextureUsage_CopySrc) config.usage |= WGPUTextureUsage_CopySrc;
  config.width = width;
  config.height = height;
  // The first present mode listed is used.
  config.present_mode = caps.present_modes.front();
  config.desired_maximum_frame_latency = 2;
  config.alpha_mode = WGPUCompositeAlphaMode_Auto;
  return config;
}

void configure_surface(WGPUSurface surface, WGPUDevice device, const SurfaceConfig& config) {
  WGPUSurfaceConfiguration native{};
  native.device = device;
  native.format = config.format;
  native.usage = config.usage;
  native.width = config.width;
  native.height = config.height;
  native.viewFormatCount = config.view_formats.size();
  // An empty list passes null rather than the vector's data pointer.
  native.viewFormats = config.view_formats.empty() ? nullptr : config.view_formats.data();
  native.alphaMode = config.alpha_mode;
  native.presentMode = config.present_mode;
  wgpuSurfaceConfigure(surface, &native);
}

bool is_srgb_format(WGPUTextureFormat format) {
  // Only these two formats count as sRGB; any other format returns false.
  return format == WGPUTextureFormat_RGBA8UnormSrgb || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

const char* format_name(WGPUTextureFormat format) {
  switch (format) {
    case WGPUTextureFormat_Undefined: return "undefined";
    case WGPUTextureFormat_R8Unorm: return "r8unorm";
    case WGPUTextureFormat_R8Snorm: return "r8snorm";
    case WGPUTextureFormat_R8Uint: return "r8uint";
    case WGPUTextureFormat_R8Sint: return "r8sint";
    case WGPUTextureFormat_R16Uint: return "r16uint";
    case WGPUTextureFormat_R16Sint: return "r16sint";
    case WGPUTextureFormat_R16Float: return "r16float";
    case WGPUTextureFormat_RG8Unorm: return "rg8unorm";
    case WGPUTextureFormat_RG8Snorm: return "rg8snorm";
    case WGPUTextureFormat_RG8Uint: return "rg8uint";
    case WGPUTextureFormat_RG8Sint: return "rg8sint";
    case WGPUTextureFormat_R32Float: return "r32float";
    case WGPUTextureFormat_R32Uint: return "r32uint";
    case WGPUTextureFormat_R32Sint: return "r32sint";
    case WGPUTextureFormat_RG16Uint: return "rg16uint";
    case WGPUTextureFormat_RG16Sint: return "rg16sint";
    case WGPUTextureFormat_RG16Float: return "rg16float";
    case WGPUTextureFormat_RGBA8Unorm: return "rgba8unorm";
    case WGPUTextureFormat_RGBA8UnormSrgb: return "rgba8unorm-srgb";
    case WGPUTextureFormat_RGBA8Snorm: return "rgba8snorm";
    case WGPUTextureFormat_RGBA8Uint: return "rgba8uint";
    case WGPUTextureFormat_RGBA8Sint: return "rgba8sint";
    case WGPUTextureFormat_BGRA8Unorm: return "bgra8unorm";
    case WGPUTextureFormat_BGRA8UnormSrgb: return "bgra8unorm-srgb";
    case WGPUTextureFormat_RGB10A2Uint: return "rgb10a2uint";
    case WGPUTextureFormat_RGB10A2Unorm: return "rgb10a2unorm";
    case WGPUTextureFormat_RG11B10Ufloat: return "rg11b10ufloat";
    case WGPUTextureFormat_RGB9E5Ufloat: return "rgb9e5ufloat";
    case WGPUTextureFormat_RG32Float: return "rg32float";
    case WGPUTextureFormat_RG32Uint: return "rg32uint";
    case WGPUTextureFormat_RG32Sint: return "rg32sint";
    case WGPUTextureFormat_RGBA16Uint: return "rgba16uint";
    case WGPUTextureFormat_RGBA16Sint: return "rgba16sint";
    case WGPUTextureFormat_RGBA16Float: return "rgba16float";
    case WGPUTextureFormat_RGBA32Float: return "rgba32float";
    case WGPUTextureFormat_RGBA32Uint: return "rgba32uint";
    case WGPUTextureFormat_RGBA32Sint: return "rgba32sint";
    case WGPUTextureFormat_Stencil8: return "stencil8";
    case WGPUTextureFormat_Depth16Unorm: return "depth16unorm";
    case WGPUTextureFormat_Depth24Plus: return "depth24plus";
    case WGPUTextureFormat_Depth24PlusStencil8: return "depth24plus-stencil8";
    case WGPUTextureFormat_Depth32Float: return "depth32float";
    case WGPUTextureFormat_Depth32FloatStencil8: return "depth32float-stencil8";
    // Formats not listed, compressed ones among them, print as unknown.
    default: return "unknown";
  }
}

WaitResult wait_for(WGPUInstance instance, WGPUFuture future, std::chrono::milliseconds timeout) {
  using clock = std::chrono::steady_clock;
  const auto deadline = clock::now() + timeout;
  bool timed = true;  // until the instance says it cannot wait with a timeout
  for (;;) {
    const auto now = clock::now();
    // Clamped at zero, so a passed deadline gives a zero-length final poll rather than a negative
    // slice.
    const auto left = std::max(clock::duration::zero(), deadline - now);
    // Slices of at most 100 ms keep every call short even if the library waits a little past its timeout.
    const uint64_t slice_ns =
        timed ? static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                          std::min<clock::duration>(left, std::chrono::milliseconds(100)))
                                          .count())
              : 0;
    WGPUFutureWaitInfo info{future, 0};
    // Waits on this single future for at most slice_ns; a slice of 0 just polls.
    WGPUWaitStatus status = wgpuInstanceWaitAny(instance, 1, &info, slice_ns);
    // An instance made without timed waits rejects any nonzero timeout; the loop retries at once
    // with 0 and keeps polling from then on.
    if (status == WGPUWaitStatus_UnsupportedTimeout && timed) {
      timed = false;
      continue;
    }
    // Completed only when the library reports the future itself done; a TimedOut status keeps the
    // loop going.
    if (status == WGPUWaitStatus_Success && info.completed) return WaitResult::Completed;
    // Any status other than Success or TimedOut ends the wait as Failed.
    if (status != WGPUWaitStatus_Success && status != WGPUWaitStatus_TimedOut) return WaitResult::Failed;
    // With a 30 second timeout and 100 ms slices, this is reached after about 300 slices if
    // nothing answers.
    if (clock::now() >= deadline) return WaitResult::TimedOut;
    if (!timed) {
      // In polling mode, events are processed explicitly, with a 1 ms pause so the loop does not
      // spin.
      wgpuInstanceProcessEvents(instance);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  }
}

bool pump_until(WGPUInstance instance, const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  for (;;) {
    // Events are processed before the first check, so a callback that is already due runs before
    // done is read.
    wgpuInstanceProcessEvents(instance);
    if (done()) return true;
    // done is checked before the deadline, so a condition met at the last moment still returns
    // true, and a zero timeout still gives one pass.
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

}  // namespace gpu
