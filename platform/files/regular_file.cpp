// Guarded reads of content files: a non-blocking open, fstat on the open descriptor, then a bounded read.
#include "platform/files/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace platform {

std::variant<std::vector<uint8_t>, FileReadFailure> read_regular_file(const std::string& path, uint64_t max_size) {
  // O_NONBLOCK: opening a FIFO for reading would otherwise wait for a writer that may never come.
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return FileReadFailure{std::strerror(errno), errno};
  std::variant<std::vector<uint8_t>, FileReadFailure> result = FileReadFailure{"not a regular file"};
  // The checks look at what was opened, not at the name, so a swap between check and read changes nothing.
  struct stat st {};
  if (::fstat(fd, &st) != 0) {
    result = FileReadFailure{std::strerror(errno), errno};
  } else if (S_ISDIR(st.st_mode)) {
    result = FileReadFailure{"not a regular file", EISDIR};
  } else if (!S_ISREG(st.st_mode)) {
    result = FileReadFailure{"not a regular file"};
  } else if (static_cast<uint64_t>(st.st_size) > max_size) {
    result = FileReadFailure{"larger than " + std::to_string(max_size >> 20) + " MB", EFBIG};
  } else {
    std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
    size_t got = 0;
    while (got < bytes.size()) {
      const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      got += static_cast<size_t>(n);
    }
    if (got == bytes.size()) {
      result = std::move(bytes);
    } else {
      result = FileReadFailure{"shorter than its size"};
    }
  }
  ::close(fd);
  return result;
}

}  // namespace platform
