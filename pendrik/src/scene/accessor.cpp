// Accessor reading with 64-bit range checks: strided views, normalised integers, sparse substitution.
#include "pendrik/src/scene/accessor.h"

#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>

namespace pendrik {
namespace {

using u128 = unsigned __int128;

int component_size(int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_BYTE:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return 1;
    case TINYGLTF_COMPONENT_TYPE_SHORT:
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: return 2;
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT:
    case TINYGLTF_COMPONENT_TYPE_FLOAT: return 4;
    default: return 0;  // INT and DOUBLE are not glTF 2.0 accessor types
  }
}

int type_components(int type) {
  switch (type) {
    case TINYGLTF_TYPE_SCALAR: return 1;
    case TINYGLTF_TYPE_VEC2: return 2;
    case TINYGLTF_TYPE_VEC3: return 3;
    case TINYGLTF_TYPE_VEC4: return 4;
    case TINYGLTF_TYPE_MAT4: return 16;
    default: return 0;  // other matrices are never read
  }
}

// One component at `p` as f32, normalised when asked.
float component_as_float(const uint8_t* p, int type, bool normalized) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_FLOAT: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return normalized ? p[0] / 255.0f : float(p[0]);
    case TINYGLTF_COMPONENT_TYPE_BYTE: {
      const auto v = static_cast<int8_t>(p[0]);
      return normalized ? std::max(v / 127.0f, -1.0f) : float(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0f : float(v);
    }
    case TINYGLTF_COMPONENT_TYPE_SHORT: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0f, -1.0f) : float(v);
    }
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return float(v);
    }
    default: return 0.0f;
  }
}

uint32_t component_as_index(const uint8_t* p, int type) {
  switch (type) {
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE: return p[0];
    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return v;
    }
    default: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return v;
    }
  }
}

// A run of `count` elements of `element_size` bytes every `stride` bytes, `offset` bytes into a buffer view.
std::optional<const uint8_t*> element_run(const tinygltf::Model& model, int view, uint64_t offset, uint64_t count,
                                          uint64_t element_size, uint64_t stride, BufferList buffers) {
  auto bytes = buffer_view_bytes(model, view, buffers);
  if (!bytes) return std::nullopt;
  if (count == 0) return bytes->data();
  const u128 end = u128(offset) + u128(stride) * u128(count - 1) + u128(element_size);
  if (end > bytes->size()) return std::nullopt;
  return bytes->data() + offset;
}

// Reads an accessor into `out` (count x components values), converting each component with `convert`.
template <typename T, typename Convert>
std::optional<std::vector<T>> read_accessor(const tinygltf::Model& model, int index, int components, BufferList bin,
                                            Convert&& convert) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return std::nullopt;
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(index)];
  const int csize = component_size(a.componentType);
  if (csize == 0 || type_components(a.type) != components) return std::nullopt;
  const uint64_t element_size = uint64_t(csize) * uint64_t(components);
  const uint64_t count = a.count;

  std::vector<T> out;
  if (a.bufferView < 0) {
    if (count > kMaxUnbackedAccessorCount) return std::nullopt;
    out.assign(count * components, T{});
  } else {
    if (static_cast<size_t>(a.bufferView) >= model.bufferViews.size()) return std::nullopt;
    const uint64_t view_stride = model.bufferViews[static_cast<size_t>(a.bufferView)].byteStride;
    if (view_stride != 0 && view_stride < element_size) return std::nullopt;
    const uint64_t stride = view_stride != 0 ? view_stride : element_size;
    auto run = element_run(model, a.bufferView, a.byteOffset, count, element_size, stride, bin);
    if (!run) return std::nullopt;
    out.resize(count * components);
    for (uint64_t i = 0; i < count; ++i) {
      const uint8_t* e = *run + i * stride;
      for (int c = 0; c < components; ++c) out[i * components + c] = convert(e + c * csize, a.componentType);
    }
  }

  if (a.sparse.isSparse) {
    const auto& s = a.sparse;
    if (s.count < 0 || uint64_t(s.count) > count || s.indices.byteOffset < 0 || s.values.byteOffset < 0)
      return std::nullopt;
    const int isize = component_size(s.indices.componentType);
    if (isize == 0 || s.indices.componentType == TINYGLTF_COMPONENT_TYPE_FLOAT ||
        s.indices.componentType == TINYGLTF_COMPONENT_TYPE_BYTE ||
        s.indices.componentType == TINYGLTF_COMPONENT_TYPE_SHORT)
      return std::nullopt;
    auto idx = element_run(model, s.indices.bufferView, uint64_t(s.indices.byteOffset), uint64_t(s.count),
                           uint64_t(isize), uint64_t(isize), bin);
    auto val = element_run(model, s.values.bufferView, uint64_t(s.values.byteOffset), uint64_t(s.count), element_size,
                           element_size, bin);
    if (!idx || !val) return std::nullopt;
    for (int k = 0; k < s.count; ++k) {
      const uint64_t target = component_as_index(*idx + uint64_t(k) * isize, s.indices.componentType);
      if (target >= count) return std::nullopt;
      const uint8_t* e = *val + uint64_t(k) * element_size;
      for (int c = 0; c < components; ++c) out[target * components + c] = convert(e + c * csize, a.componentType);
    }
  }
  return out;
}

}  // namespace

