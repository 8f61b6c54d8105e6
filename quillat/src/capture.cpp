// Screenshots: a texture read back from the GPU, its bytes put in RGBA order and handed to the PNG writer.
#include "quillat/src/capture.h"

#include <utility>

#include "platform/gpu/gpu.h"
#include "platform/gpu/readback.h"

namespace quillat {
namespace {

// Captures a GPU texture to a PNG: save_texture_png checks the format, has gpu::read_texture copy
// and map the texels, turns readback failures into CaptureError kinds, swaps red and blue for BGRA
// formats and hands the bytes to write_png. Errors are plain CaptureError values built by
// error_of, and to_string turns them into one line of text. unpad_rows offers the same row packing
// and swap to a caller that holds a mapped buffer itself.
CaptureError error_of(CaptureErrorKind kind, std::string message) {
  CaptureError error;
  error.kind = kind;
  error.message = std::move(message);
  return error;
}

std::string timeout_text(std::chrono::milliseconds timeout) {
  return "the GPU did not finish within " + std::to_string(timeout.count()) + " ms";
}

bool is_bgra(WGPUTextureFormat format) {
  return format == WGPUTextureFormat_BGRA8Unorm || format == WGPUTextureFormat_BGRA8UnormSrgb;
}

// BGRA texels to RGBA pixels, in place; alpha stays.
void swap_red_and_blue(std::vector<uint8_t>& pixels) {
  // Steps over whole 4-byte pixels only: [B, G, R, A] becomes [R, G, B, A], and trailing bytes
  // short of a full pixel stay as they are.
  for (size_t x = 0; x + 3 < pixels.size(); x += 4) std::swap(pixels[x], pixels[x + 2]);
}

}  // namespace

std::string to_string(const CaptureError& error) {
  switch (error.kind) {
    case CaptureErrorKind::Poll: return "failed to poll device: " + error.message;
    case CaptureErrorKind::Map: return "failed to map read-back buffer: " + error.message;
    case CaptureErrorKind::UnsupportedFormat:
      return std::string("unsupported texture format ") + gpu::format_name(error.format) +
             "; use an 8-bit Rgba8 or Bgra8 format";
    case CaptureErrorKind::Copy: return "failed to copy texture: " + error.message;
    case CaptureErrorKind::Write: return "failed to write " + error.path + ": " + error.message;
    case CaptureErrorKind::Png: return "png encoding failed: " + error.message;
  }
  // Reached only for a kind outside the listed enumerators; the bare message is then the text.
  return error.message;
}

uint32_t padded_row_size(uint32_t width) { return gpu::copy_row_pitch(width * 4); }

bool is_capturable_format(WGPUTextureFormat format) {
  return format == WGPUTextureFormat_RGBA8Unorm || format == WGPUTextureFormat_RGBA8UnormSrgb || is_bgra(format);
}

std::vector<uint8_t> unpad_rows(const uint8_t* mapped, uint32_t width, uint32_t height, bool bgra) {
  std::vector<uint8_t> image = gpu::pack_rows(mapped, width * 4, height, padded_row_size(width));
  if (bgra) swap_red_and_blue(image);
  return image;
}

std::optional<CaptureError> save_texture_png(WGPUInstance instance, WGPUDevice device, WGPUQueue queue,
                                             WGPUTexture texture, const std::filesystem::path& path,
                                             std::chrono::milliseconds timeout) {
  const WGPUTextureFormat format = wgpuTextureGetFormat(texture);
  // Checked before any GPU work, so a refused format submits nothing and creates no file.
  if (!is_capturable_format(format)) {
    CaptureError error = error_of(CaptureErrorKind::UnsupportedFormat, {});
    error.format = format;
    return error;
  }
  // The 4 is the bytes per texel, which holds for each accepted format.
  gpu::Readback readback = gpu::read_texture(instance, device, queue, texture, 4, timeout);
  switch (readback.failure) {
    case gpu::ReadbackFailure::None: break;
    case gpu::ReadbackFailure::TimedOut: return error_of(CaptureErrorKind::Poll, timeout_text(timeout));
    case gpu::ReadbackFailure::WaitFailed: return error_of(CaptureErrorKind::Poll, "the wait for the GPU failed");
    case gpu::ReadbackFailure::Copy: return error_of(CaptureErrorKind::Copy, readback.message);
    case gpu::ReadbackFailure::Map: return error_of(CaptureErrorKind::Map, readback.message);
  }
  // The file is always RGBA, so BGRA texels are reordered in place before encoding.
  if (is_bgra(format)) swap_red_and_blue(readback.texels);
  return write_png(path, readback.texels, readback.width, readback.height);
}

}  // namespace quillat
