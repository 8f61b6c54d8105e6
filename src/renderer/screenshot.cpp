// Screenshots: the directory, the file name and the messages around the capture package.
#include "src/renderer/screenshot.h"

#include <chrono>
#include <filesystem>
#include <system_error>

#include "quillat/quillat.h"
#include "src/base/log.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {

// Only the millisecond stamp varies, so captures within the same millisecond get the same name.
std::string screenshot_file_name(int64_t unix_ms) { return "shot_" + std::to_string(unix_ms) + ".png"; }

void capture_screenshot(WindowState& window, WGPUTexture texture) {
  std::error_code ec;
  std::filesystem::path dir = "screenshots";
  // Errors are reported through ec instead of being thrown. The is_directory check also rejects a
  // non-directory already at that path.
  std::filesystem::create_directories(dir, ec);
  if (ec || !std::filesystem::is_directory(dir)) {
    log_line("Screenshot: could not create screenshots directory");
    return;
  }
  auto since_epoch = std::chrono::system_clock::now().time_since_epoch();
  // The stamp is clamped at zero, so a clock set before 1970 still yields a non-negative file
  // name.
  int64_t ms = std::max<int64_t>(0, std::chrono::duration_cast<std::chrono::milliseconds>(since_epoch).count());
  std::string path = (dir / screenshot_file_name(ms)).string();
  // A returned error is logged in place of the saved path.
  auto error = quillat::save_texture_png(window.instance, window.device, window.queue, texture, path);
  if (error)
    log_line("Screenshot: " + quillat::to_string(*error));
  else
    log_line("Screenshot saved: " + path);
}

}  // namespace ulvena