std::optional<std::span<const uint8_t>> buffer_view_bytes(const tinygltf::Model& model, int view, BufferList buffers) {
  if (view < 0 || static_cast<size_t>(view) >= model.bufferViews.size()) return std::nullopt;
  const tinygltf::BufferView& v = model.bufferViews[static_cast<size_t>(view)];
  if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= buffers.size()) return std::nullopt;
  const std::span<const uint8_t> data = buffers[static_cast<size_t>(v.buffer)];
  if (u128(v.byteOffset) + u128(v.byteLength) > data.size()) return std::nullopt;
  return data.subspan(v.byteOffset, v.byteLength);
}

std::optional<std::span<const uint8_t>> buffer_view_bytes(const tinygltf::Model& model, int view,
                                                          std::span<const uint8_t> bin) {
  return buffer_view_bytes(model, view, BufferList(&bin, 1));
}

std::optional<std::vector<float>> read_float_accessor(const tinygltf::Model& model, int accessor, int components,
                                                      BufferList buffers) {
  if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size()) return std::nullopt;
  const tinygltf::Accessor& a = model.accessors[static_cast<size_t>(accessor)];
  // 32-bit integers are index data, never vertex attributes.
  if (a.componentType == TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) return std::nullopt;
  return read_accessor<float>(
      model, accessor, components, buffers,
      [normalized = a.normalized](const uint8_t* p, int t) { return component_as_float(p, t, normalized); });
}

std::optional<std::vector<float>> read_float_accessor(const tinygltf::Model& model, int accessor, int components,
                                                      std::span<const uint8_t> bin) {
  return read_float_accessor(model, accessor, components, BufferList(&bin, 1));
}

std::optional<std::vector<uint32_t>> read_index_accessor(const tinygltf::Model& model, int accessor,
                                                         BufferList buffers) {
  if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size()) return std::nullopt;
  const int type = model.accessors[static_cast<size_t>(accessor)].componentType;
  if (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
      type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT)
    return std::nullopt;
  return read_accessor<uint32_t>(model, accessor, 1, buffers,
                                 [](const uint8_t* p, int t) { return component_as_index(p, t); });
}

std::optional<std::vector<uint32_t>> read_index_accessor(const tinygltf::Model& model, int accessor,
                                                         std::span<const uint8_t> bin) {
  return read_index_accessor(model, accessor, BufferList(&bin, 1));
}

std::optional<std::vector<uint32_t>> read_unsigned_accessor(const tinygltf::Model& model, int accessor, int components,
                                                            BufferList buffers) {
  if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size()) return std::nullopt;
  const int type = model.accessors[static_cast<size_t>(accessor)].componentType;
  if (type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE && type != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT)
    return std::nullopt;
  return read_accessor<uint32_t>(model, accessor, components, buffers,
                                 [](const uint8_t* p, int t) { return component_as_index(p, t); });
}

std::optional<std::vector<float>> read_matrix_accessor(const tinygltf::Model& model, int accessor, BufferList buffers) {
  if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size()) return std::nullopt;
  if (model.accessors[static_cast<size_t>(accessor)].componentType != TINYGLTF_COMPONENT_TYPE_FLOAT)
    return std::nullopt;
  return read_float_accessor(model, accessor, 16, buffers);
}

}  // namespace pendrik
