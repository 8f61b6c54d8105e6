// Writes a message and its line feed in one write, so lines of different threads never interleave.
#include "src/base/log.h"

#include <unistd.h>

#include <string>

namespace ulvena {

void log_line(std::string_view text) {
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
