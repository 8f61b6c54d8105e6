// Test helpers for hostile files: a run of the reader in a child process under the bounds it must keep on a small
// machine (1 GB of address space, 10 s of wall time), apart from the test's own memory and ctest's timing; and
// images that are all header.
#pragma once
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <algorithm>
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

inline void put_be32(std::vector<uint8_t>& out, uint32_t v) {
  for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<uint8_t>(v >> s));
}

// A PNG chunk: length, type, data and the CRC of type and data.
inline void put_png_chunk(std::vector<uint8_t>& out, const char (&type)[5], const std::vector<uint8_t>& data) {
  put_be32(out, static_cast<uint32_t>(data.size()));
  const size_t type_at = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data.begin(), data.end());
  uint32_t c = 0xFFFFFFFFu;
  for (size_t i = type_at; i < out.size(); ++i) {
    c ^= out[i];
    for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1u)));
  }
  put_be32(out, c ^ 0xFFFFFFFFu);
}

inline std::vector<uint8_t> png_signature_and_header(uint32_t width, uint32_t height, uint8_t depth, uint8_t colour) {
  std::vector<uint8_t> out = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
  std::vector<uint8_t> header;
  put_be32(header, width);
  put_be32(header, height);
  header.insert(header.end(), {depth, colour, 0, 0, 0});  // no interlace
  put_png_chunk(out, "IHDR", header);
  return out;
}

// The start of a PNG that claims `width` x `height` RGBA pixels: signature, header and the first data chunk's
// heading. Its size reads as valid; its pixels never decode.
inline std::vector<uint8_t> png_header_only(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = png_signature_and_header(width, height, 8, 6);  // 8 bits per channel, RGBA
  put_be32(out, 1024);
  out.insert(out.end(), {'I', 'D', 'A', 'T', 0x78, 0x9C});
  return out;
}

// A whole black PNG of `width` x `height` one-bit grey pixels that decodes, small however large it claims to be
// (an eighth of a byte a pixel, stored without compression): the decoder still makes 4 bytes of every pixel.
inline std::vector<uint8_t> png_one_bit(uint32_t width, uint32_t height) {
  std::vector<uint8_t> out = png_signature_and_header(width, height, 1, 0);
  const size_t raw = (1 + (size_t(width) + 7) / 8) * height;  // a filter byte and the packed bits of each row
  std::vector<uint8_t> zlib = {0x78, 0x01};
  for (size_t at = 0; at < raw; at += 65535) {
    const size_t n = std::min<size_t>(65535, raw - at);
    zlib.push_back(at + n == raw ? 1 : 0);  // a stored block; the last one says so
    zlib.insert(zlib.end(), {uint8_t(n), uint8_t(n >> 8), uint8_t(~n), uint8_t(~n >> 8)});
    zlib.insert(zlib.end(), n, 0);
  }
  put_be32(zlib, 0x00000001u + (uint32_t(raw % 65521) << 16));  // Adler-32 of zeros: a = 1, b = count
  put_png_chunk(out, "IDAT", zlib);
  put_png_chunk(out, "IEND", {});
  return out;
}

// The markers of a baseline JPEG up to its scan header, claiming `width` x `height` pixels of three components.
// Its size reads as valid; its pixels never decode.
inline std::vector<uint8_t> jpeg_header_only(uint16_t width, uint16_t height) {
  return {0xFF, 0xD8,                                                                      // start of image
          0xFF, 0xC0, 0, 17, 8, uint8_t(height >> 8), uint8_t(height), uint8_t(width >> 8), uint8_t(width), 3,
          1,    0x11, 0, 2,  0x11, 0, 3, 0x11, 0,                                          // baseline frame
          0xFF, 0xDA, 0, 12, 3, 1, 0, 2, 0, 3, 0, 0, 63, 0};                               // scan
}

}  // namespace pendrik::testing
