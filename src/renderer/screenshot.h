// capture_screenshot: saves the frame's surface texture as "screenshots/shot_{ms}.png".
#pragma once
#include <string>

#include "platform/gpu/webgpu.h"

namespace ulvena {
struct WindowState;

// The file name of a capture taken at `unix_ms` milliseconds since 1970.
std::string screenshot_file_name(int64_t unix_ms);

// Creates "screenshots" when missing, saves the texture and prints "Screenshot saved: {}" or "Screenshot: {}".
void capture_screenshot(WindowState& window, WGPUTexture texture);
}  // namespace ulvena
