// PNG file writing for captures: libpng encoding into a temporary file that is renamed into place.
#include <fcntl.h>
#include <png.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csetjmp>
#include <cstdio>
#include <cstring>

#include "quillat/src/capture.h"

namespace quillat {
namespace {

// What went wrong inside libpng. Plain data only: libpng reports errors by longjmp, which must not skip
// destructors, so nothing with one lives in the frame that calls setjmp.
struct EncodeState {
  FILE* file = nullptr;
  bool write_failed = false;
  int write_errno = 0;
  char message[256] = {};
};

void on_png_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<EncodeState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message ? message : "unknown error");
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void on_png_write(png_structp png, png_bytep data, size_t length) {
  auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
  if (std::fwrite(data, 1, length, state->file) != length) {
    state->write_failed = true;
    state->write_errno = errno != 0 ? errno : EIO;
    png_error(png, "write failed");
  }
}

void on_png_flush(png_structp png) {
  auto* state = static_cast<EncodeState*>(png_get_io_ptr(png));
  std::fflush(state->file);
}

// Encodes the rows into state.file; false with state.message (or state.write_failed) set on failure.
bool encode(EncodeState& state, png_bytep* rows, uint32_t width, uint32_t height) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
  if (png == nullptr) {
    std::snprintf(state.message, sizeof state.message, "%s", "could not create the encoder");
    return false;
  }
  png_infop info = png_create_info_struct(png);
  if (info == nullptr) {
    png_destroy_write_struct(&png, nullptr);
    std::snprintf(state.message, sizeof state.message, "%s", "could not create the encoder");
    return false;
  }
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &state, on_png_write, on_png_flush);
  png_set_IHDR(png, info, width, height, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
               PNG_FILTER_TYPE_DEFAULT);
  // A capture is encoded on the main thread between two frames: zlib's fastest level and the one "up" filter
  // make it about seven times cheaper than the defaults (adaptive filters, level 6) for a file about 15 % larger
  // (quillat_bench, BM_WriteScreenshotPng).
  png_set_compression_level(png, 1);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_UP);
  png_write_info(png, info);
  png_write_image(png, rows);
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

CaptureError write_error(const std::filesystem::path& path, int error_number) {
  CaptureError error;
  error.kind = CaptureErrorKind::Write;
  error.path = path.string();
  error.message = std::strerror(error_number);
  return error;
}

std::filesystem::path temporary_path_for(const std::filesystem::path& path) {
  static std::atomic<unsigned> counter{0};
  std::string name = "." + path.filename().string() + "." + std::to_string(::getpid()) + "." +
                     std::to_string(counter.fetch_add(1)) + ".tmp";
  return path.parent_path() / name;
}

}  // namespace

std::optional<CaptureError> write_png(const std::filesystem::path& path, const std::vector<uint8_t>& rgba,
                                      uint32_t width, uint32_t height) {
  if (rgba.size() != static_cast<size_t>(width) * height * 4) {
    CaptureError error;
    error.kind = CaptureErrorKind::Png;
    error.message = "pixel data does not match the image size";
    return error;
  }
  std::vector<png_bytep> rows(height);
  for (uint32_t y = 0; y < height; ++y)
    rows[y] = const_cast<png_bytep>(rgba.data() + static_cast<size_t>(y) * width * 4);

  const std::filesystem::path temporary = temporary_path_for(path);
  // O_EXCL: never write through a file or link that is already there under the temporary name.
  const int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
  if (fd < 0) return write_error(path, errno);
  FILE* file = ::fdopen(fd, "wb");
  if (file == nullptr) {
    const int error_number = errno;
    ::close(fd);
    ::unlink(temporary.c_str());
    return write_error(path, error_number);
  }
  std::vector<char> buffer(8192);
  std::setvbuf(file, buffer.data(), _IOFBF, buffer.size());

  EncodeState state;
  state.file = file;
  errno = 0;
  const bool encoded = encode(state, rows.data(), width, height);
  int error_number = 0;
  if (encoded) {
    if (std::fflush(file) != 0 || ::fsync(::fileno(file)) != 0) error_number = errno != 0 ? errno : EIO;
  }
  if (std::fclose(file) != 0 && encoded && error_number == 0) error_number = errno != 0 ? errno : EIO;

  if (!encoded || error_number != 0) {
    ::unlink(temporary.c_str());
    if (state.write_failed) return write_error(path, state.write_errno);
    if (error_number != 0) return write_error(path, error_number);
    CaptureError error;
    error.kind = CaptureErrorKind::Png;
    error.message = state.message;
    return error;
  }
  if (::rename(temporary.c_str(), path.c_str()) != 0) {
    const int rename_errno = errno;
    ::unlink(temporary.c_str());
    return write_error(path, rename_errno);
  }
  return std::nullopt;
}

}  // namespace quillat
