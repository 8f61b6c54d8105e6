// read_model: a character model file through the shared import, with its buffers, images, skin and animations.
#include "pendrik/src/scene/model.h"

#include <cmath>
#include <cstring>

#include "pendrik/src/scene/accessor.h"
#include "pendrik/src/scene/document.h"
#include "pendrik/src/scene/glb.h"
#include "pendrik/src/scene/images.h"
#include "pendrik/src/scene/reader.h"

namespace pendrik {

using json = nlohmann::json;

namespace {

// Data of every buffer; a buffer that is not backed by the file's own bytes is held here.
struct Buffers {
  // One slot per entry of "buffers"; the slot of a buffer backed by the GLB's binary chunk stays
  // empty.
  std::vector<std::vector<uint8_t>> owned;
  // Bytes of each buffer, pointing either into the matching `owned` slot or into the binary chunk.
  std::vector<std::span<const uint8_t>> spans;
};

// Fills `out` with one span per buffer entry and returns nothing on success, or a one-line error.
// A null "buffers" member leaves both lists empty and is not an error. Both vectors are sized
// before the loop and never resized after it, so spans taken into `owned[i]` stay valid while
// `out` lives.
std::optional<std::string> read_buffers(const json& buffers, std::optional<std::span<const uint8_t>> bin,
                                        const std::string& directory, Buffers& out) {
  if (buffers.is_null()) return std::nullopt;
  if (!buffers.is_array()) return std::string("buffers is not an array");
  out.owned.resize(buffers.size());
  out.spans.resize(buffers.size());
  for (size_t i = 0; i < buffers.size(); ++i) {
    const json& entry = buffers[i];
    // One message per entry, e.g. "buffer 2 cannot be read", returned for every kind of failure of
    // that entry.
    const std::string fail = "buffer " + std::to_string(i) + " cannot be read";
    if (!entry.is_object()) return fail;
    auto length = entry.find("byteLength");
    // A negative, fractional or absent byteLength is refused.
    if (length == entry.end() || !length->is_number_unsigned()) return fail;
    const uint64_t byte_length = length->get<uint64_t>();
    const auto uri = json_string_field(entry, "uri");
    if (!uri) {
      // Only the first buffer may stand for the GLB's binary chunk.
      if (i != 0 || !bin || bin->size() < byte_length) return fail;
      // The span covers the whole chunk, which may be longer than byteLength; it is not trimmed.
      out.spans[i] = *bin;
      continue;
    }
    // `rfind` at position 0 tests only whether the URI begins with "data:".
    if (uri->rfind("data:", 0) == 0) {
      auto data = decode_data_uri(*uri);
      if (!data) return fail;
      out.owned[i] = std::move(data->bytes);
    } else {
      auto data = read_uri_file(directory, *uri, kMaxBufferFileSize);
      if (!data) return fail;
      out.owned[i] = std::move(*data);
    }
    // A buffer shorter than its declared byteLength is refused; a longer one is kept whole.
    if (out.owned[i].size() < byte_length) return fail;
    out.spans[i] = out.owned[i];
  }
  return std::nullopt;
}

// Element count an accessor claims, for budgets checked before anything is read (0 when it is not one).
uint64_t claimed_count(const gltf::Model& model, int accessor) {
  // A negative or out-of-range accessor claims nothing, so it costs no budget.
  if (accessor < 0 || static_cast<size_t>(accessor) >= model.accessors.size()) return 0;
  return model.accessors[static_cast<size_t>(accessor)].count;
}

// What one file may take, checked from the counts its accessors claim before anything is read; a file that needs
// more is refused with `error`.
struct Budget {
  // One Budget is shared by every primitive and animation of a file, so the limits bound the whole
  // file.
  uint64_t vertices = kMaxModelVertices;
  uint64_t indices = kMaxModelIndices;
  uint64_t animation_values = kMaxAnimationValues;
  std::string error;

