// Writes a message and its line feed in one write, so lines of different threads never interleave.
#include "src/base/log.h"

#include <unistd.h>

#include <string>
#include <utility>

namespace ulvena {

namespace {
thread_local LineCapture* current_capture = nullptr;
}  // namespace

LineCapture::LineCapture() : outer_(current_capture) { current_capture = this; }

LineCapture::~LineCapture() { current_capture = outer_; }

std::vector<std::string> LineCapture::take() { return std::exchange(lines_, {}); }

void log_line(std::string_view text) {
  if (current_capture) {
    current_capture->lines_.emplace_back(text);
    return;
  }
  std::string line{text};
  line += '\n';
  const char* p = line.data();
  size_t left = line.size();
  while (left > 0) {
    ssize_t n = ::write(STDERR_FILENO, p, left);
    if (n <= 0) return;
    p += n;
    left -= static_cast<size_t>(n);
  }
}

}  // namespace ulvena
