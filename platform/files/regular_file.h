// The guarded file read every reader of content files uses: regular files only, never blocking, size-capped.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace platform {

// Why a guarded read gave no bytes, as a short phrase ("not a regular file", "larger than 64 MB", or the
// system's reason for a failed open or read).
struct FileReadFailure {
  std::string reason;
  // The system's error number behind it, for readers that print the system's own text: the failed call's errno,
  // EISDIR for a directory, EFBIG for a file over the cap; 0 for a FIFO, socket or device and a short read.
  int error = 0;
};

// The bytes of a regular file of at most `max_size` bytes, or why not: missing, unreadable, a directory, FIFO,
// socket or device, too large. The open never blocks, so a FIFO under the name cannot stall the caller.
std::variant<std::vector<uint8_t>, FileReadFailure> read_regular_file(const std::string& path, uint64_t max_size);

}  // namespace platform
