// Reading and writing the GLB container, every length checked against the data in 64-bit arithmetic.
#include "pendrik/src/scene/glb.h"

#include <cstring>

namespace pendrik {
namespace {

constexpr uint32_t kMagic = 0x46546C67;      // "glTF"
constexpr uint32_t kJsonChunk = 0x4E4F534A;  // "JSON"
constexpr uint32_t kBinChunk = 0x004E4942;   // "BIN\0"

// Reads a little-endian 32-bit value; the caller must already have checked that bytes at through
// at+3 lie inside the span.
uint32_t read_u32(std::span<const uint8_t> bytes, uint64_t at) {
  return uint32_t(bytes[at]) | uint32_t(bytes[at + 1]) << 8 | uint32_t(bytes[at + 2]) << 16 |
         uint32_t(bytes[at + 3]) << 24;
}

// Appends v low byte first, the order read_u32 reads back.
void put_u32(std::vector<uint8_t>& out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
}

}  // namespace

std::variant<GlbChunks, std::string> parse_glb(std::span<const uint8_t> bytes) {
  if (bytes.size() < 12) return "file of " + std::to_string(bytes.size()) + " bytes is too short for a GLB header";
  if (read_u32(bytes, 0) != kMagic) return std::string("missing the glTF magic");
  if (const uint32_t version = read_u32(bytes, 4); version != 2)
    return "unsupported GLB version " + std::to_string(version);
  // Bytes past this declared length are never looked at; every later bound is checked against
  // length, which is at most bytes.size().
  const uint64_t length = read_u32(bytes, 8);
  if (length > bytes.size())
    return "header length " + std::to_string(length) + " exceeds the file size " + std::to_string(bytes.size());
  // 20 is the 12-byte header plus the first chunk's 8-byte length and type words, read next.
  if (length < 20) return std::string("no JSON chunk");

  GlbChunks chunks;
  uint64_t at = 12;
  const uint64_t json_length = read_u32(bytes, at);
  if (read_u32(bytes, at + 4) != kJsonChunk) return std::string("first chunk is not JSON");
  // The sum is 64-bit, so a chunk length near 2^32 cannot wrap; e.g. at 12 with json_length 100
  // needs length of at least 120.
  if (at + 8 + json_length > length) return std::string("JSON chunk runs past the end of the file");
  chunks.json = bytes.subspan(at + 8, json_length);
  at += 8 + json_length;

  // A BIN chunk may follow; chunks of unknown types are ignored, as glTF asks.
  while (at + 8 <= length) {
    const uint64_t chunk_length = read_u32(bytes, at);
    const uint32_t type = read_u32(bytes, at + 4);
    if (at + 8 + chunk_length > length) return std::string("chunk runs past the end of the file");
    if (type == kBinChunk) {
      if (chunks.bin) return std::string("more than one BIN chunk");
      chunks.bin = bytes.subspan(at + 8, chunk_length);
    } else if (type == kJsonChunk) {
      return std::string("more than one JSON chunk");
    }
    at += 8 + chunk_length;
  }
  // A leftover of 1 to 7 bytes, too short for a chunk header, ends the loop and is refused here.
  if (at != length) return std::string("trailing bytes after the last chunk");
  return chunks;
}

std::vector<uint8_t> write_glb(std::span<const uint8_t> json, std::optional<std::span<const uint8_t>> bin) {
  // Rounds up to a multiple of 4: 5 becomes 8, 8 stays 8.
  const auto padded = [](size_t n) { return (n + 3) & ~size_t{3}; };
  const size_t json_size = padded(json.size());
  const size_t bin_size = bin ? padded(bin->size()) : 0;
  std::vector<uint8_t> out;
  out.reserve(12 + 8 + json_size + (bin ? 8 + bin_size : 0));
  put_u32(out, kMagic);
  put_u32(out, 2);
  // Total: 12-byte header, 8-byte JSON chunk header and padded text, then the BIN chunk header and
  // padded data when present.
  put_u32(out, static_cast<uint32_t>(12 + 8 + json_size + (bin ? 8 + bin_size : 0)));
  put_u32(out, static_cast<uint32_t>(json_size));
  put_u32(out, kJsonChunk);
  out.insert(out.end(), json.begin(), json.end());
  // JSON is padded with spaces so the text stays valid JSON; BIN is padded with zero bytes.
  out.resize(out.size() + json_size - json.size(), ' ');
  if (bin) {
    put_u32(out, static_cast<uint32_t>(bin_size));
    put_u32(out, kBinChunk);
    out.insert(out.end(), bin->begin(), bin->end());
    out.resize(out.size() + bin_size - bin->size(), 0);
  }
  return out;
}

}  // namespace pendrik
