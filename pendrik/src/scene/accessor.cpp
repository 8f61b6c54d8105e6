// Accessor reading with 64-bit range checks: strided views, normalised integers, sparse substitution.
#include "pendrik/src/scene/accessor.h"

#include <algorithm>
#include <cstring>

#include "pendrik/src/scene/document.h"

namespace pendrik {
namespace {

using u128 = unsigned __int128;

// Byte width of one component. A result of 0 marks a component type no reader here accepts, and
// both layout_of and the sparse index check turn that 0 into failure.
int component_size(int type) {
  switch (type) {
    case gltf::kByte:
    case gltf::kUnsignedByte: return 1;
    case gltf::kShort:
    case gltf::kUnsignedShort: return 2;
    case gltf::kUnsignedInt:
    case gltf::kFloat: return 4;
    default: return 0;  // INT and DOUBLE are not glTF 2.0 accessor types
  }
}

// Components per element. layout_of refuses an accessor whose count here differs from the one the
// caller asks for, so a VEC3 accessor read as VEC2 fails instead of being reinterpreted.
int type_components(int type) {
  switch (type) {
    case gltf::kScalar: return 1;
    case gltf::kVec2: return 2;
    case gltf::kVec3: return 3;
    case gltf::kVec4: return 4;
    case gltf::kMat4: return 16;
    default: return 0;  // other matrices are never read
  }
}

// One component at `p` as f32, normalised when asked.
float component_as_float(const uint8_t* p, int type, bool normalized) {
  // Each multi-byte component is copied out with memcpy because offsets and strides in a buffer
  // need not be aligned for the type. Unsigned integers normalise by dividing by their maximum,
  // which gives [0, 1].
  switch (type) {
    case gltf::kFloat: {
      float f;
      std::memcpy(&f, p, 4);
      return f;
    }
    case gltf::kUnsignedByte: return normalized ? p[0] / 255.0f : float(p[0]);
    case gltf::kByte: {
      const auto v = static_cast<int8_t>(p[0]);
      // Signed values divide by their largest positive value and clamp at -1. A byte of -128 gives
      // -128 / 127 ≈ -1.008, which max turns into -1.0.
      return normalized ? std::max(v / 127.0f, -1.0f) : float(v);
    }
    case gltf::kUnsignedShort: {
      uint16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? v / 65535.0f : float(v);
    }
    case gltf::kShort: {
      int16_t v;
      std::memcpy(&v, p, 2);
      return normalized ? std::max(v / 32767.0f, -1.0f) : float(v);
    }
    case gltf::kUnsignedInt: {
      uint32_t v;
      std::memcpy(&v, p, 4);
      return float(v);
    }
    default: return 0.0f;
  }
}

// Widens an unsigned 8 or 16-bit component to u32 and reads any other type as 4 bytes, so callers
// restrict the component type to unsigned ones before calling it.
uint32_t component_as_index(const uint8_t* p, int type) {
  switch (type) {
    case gltf::kUnsignedByte: return p[0];
    case gltf::kUnsignedShort: {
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
std::optional<const uint8_t*> element_run(const gltf::Model& model, int view, uint64_t offset, uint64_t count,
                                          uint64_t element_size, uint64_t stride, BufferList buffers) {
  // Fails when the view index, its buffer index or its byte range is invalid, before any element
  // is bounded.
  auto bytes = buffer_view_bytes(model, view, buffers);
  if (!bytes) return std::nullopt;
  // With no elements nothing is read and nothing needs bounding, and the bound below would
  // otherwise compute count - 1 on zero and wrap.
  if (count == 0) return bytes->data();
  // The last element starts stride * (count - 1) bytes after the first and ends element_size bytes
  // later. The 128-bit arithmetic keeps the product of two 64-bit values from wrapping. Example:
  // offset 8, stride 16, count 3 and element size 12 give 8 + 32 + 12 = 52, so the view needs at
  // least 52 bytes.
  const u128 end = u128(offset) + u128(stride) * u128(count - 1) + u128(element_size);
  if (end > bytes->size()) return std::nullopt;
  return bytes->data() + offset;
}

// Where an accessor's elements lie: everything checked that can be checked without reading them.
struct Layout {
  // Points into model.accessors, so a Layout is only valid while the model lives.
  const gltf::Accessor* accessor = nullptr;
  int csize = 0;
  uint64_t element_size = 0;
  // Bytes from one element's start to the next: the view's byteStride, or element_size when the
  // view leaves it 0 (tightly packed).
  uint64_t stride = 0;
  const uint8_t* run = nullptr;  // null: no buffer view (all zeros)
};

std::optional<Layout> layout_of(const gltf::Model& model, int index, int components, BufferList bin) {
  if (index < 0 || static_cast<size_t>(index) >= model.accessors.size()) return std::nullopt;
  Layout l;
  l.accessor = &model.accessors[static_cast<size_t>(index)];
  const gltf::Accessor& a = *l.accessor;
  l.csize = component_size(a.componentType);
  if (l.csize == 0 || type_components(a.type) != components) return std::nullopt;
  l.element_size = uint64_t(l.csize) * uint64_t(components);
  // Without a buffer view, stride and run stay zero and null, and only the count is capped. For
  // VEC3 the limit is 2^25 / 4 / 3 = 2796202 elements.
  if (a.bufferView < 0) {
    // Output values are 4 bytes (f32 or u32) whatever the stored type.
    if (a.count > kMaxUnbackedAccessorBytes / 4 / uint64_t(components)) return std::nullopt;
    return l;
  }
  if (static_cast<size_t>(a.bufferView) >= model.bufferViews.size()) return std::nullopt;
  const uint64_t view_stride = model.bufferViews[static_cast<size_t>(a.bufferView)].byteStride;
  // A nonzero stride shorter than one element would make elements overlap, while 0 means tightly
  // packed.
  if (view_stride != 0 && view_stride < l.element_size) return std::nullopt;
  l.stride = view_stride != 0 ? view_stride : l.element_size;
  // The whole accessor must lie in its view, even when only its first elements are read.
  auto run = element_run(model, a.bufferView, a.byteOffset, a.count, l.element_size, l.stride, bin);
  if (!run) return std::nullopt;
  l.run = *run;
  return l;
}

// Reads an accessor into `out` (count x components values), converting each component with `convert`.
// Only the first `max_count` elements are read (sparse values for later elements are passed over).
template <typename T, typename Convert>
std::optional<std::vector<T>> read_accessor(const gltf::Model& model, int index, int components, BufferList bin,
                                            Convert&& convert, uint64_t max_count = UINT64_MAX) {
  const std::optional<Layout> layout = layout_of(model, index, components, bin);
  if (!layout) return std::nullopt;
  const gltf::Accessor& a = *layout->accessor;
  const int csize = layout->csize;
  const uint64_t element_size = layout->element_size;
  // max_count only shortens what is copied, because layout_of still checked the byte range of
  // every element.
  const uint64_t count = std::min<uint64_t>(a.count, max_count);

  std::vector<T> out;
  if (!layout->run) {
    // Unbacked accessors are zero-filled (0.0f or 0u), and the cap in layout_of keeps count *
    // components at most 2^23 values.
    out.assign(count * components, T{});
  } else {
    out.resize(count * components);
    for (uint64_t i = 0; i < count; ++i) {
      // Every element start stays inside the view because layout_of bounded the run for all
      // a.count elements.
      const uint8_t* e = layout->run + i * layout->stride;
      for (int c = 0; c < components; ++c) out[i * components + c] = convert(e + c * csize, a.componentType);
    }
  }

  if (a.sparse.isSparse) {
    const auto& s = a.sparse;
    // Sparse entries cannot outnumber the accessor's elements. Negative offsets are refused here
    // because the casts below would turn them into huge unsigned values.
    if (s.count < 0 || uint64_t(s.count) > a.count || s.indices.byteOffset < 0 || s.values.byteOffset < 0)
      return std::nullopt;
    // Sparse indices must be unsigned 8, 16 or 32-bit integers. component_size rejects invalid
    // types, and the signed and float ones are refused explicitly since component_as_index would
    // misread them.
    const int isize = component_size(s.indices.componentType);
    if (isize == 0 || s.indices.componentType == gltf::kFloat ||
        s.indices.componentType == gltf::kByte ||
        s.indices.componentType == gltf::kShort)
      return std::nullopt;
    // Indices and values are tightly packed runs of s.count entries, so each stride equals its
    // entry size.
    auto idx = element_run(model, s.indices.bufferView, uint64_t(s.indices.byteOffset), uint64_t(s.count),
                           uint64_t(isize), uint64_t(isize), bin);
    auto val = element_run(model, s.values.bufferView, uint64_t(s.values.byteOffset), uint64_t(s.count), element_size,
                           element_size, bin);
    if (!idx || !val) return std::nullopt;
    for (int k = 0; k < s.count; ++k) {
      const uint64_t target = component_as_index(*idx + uint64_t(k) * isize, s.indices.componentType);
      // An index past the accessor's last element fails the whole read, even when max_count means
      // that element would not be read.
      if (target >= a.count) return std::nullopt;
      if (target >= count) continue;
      const uint8_t* e = *val + uint64_t(k) * element_size;
      // When two sparse entries name the same element, the later one wins because each entry
      // overwrites the slot.
      for (int c = 0; c < components; ++c) out[target * components + c] = convert(e + c * csize, a.componentType);
    }
  }
  return out;
}

}  // namespace

// Runs only the layout checks. The sparse checks live in read_accessor, so an accessor with a
// valid count here may still fail to read.
std::optional<uint64_t> readable_count(const gltf::Model& model, int accessor, int components, BufferList buffers) {
  const std::optional<Layout> layout = layout_of(model, accessor, components, buffers);
  if (!layout) return std::nullopt;
  return layout->accessor->count;
}

std::optional<std::span<const uint8_t>> buffer_view_bytes(const gltf::Model& model, int view, BufferList buffers) {
  if (view < 0 || static_cast<size_t>(view) >= model.bufferViews.size()) return std::nullopt;
  const gltf::BufferView& v = model.bufferViews[static_cast<size_t>(view)];
  if (v.buffer < 0 || static_cast<size_t>(v.buffer) >= buffers.size()) return std::nullopt;
  const std::span<const uint8_t> data = buffers[static_cast<size_t>(v.buffer)];
  // The 128-bit addition keeps offset plus length from wrapping past 2^64 and slipping under the
  // buffer size.
  if (u128(v.byteOffset) + u128(v.byteLength) > data.size()) return std::nullopt;
  return data.subspan(v.byteOffset, v.byteLength);
}

std::optional<std::span<const uint8_t>> buffer_view_bytes(const gltf::Model& model, int view,
                                                          std::span<const uint8_t> bin) {
  // Builds a one-element list, so a view naming any buffer but 0 finds no data and fails.
  return buffer_view_bytes(model, view, BufferList(&bin, 1));
}

std::optional<std::vector<float>> read_float_accessor(const gltf::Model& model, int accessor, int components,
                                                      BufferList buffers) {
  if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size()) return std::nullopt;
  const gltf::Accessor& a = model.accessors[static_cast<size_t>(accessor)];
  // 32-bit integers are index data, never vertex attributes.
  if (a.componentType == gltf::kUnsignedInt) return std::nullopt;
  // normalized is captured by value, so the conversion lambda needs only the component bytes and
  // type.
  return read_accessor<float>(
      model, accessor, components, buffers,
      [normalized = a.normalized](const uint8_t* p, int t) { return component_as_float(p, t, normalized); });
}

std::optional<std::vector<float>> read_float_accessor(const gltf::Model& model, int accessor, int components,
                                                      std::span<const uint8_t> bin) {
  return read_float_accessor(model, accessor, components, BufferList(&bin, 1));
}

std::optional<std::vector<uint32_t>> read_index_accessor(const gltf::Model& model, int accessor,
                                                         BufferList buffers) {
  if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size()) return std::nullopt;
  const int type = model.accessors[static_cast<size_t>(accessor)].componentType;
  // Index data accepts all three unsigned widths, while read_unsigned_accessor below accepts only
  // 8 and 16-bit ones.
  if (type != gltf::kUnsignedByte && type != gltf::kUnsignedShort &&
      type != gltf::kUnsignedInt)
    return std::nullopt;
  return read_accessor<uint32_t>(model, accessor, 1, buffers,
                                 [](const uint8_t* p, int t) { return component_as_index(p, t); });
}

std::optional<std::vector<uint32_t>> read_index_accessor(const gltf::Model& model, int accessor,
                                                         std::span<const uint8_t> bin) {
  return read_index_accessor(model, accessor, BufferList(&bin, 1));
}

std::optional<std::vector<uint32_t>> read_unsigned_accessor(const gltf::Model& model, int accessor, int components,
                                                            BufferList buffers) {
  if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size()) return std::nullopt;
  const int type = model.accessors[static_cast<size_t>(accessor)].componentType;
  if (type != gltf::kUnsignedByte && type != gltf::kUnsignedShort)
    return std::nullopt;
  return read_accessor<uint32_t>(model, accessor, components, buffers,
                                 [](const uint8_t* p, int t) { return component_as_index(p, t); });
}

std::optional<std::vector<float>> read_matrix_accessor(const gltf::Model& model, int accessor, BufferList buffers,
                                                       uint64_t max_count) {
  if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size()) return std::nullopt;
  // Matrices must be stored as f32, and normalisation never applies to them, so the flag passed
  // below is false.
  if (model.accessors[static_cast<size_t>(accessor)].componentType != gltf::kFloat) return std::nullopt;
  return read_accessor<float>(
      model, accessor, 16, buffers, [](const uint8_t* p, int t) { return component_as_float(p, t, false); },
      max_count);
}

}  // namespace pendrik