  // Takes `count` (times `width`) from `left`; false, nothing taken and the error set when not that much is left.
  bool take(uint64_t& left, uint64_t count, uint64_t width, const char* what, uint64_t limit, const char* units) {
    if (count <= left / width) {
      left -= count * width;
      return true;
    }
    // Only the first refusal is recorded, e.g. "meshes hold more than 262144 vertices"; later ones
    // keep it.
    if (error.empty()) error = std::string(what) + std::to_string(limit) + units;
    return false;
  }
};

// Reads one primitive's attributes after charging its readable position count to the vertex
// budget. On refusal it returns just the material, and the caller reports `budget.error` once
// every mesh has been read.
ModelPrimitive read_primitive(const gltf::Model& model, const gltf::Primitive& prim, BufferList buffers,
                              Budget& budget) {
  ModelPrimitive out;
  if (prim.material >= 0 && static_cast<size_t>(prim.material) < model.materials.size())
    out.material = static_cast<uint32_t>(prim.material);
  auto attribute = [&](const char* name) {
    auto it = prim.attributes.find(name);
    return it == prim.attributes.end() ? -1 : it->second;
  };
  const int position = attribute("POSITION");
  // Unreadable positions count as 0 and cost nothing; their attribute then reads as empty.
  const uint64_t count = readable_count(model, position, 3, buffers).value_or(0);
  if (!budget.take(budget.vertices, count, 1, "meshes hold more than ", kMaxModelVertices, " vertices")) return out;
  auto floats = [&](const char* name, int components) {
    const int accessor = attribute(name);
    // Attributes longer than the positions are never used past them.
    if (accessor < 0 || claimed_count(model, accessor) > count) return std::vector<float>{};
    return read_float_accessor(model, accessor, components, buffers).value_or(std::vector<float>{});
  };
  out.positions = floats("POSITION", 3);
  // Without positions, no other attribute is read.
  if (out.positions.empty()) return out;
  out.normals = floats("NORMAL", 3);
  out.uvs = floats("TEXCOORD_0", 2);
  out.weights = floats("WEIGHTS_0", 4);
  out.colors = floats("COLOR_0", 3);
  // A COLOR_0 that cannot be read as three components is retried as four, keeping RGB. E.g. 8
  // floats give i = 0 and 4, so 6 floats.
  if (out.colors.empty()) {
    const std::vector<float> rgba = floats("COLOR_0", 4);
    out.colors.reserve(rgba.size() / 4 * 3);
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) out.colors.insert(out.colors.end(), &rgba[i], &rgba[i + 3]);
  }
  // JOINTS_0 follows the same length rule as the float attributes.
  if (const int joints = attribute("JOINTS_0"); joints >= 0 && claimed_count(model, joints) <= count)
    out.joints = read_unsigned_accessor(model, joints, 4, buffers).value_or(std::vector<uint32_t>{});
  // Indices are read only when their readable count fits the budget; otherwise `indices` stays
  // absent.
  if (prim.indices >= 0 &&
      budget.take(budget.indices, readable_count(model, prim.indices, 1, buffers).value_or(0), 1, "meshes hold more than ", kMaxModelIndices,
                  " indices"))
    out.indices = read_index_accessor(model, prim.indices, buffers);
  return out;
}

// A 16-number matrix is decomposed. Otherwise each of translation, rotation and scale is taken
// only when it has the right length, else its default stays.
NodeTransform node_transform(const gltf::Node& node) {
  if (node.matrix.size() == 16) {
    Mat4 m;
    for (int i = 0; i < 16; ++i) m[i] = static_cast<float>(node.matrix[i]);
    return decompose_matrix(m);
  }
  NodeTransform t;
  if (node.translation.size() == 3)
    for (int i = 0; i < 3; ++i) t.translation[i] = static_cast<float>(node.translation[i]);
  if (node.rotation.size() == 4)
    for (int i = 0; i < 4; ++i) t.rotation[i] = static_cast<float>(node.rotation[i]);
  if (node.scale.size() == 3)
    for (int i = 0; i < 3; ++i) t.scale[i] = static_cast<float>(node.scale[i]);
  return t;
}

// One channel per source channel, in order. A channel whose sampler index is out of range keeps
// empty times and values.
ModelAnimation read_animation(const gltf::Model& model, const gltf::Animation& animation, BufferList buffers,
                              Budget& budget) {
  ModelAnimation out;
  out.name = animation.name;
  out.channels.reserve(animation.channels.size());
  for (const gltf::AnimationChannel& channel : animation.channels) {
    ModelChannel c;
    c.node = channel.target_node;
    const std::string& path = channel.target_path;
    // Any path other than these three, "weights" and unknown strings alike, becomes Weights.
    c.path = path == "translation" ? ChannelPath::Translation
             : path == "rotation"  ? ChannelPath::Rotation
             : path == "scale"     ? ChannelPath::Scale
                                   : ChannelPath::Weights;
    if (channel.sampler >= 0 && static_cast<size_t>(channel.sampler) < animation.samplers.size()) {
      const gltf::AnimationSampler& sampler = animation.samplers[static_cast<size_t>(channel.sampler)];
      if (budget.take(budget.animation_values, readable_count(model, sampler.input, 1, buffers).value_or(0), 1, "animations hold more than ",
                      kMaxAnimationValues, " values"))
        c.times = read_float_accessor(model, sampler.input, 1, buffers).value_or(std::vector<float>{});
      const int components = c.path == ChannelPath::Rotation ? 4 : 3;
      // Weights channels never read values or charge the budget; outputs are charged by components
      // per key.
      if (c.path != ChannelPath::Weights &&
          budget.take(budget.animation_values, readable_count(model, sampler.output, components, buffers).value_or(0),
                      components, "animations hold more than ",
                      kMaxAnimationValues, " values"))
        c.values = read_float_accessor(model, sampler.output, components, buffers).value_or(std::vector<float>{});
    }
    out.channels.push_back(std::move(c));
  }
  return out;
}

}  // namespace

