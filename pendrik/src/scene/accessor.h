// Reading accessors of the typed glTF document out of its buffers, every offset checked.
#pragma once
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "pendrik/src/scene/document.h"


namespace pendrik {

// The data of each buffer by index. A level file has one (its binary chunk); a model file may have several.
using BufferList = std::span<const std::span<const uint8_t>>;

// Accessors without a buffer view (all zeros, perhaps sparse) are not backed by data: this caps the bytes one
// reading of such an accessor may produce.
inline constexpr uint64_t kMaxUnbackedAccessorBytes = 1u << 25;

// The element count of an accessor whose type, component type and byte range check out (what a read would give
// before sparse values), found without reading it: budgets are taken from it before the data is read.
std::optional<uint64_t> readable_count(const gltf::Model& model, int accessor, int components, BufferList buffers);

// Components as f32, `components` per element (normalised integers mapped to [0, 1] or [-1, 1]).
// Nothing when the accessor index, its type, its component type or any byte range is invalid.
std::optional<std::vector<float>> read_float_accessor(const gltf::Model& model, int accessor, int components,
                                                      BufferList buffers);
std::optional<std::vector<float>> read_float_accessor(const gltf::Model& model, int accessor, int components,
                                                      std::span<const uint8_t> bin);

// Scalar unsigned 8, 16 or 32-bit values widened to u32.
std::optional<std::vector<uint32_t>> read_index_accessor(const gltf::Model& model, int accessor,
                                                         BufferList buffers);
std::optional<std::vector<uint32_t>> read_index_accessor(const gltf::Model& model, int accessor,
                                                         std::span<const uint8_t> bin);

// Unsigned 8 or 16-bit integers, `components` per element, widened to u32 (joint indices).
std::optional<std::vector<uint32_t>> read_unsigned_accessor(const gltf::Model& model, int accessor, int components,
                                                            BufferList buffers);

// 4x4 f32 matrices, 16 values per element, column-major as stored (inverse bind matrices); at most the first
// `max_count` of them are read.
std::optional<std::vector<float>> read_matrix_accessor(const gltf::Model& model, int accessor, BufferList buffers,
                                                       uint64_t max_count);

// The bytes of a buffer view, or nothing when its buffer has no data or the range lies outside it.
std::optional<std::span<const uint8_t>> buffer_view_bytes(const gltf::Model& model, int view, BufferList buffers);
// A level file's form: only buffer 0, the binary chunk, carries data.
std::optional<std::span<const uint8_t>> buffer_view_bytes(const gltf::Model& model, int view,
                                                          std::span<const uint8_t> bin);

}  // namespace pendrik
