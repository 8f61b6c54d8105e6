// The binary glTF container: a 12-byte header, a JSON chunk and an optional binary chunk.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

namespace pendrik {

struct GlbChunks {
  std::span<const uint8_t> json;
  std::optional<std::span<const uint8_t>> bin;  // absent when the file has no BIN chunk
};

// Splits `bytes` into its chunks (views into `bytes`) or says in one line what is wrong with the container.
std::variant<GlbChunks, std::string> parse_glb(std::span<const uint8_t> bytes);

// Assembles a container from a JSON text and optional binary data, padding both chunks to 4 bytes.
std::vector<uint8_t> write_glb(std::span<const uint8_t> json, std::optional<std::span<const uint8_t>> bin);

}  // namespace pendrik
