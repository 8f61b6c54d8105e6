// Reading accessors of the typed glTF document out of the binary chunk, every offset checked.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace tinygltf {
class Model;
}

namespace pendrik {

// Accessors without a buffer view (all zeros, perhaps sparse) are not backed by data: this caps their length.
inline constexpr uint64_t kMaxUnbackedAccessorCount = 1u << 22;

// Components as f32, `components` per element (normalised integers mapped to [0, 1] or [-1, 1]).
// Nothing when the accessor index, its type, its component type or any byte range is invalid.
std::optional<std::vector<float>> read_float_accessor(const tinygltf::Model& model, int accessor, int components,
                                                      std::span<const uint8_t> bin);

// Scalar unsigned 8, 16 or 32-bit values widened to u32.
std::optional<std::vector<uint32_t>> read_index_accessor(const tinygltf::Model& model, int accessor,
                                                         std::span<const uint8_t> bin);

// The bytes of a buffer view (buffer 0 only: the binary chunk), or nothing when out of range.
std::optional<std::span<const uint8_t>> buffer_view_bytes(const tinygltf::Model& model, int view,
                                                          std::span<const uint8_t> bin);

}  // namespace pendrik