// `m` is column-major: the translation is elements 12 to 14, and each scale is the length of one
// of the first three columns.
NodeTransform decompose_matrix(const Mat4& m) {
  NodeTransform t;
  t.translation = {m[12], m[13], m[14]};
  float sx = std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]);
  const float sy = std::sqrt(m[4] * m[4] + m[5] * m[5] + m[6] * m[6]);
  const float sz = std::sqrt(m[8] * m[8] + m[9] * m[9] + m[10] * m[10]);
  // Determinant of the upper 3x3; a negative one means a mirror, which is put on x alone.
  const float det =
      m[0] * (m[5] * m[10] - m[9] * m[6]) - m[4] * (m[1] * m[10] - m[9] * m[2]) + m[8] * (m[1] * m[6] - m[5] * m[2]);
  if (det < 0) sx = -sx;
  t.scale = {sx, sy, sz};
  if (sx == 0 || sy == 0 || sz == 0 || !std::isfinite(det)) return t;  // no rotation can be read out
  // Rotation matrix r(row, col) from the unscaled columns.
  auto r = [&](int row, int col) { return m[col * 4 + row] / (col == 0 ? sx : col == 1 ? sy : sz); };
  const float trace = r(0, 0) + r(1, 1) + r(2, 2);
  float x, y, z, w;
  // Picks the largest of w, x, y, z to divide by, keeping `s` away from zero. E.g. the identity
  // gives trace 3, s = 4, w = 1, x = y = z = 0.
  if (trace > 0) {
    const float s = std::sqrt(trace + 1.0f) * 2;
    w = 0.25f * s, x = (r(2, 1) - r(1, 2)) / s, y = (r(0, 2) - r(2, 0)) / s, z = (r(1, 0) - r(0, 1)) / s;
  } else if (r(0, 0) > r(1, 1) && r(0, 0) > r(2, 2)) {
    const float s = std::sqrt(1.0f + r(0, 0) - r(1, 1) - r(2, 2)) * 2;
    w = (r(2, 1) - r(1, 2)) / s, x = 0.25f * s, y = (r(0, 1) + r(1, 0)) / s, z = (r(0, 2) + r(2, 0)) / s;
  } else if (r(1, 1) > r(2, 2)) {
    const float s = std::sqrt(1.0f + r(1, 1) - r(0, 0) - r(2, 2)) * 2;
    w = (r(0, 2) - r(2, 0)) / s, x = (r(0, 1) + r(1, 0)) / s, y = 0.25f * s, z = (r(1, 2) + r(2, 1)) / s;
  } else {
    const float s = std::sqrt(1.0f + r(2, 2) - r(0, 0) - r(1, 1)) * 2;
    w = (r(1, 0) - r(0, 1)) / s, x = (r(0, 2) + r(2, 0)) / s, y = (r(1, 2) + r(2, 1)) / s, z = 0.25f * s;
  }
  // A zero or non-finite length keeps the default identity rotation.
  const float len = std::sqrt(x * x + y * y + z * z + w * w);
  if (len > 0 && std::isfinite(len)) t.rotation = {x / len, y / len, z / len, w / len};
  return t;
}

