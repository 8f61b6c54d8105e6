// Test helpers for hostile files: a run of the reader in a child process under the bounds it must keep on a small
// machine (1 GB of address space, 10 s of wall time), apart from the test's own memory and ctest's timing; and
// images that are all header.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace pendrik::testing {

inline constexpr uint64_t kBoundBytes = 1ull << 30;
inline constexpr unsigned kBoundSeconds = 10;

// What became of the child: "ok", or what went wrong ("failed", "out of time", "signal N", ...).
inline std::string run_bounded(const std::function<bool()>& work) {
  const pid_t pid = ::fork();
  if (pid < 0) return "fork failed";
  if (pid == 0) {
#if !defined(__SANITIZE_ADDRESS__)
    // The sanitizers reserve terabytes of shadow address space: there only the time is bounded.
    const rlimit limit{kBoundBytes, kBoundBytes};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
    ::alarm(kBoundSeconds);
    bool ok = false;
    try {
      ok = work();
    } catch (...) {
      ok = false;
    }
    ::_exit(ok ? 0 : 3);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
  }
  if (WIFEXITED(status)) return WEXITSTATUS(status) == 0 ? "ok" : "failed (exit " + std::to_string(WEXITSTATUS(status)) + ")";
  if (WIFSIGNALED(status))
    return WTERMSIG(status) == SIGALRM ? "out of time" : "signal " + std::to_string(WTERMSIG(status));
  return "unknown";
}

// The start of a PNG that claims `width` x `height` RGBA pixels: signature, header and the first data chunk's
// heading. Its size reads as valid; its pixels never decode.
inline std::vector<uint8_t> png_header_only(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  auto put32 = [&](uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
  };
  auto crc = [](const uint8_t* p, size_t n) {
    uint32_t c = 0xFFFFFFFFu;
    for (size_t i = 0; i < n; ++i) {
      c ^= p[i];
      for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
    }
    return c ^ 0xFFFFFFFFu;
  };
  put32(13);
  const size_t type_at = out.size();
  out.insert(out.end(), {'I', 'H', 'D', 'R'});
  put32(width);
  put32(height);
  out.insert(out.end(), {8, 6, 0, 0, 0});  // 8 bits per channel, RGBA, no interlace
  put32(crc(&out[type_at], out.size() - type_at));
  put32(1024);
  out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x9C});
  return out;
}

}  // namespace pendrik::testing