// Parses the container and document, then buffers, images, materials, meshes, nodes, the first
// skin and animations, in that order. An error in any step is returned as the whole result.
std::variant<ModelFile, std::string> read_model(std::span<const uint8_t> bytes, const std::string& directory) {
  return guarded_read<ModelFile>([&]() -> std::variant<ModelFile, std::string> {
    std::span<const uint8_t> json_text = bytes;
    std::optional<std::span<const uint8_t>> bin;
    // Only bytes starting with the four-byte magic are split as GLB; anything else is parsed as
    // JSON.
    if (bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0) {
      auto chunks = parse_glb(bytes);
      if (auto* error = std::get_if<std::string>(&chunks)) return *error;
      json_text = std::get<GlbChunks>(chunks).json;
      bin = std::get<GlbChunks>(chunks).bin;
    }
    auto parsed = parse_document(json_text);
    if (auto* error = std::get_if<std::string>(&parsed)) return *error;
    const Document& doc = std::get<Document>(parsed);
    const gltf::Model& model = doc.model;

    Buffers data;
    if (auto error = read_buffers(doc.buffers, bin, directory, data)) return *error;
    // These spans point into `data`, which must outlive every read below.
    const BufferList buffers = data.spans;

    ModelFile file;
    // One slot per document image, so material image indices can address it directly.
    file.images.resize(doc.images.is_array() ? doc.images.size() : 0);
    // Models may take images from data URIs; level scenes use the other overload.
    auto decoded = load_images(doc.images, model, ImageSources{buffers, directory, true});
    if (auto* error = std::get_if<std::string>(&decoded)) return *error;
    // An entry naming the same bytes as an earlier one stays empty; materials use the earlier one.
    std::vector<uint32_t> same_image(file.images.size());
    // Each image starts as its own source; duplicates are redirected below.
    for (uint32_t i = 0; i < same_image.size(); ++i) same_image[i] = i;
    for (SceneImage& image : std::get<std::vector<SceneImage>>(decoded)) {
      // Each `also` entry names a later document index with the same bytes, mapped to the decoded
      // image's index.
      for (uint32_t other : image.also) same_image[other] = image.index;
      // Cleared because `same_image` now holds that mapping, so stored images carry none.
      image.also.clear();
      file.images[image.index] = std::move(image);
    }

    for (const gltf::Material& m : model.materials) {
      ModelMaterial material;
      material.name = m.name;
      const int texture = m.pbrMetallicRoughness.baseColorTexture.index;
      if (texture >= 0 && static_cast<size_t>(texture) < model.textures.size()) {
        const int source = model.textures[static_cast<size_t>(texture)].source;
        if (source >= 0)
          material.image = static_cast<size_t>(source) < same_image.size() ? same_image[static_cast<size_t>(source)]
                                                                          : static_cast<uint32_t>(source);
      }
      file.materials.push_back(std::move(material));
    }

    Budget budget;
    for (const gltf::Mesh& mesh : model.meshes) {
      auto& primitives = file.meshes.emplace_back();
      for (const gltf::Primitive& prim : mesh.primitives)
        primitives.push_back(read_primitive(model, prim, buffers, budget));
    }
    // A mesh budget error is returned before nodes, skin and animations are read.
    if (!budget.error.empty()) return budget.error;

    file.nodes.reserve(model.nodes.size());
    // Children are copied as written; only the walk in scene.cpp checks them.
    for (const gltf::Node& node : model.nodes) file.nodes.push_back({node.children, node_transform(node)});

    if (!model.skins.empty()) {
      const gltf::Skin& skin = model.skins.front();
      if (skin.joints.size() > kMaxModelJoints)
        return "skin has more than " + std::to_string(kMaxModelJoints) + " joints";
      ModelSkin out;
      out.joints = skin.joints;
      // Only the first matrix of each joint is ever used: no more are read.
      if (skin.inverseBindMatrices >= 0 && out.joints.size() <= kMaxModelJoints)
        out.inverse_binds = read_matrix_accessor(model, skin.inverseBindMatrices, buffers, out.joints.size());
      file.skin = std::move(out);
    }

    for (const gltf::Animation& animation : model.animations)
      file.animations.push_back(read_animation(model, animation, buffers, budget));
    // Animation budget errors surface only after every animation is read.
    if (!budget.error.empty()) return budget.error;
    return file;
  });
}

}  // namespace pendrik
