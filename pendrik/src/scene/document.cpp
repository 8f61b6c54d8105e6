// parse_document: the glTF JSON read once under its limits, split into the typed document, buffers and images.
#include "pendrik/src/scene/document.h"

#include <algorithm>
#include <cstdint>

#include "pendrik/src/scene/reader.h"
#include "pendrik/src/scene/scene.h"

namespace pendrik {

using json = nlohmann::json;

namespace {

// Maps one character of either the standard or the URL-safe base64 alphabet to its 6-bit value.
// Padding '=' and any other character give -1, and the caller handles '=' itself.
int base64_value(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '+' || c == '-') return 62;
  if (c == '/' || c == '_') return 63;
  return -1;
}

}  // namespace

// Drops trailing newlines, carriage returns and spaces, then turns inner line breaks into spaces.
// A message with a break in the middle and one at the end becomes one line with a space where the
// inner break was.
std::string one_line(std::string text) {
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
  for (char& c : text)
    if (c == '\n' || c == '\r') c = ' ';
  return text;
}

// Only base64 data URIs are decoded. A URI without the data scheme, without a comma, or without
// ;base64 at the end of its header gives nothing.
std::optional<DataUri> decode_data_uri(std::string_view uri) {
  constexpr std::string_view kScheme = "data:";
  if (uri.substr(0, kScheme.size()) != kScheme) return std::nullopt;
  const size_t comma = uri.find(',');
  if (comma == std::string_view::npos) return std::nullopt;
  // The header lies between the scheme and the first comma. Example:
  // data:application/octet-stream;base64,AAAA yields the mime application/octet-stream and three
  // zero bytes.
  std::string_view header = uri.substr(kScheme.size(), comma - kScheme.size());
  constexpr std::string_view kBase64 = ";base64";
  if (header.size() < kBase64.size() || header.substr(header.size() - kBase64.size()) != kBase64)
    return std::nullopt;  // percent-encoded data is not used by glTF files
  DataUri out;
  out.mime = std::string(header.substr(0, header.size() - kBase64.size()));
  const std::string_view text = uri.substr(comma + 1);
  out.bytes.reserve(text.size() / 4 * 3);
  uint32_t bits = 0;
  int count = 0;
  size_t padding = 0;
  for (char c : text) {
    if (c == '=') {
      ++padding;
      continue;
    }
    const int v = base64_value(c);
    // A character outside the alphabet fails, as does any data character after an '=', so padding
    // can appear only at the end.
    if (v < 0 || padding > 0) return std::nullopt;
    // Each character adds six bits, and after four characters the 24 accumulated bits are emitted
    // as three bytes, high byte first.
    bits = (bits << 6) | static_cast<uint32_t>(v);
    if (++count == 4) {
      out.bytes.push_back(static_cast<uint8_t>(bits >> 16));
      out.bytes.push_back(static_cast<uint8_t>(bits >> 8));
      out.bytes.push_back(static_cast<uint8_t>(bits));
      bits = 0;
      count = 0;
    }
  }
  // A single leftover character holds only 6 bits, which is not a whole byte, and more than two
  // '=' fail. Padding is not required, so its count is not matched against the leftover
  // characters.
  if (count == 1 || padding > 2) return std::nullopt;
  // Two leftover characters hold 12 bits: the top 8 form a byte and the low 4 are dropped.
  // Example: values 16 and 16 give bits 1040, and 1040 >> 4 = 65.
  if (count == 2) out.bytes.push_back(static_cast<uint8_t>(bits >> 4));
  // Three leftover characters hold 18 bits, which give two bytes with the low 2 bits dropped.
  if (count == 3) {
    out.bytes.push_back(static_cast<uint8_t>(bits >> 10));
    out.bytes.push_back(static_cast<uint8_t>(bits >> 2));
  }
  return out;
}

// A single scan of the bytes with no parsing, so it neither recurses nor allocates per value;
// malformed or unbalanced text is left for the real parser. Example: {"a":[1,2]} gives depth 2 and
// values 1 + 2 containers + 1 comma = 4, which matches the object, the array and its two numbers.
JsonShape json_shape(std::span<const uint8_t> text) {
  JsonShape shape;
  int depth = 0;
  bool in_string = false, escaped = false;
  // Every value but the first of its container follows a comma, so containers plus commas plus one bound the
  // number of values (object keys are counted with their values).
  shape.values = 1;
  for (uint8_t c : text) {
    if (in_string) {
      // Inside a string a backslash shields the next byte, so an escaped quote does not end the
      // string, and brackets and commas inside strings never count.
      if (escaped)
        escaped = false;
      else if (c == '\\')
        escaped = true;
      else if (c == '"')
        in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      shape.depth = std::max(shape.depth, ++depth);
      ++shape.values;
    } else if (c == ']' || c == '}') {
      // Depth can go negative on unbalanced text, but only the maximum reached matters here.
      --depth;
    } else if (c == ',') {
      ++shape.values;
    }
  }
  return shape;
}

namespace {

// The typed reading of one document: glTF's defaults for absent members; a required member that is missing or
// of the wrong type makes the document unreadable (the message names it).
struct TypedReader {
  // Holds only the first failure message, so later failures on the way back out do not replace it.
  std::string error;

  // Returns false so that callers can write return fail(...) and stop the reading.
  bool fail(std::string message) {
    if (error.empty()) error = std::move(message);
    return false;
  }

  // Gives null both for a missing key and for any value that is not an object, so chained lookups
  // need no type checks.
  static const json* member(const json& o, const char* key) {
    if (!o.is_object()) return nullptr;
    auto it = o.find(key);
    return it == o.end() ? nullptr : &*it;
  }

  // An integer index; a number outside int's range names nothing.
  static bool get_int(const json& v, int& out) {
    // Non-negative integers are tested as unsigned first. A value outside int's range becomes -1,
    // which every index check treats as naming nothing, so 3000000000 gives -1. Floats such as 1.0
    // are not integers and return false, leaving out unchanged.
    if (v.is_number_unsigned()) {
      const uint64_t u = v.get<uint64_t>();
      out = u > uint64_t(INT32_MAX) ? -1 : static_cast<int>(u);
      return true;
    }
    if (v.is_number_integer()) {
      const int64_t i = v.get<int64_t>();
      out = i < INT32_MIN || i > INT32_MAX ? -1 : static_cast<int>(i);
      return true;
    }
    return false;
  }
  // An absent or non-integer value leaves out at its default.
  static void optional_int(const json& o, const char* key, int& out) {
    if (const json* v = member(o, key)) get_int(*v, out);
  }
  bool required_int(const json& o, const char* key, const char* what, int& out) {
    const json* v = member(o, key);
    if (!v || !get_int(*v, out)) return fail(std::string("'") + key + "' property is missing in " + what);
    return true;
  }
  // Only non-negative integers count. A negative or fractional value, or a missing member, returns
  // false and leaves out unchanged.
  static bool get_unsigned(const json* v, uint64_t& out) {
    if (!v || !v->is_number_unsigned()) return false;
    out = v->get<uint64_t>();
    return true;
  }
  static void optional_string(const json& o, const char* key, std::string& out) {
    if (const json* v = member(o, key); v && v->is_string()) out = v->get<std::string>();
  }
  // An array of numbers; false (and `out` unchanged) when the member is absent or anything else.
  static bool optional_numbers(const json& o, const char* key, std::vector<double>& out) {
    const json* v = member(o, key);
    if (!v || !v->is_array()) return false;
    std::vector<double> values;
    values.reserve(v->size());
    for (const json& e : *v) {
      if (!e.is_number()) return false;
      values.push_back(e.get<double>());
    }
    out = std::move(values);
    return true;
  }
  // Clears out first. On a non-integer element it returns false, with the elements read so far
  // still in out.
  static bool ints(const json& v, std::vector<int>& out) {
    if (!v.is_array()) return false;
    out.clear();
    out.reserve(v.size());
    for (const json& e : v) {
      int i;
      if (!get_int(e, i)) return false;
      out.push_back(i);
    }
    return true;
  }

  // Calls `read` on every element of the root's array `key` (absent or not an array: nothing), each of which
  // must be an object; at most `limit` elements.
  template <typename T, typename Read>
  bool each(const json& root, const char* key, uint64_t limit, std::vector<T>& out, Read&& read) {
    const json* array = member(root, key);
    // An absent or non-array member is not an error, because the document simply has none of that
    // kind.
    if (!array || !array->is_array()) return true;
    // The size is checked before out reserves space, so an oversized array fails before any item
    // is read.
    if (array->size() > limit)
      return fail(std::string("more than ") + std::to_string(limit) + " " + key);
    out.reserve(array->size());
    for (const json& o : *array) {
      if (!o.is_object()) return fail(std::string("`") + key + "' does not contain an JSON object.");
      T item;
      // The item reader sets the error itself when it fails.
      if (!read(o, item)) return false;
      out.push_back(std::move(item));
    }
    return true;
  }

  bool buffer_view(const json& o, gltf::BufferView& v) {
    // byteOffset and byteStride are optional and keep their defaults when they are absent or not
    // unsigned.
    if (!required_int(o, "buffer", "BufferView", v.buffer)) return false;
    get_unsigned(member(o, "byteOffset"), v.byteOffset);
    if (!get_unsigned(member(o, "byteLength"), v.byteLength))
      return fail("'byteLength' property is missing in BufferView");
    get_unsigned(member(o, "byteStride"), v.byteStride);
    // A stride must be a multiple of 4 no greater than 252, and 0 (absent) passes. Example: 6
    // fails and 12 passes.
    if (v.byteStride > 252 || v.byteStride % 4 != 0)
      return fail("Invalid `byteStride' value. `byteStride' must be the multiple of 4 : " +
                  std::to_string(v.byteStride));
    return true;
  }

  bool accessor(const json& o, gltf::Accessor& a) {
    optional_int(o, "bufferView", a.bufferView);
    get_unsigned(member(o, "byteOffset"), a.byteOffset);
    if (const json* n = member(o, "normalized"); n && n->is_boolean()) a.normalized = n->get<bool>();
    uint64_t component = 0;
    if (!get_unsigned(member(o, "componentType"), component))
      return fail("'componentType' property is missing in Accessor");
    // Only the range is checked here. Codes inside it that accessors cannot use pass now and are
    // refused when read, where component_size gives 0.
    if (component < gltf::kByte || component > gltf::kDouble)
      return fail("Invalid `componentType` in accessor. Got " + std::to_string(component));
    a.componentType = static_cast<int>(component);
    if (!get_unsigned(member(o, "count"), a.count)) return fail("'count' property is missing in Accessor");
    const json* type = member(o, "type");
    if (!type || !type->is_string()) return fail("'type' property is missing in Accessor");
    static const std::pair<const char*, int> kTypes[] = {
        {"SCALAR", gltf::kScalar}, {"VEC2", gltf::kVec2}, {"VEC3", gltf::kVec3}, {"VEC4", gltf::kVec4},
        {"MAT2", gltf::kMat2},     {"MAT3", gltf::kMat3}, {"MAT4", gltf::kMat4}};
    // The type name is matched against the table, and the check below treats a type still at 0 as
    // no match.
    for (const auto& [name, value] : kTypes)
      if (type->get_ref<const std::string&>() == name) a.type = value;
    if (a.type == 0)
      return fail("Unsupported `type` for accessor object. Got \"" + type->get<std::string>() + "\"");
    // The presence of the member alone marks the accessor sparse. A missing count, indices, values
    // or any of their required members fails the whole document.
    if (const json* sparse = member(o, "sparse")) {
      gltf::Sparse& s = a.sparse;
      s.isSparse = true;
      if (!required_int(*sparse, "count", "SparseAccessor", s.count)) return false;
      const json* indices = member(*sparse, "indices");
      const json* values = member(*sparse, "values");
      if (!indices) return fail("the sparse object of this accessor doesn't have indices");
      if (!values) return fail("the sparse object of this accessor doesn't have values");
      if (!required_int(*indices, "bufferView", "SparseAccessor", s.indices.bufferView)) return false;
      // Sparse byte offsets may be negative here, and read_accessor refuses them.
      optional_int(*indices, "byteOffset", s.indices.byteOffset);
      if (!required_int(*indices, "componentType", "SparseAccessor", s.indices.componentType)) return false;
      if (!required_int(*values, "bufferView", "SparseAccessor", s.values.bufferView)) return false;
      optional_int(*values, "byteOffset", s.values.byteOffset);
    }
    return true;
  }

  // A primitive without attributes is left out of its mesh, as is one whose attributes are not all indices.
  static bool primitive(const json& o, gltf::Primitive& p) {
    if (!o.is_object()) return false;
    optional_int(o, "material", p.material);
    optional_int(o, "mode", p.mode);
    optional_int(o, "indices", p.indices);
    const json* attributes = member(o, "attributes");
    if (!attributes || !attributes->is_object()) return false;
    for (auto it = attributes->begin(); it != attributes->end(); ++it) {
      int index;
      // Attribute values that are not integers are dropped rather than failing the primitive.
      if (get_int(it.value(), index)) p.attributes[it.key()] = index;
    }
    return true;
  }

  // primitives_left is one budget shared by all meshes. A whole list is charged against it, even
  // the primitives that primitive() later drops.
  bool mesh(const json& o, gltf::Mesh& m, uint64_t& primitives_left) {
    const json* list = member(o, "primitives");
    // A mesh without a primitives array is kept with no primitives.
    if (!list || !list->is_array()) return true;
    if (list->size() > primitives_left)
      return fail("more than " + std::to_string(kMaxDocumentPrimitives) + " primitives");
    primitives_left -= list->size();
    m.primitives.reserve(list->size());
    for (const json& p : *list) {
      gltf::Primitive prim;
      if (primitive(p, prim)) m.primitives.push_back(std::move(prim));
    }
    return true;
  }

  static bool node(const json& o, gltf::Node& n) {
    optional_int(o, "mesh", n.mesh);
    // "matrix" and translation, rotation, scale exclude each other.
    if (!optional_numbers(o, "matrix", n.matrix)) {
      optional_numbers(o, "rotation", n.rotation);
      optional_numbers(o, "scale", n.scale);
      optional_numbers(o, "translation", n.translation);
    }
    // A children list with a non-integer element stops there and keeps the integers before it.
    if (const json* children = member(o, "children")) ints(*children, n.children);
    return true;
  }

  static bool material(const json& o, gltf::Material& m) {
    optional_string(o, "name", m.name);
    optional_string(o, "alphaMode", m.alphaMode);
    if (const json* cutoff = member(o, "alphaCutoff"); cutoff && cutoff->is_number())
      m.alphaCutoff = cutoff->get<double>();
    // Only the base colour factor and the base colour texture index are taken from the PBR block.
    if (const json* pbr = member(o, "pbrMetallicRoughness"); pbr && pbr->is_object()) {
      optional_numbers(*pbr, "baseColorFactor", m.pbrMetallicRoughness.baseColorFactor);
      if (const json* texture = member(*pbr, "baseColorTexture"))
        optional_int(*texture, "index", m.pbrMetallicRoughness.baseColorTexture.index);
    }
    return true;
  }

  bool animation(const json& o, gltf::Animation& a) {
    optional_string(o, "name", a.name);
    if (const json* channels = member(o, "channels"); channels && channels->is_array()) {
      for (const json& c : *channels) {
        // A channel without its sampler, target node or path is left out.
        gltf::AnimationChannel channel;
        const json* sampler = member(c, "sampler");
        const json* target = member(c, "target");
        // A channel without an integer sampler is skipped. A channel without a target object is
        // kept with its default target.
        if (!sampler || !get_int(*sampler, channel.sampler)) continue;
        if (target && target->is_object()) {
          const json* node = member(*target, "node");
          const json* path = member(*target, "path");
          if (!node || !get_int(*node, channel.target_node) || !path || !path->is_string()) continue;
          channel.target_path = path->get<std::string>();
        }
        a.channels.push_back(std::move(channel));
      }
    }
    if (const json* samplers = member(o, "samplers"); samplers && samplers->is_array()) {
      for (const json& s : *samplers) {
        gltf::AnimationSampler sampler;
        // Unlike channels, which are skipped, a sampler without integer input and output fails the
        // whole document.
        if (!required_int(s, "input", "animation.sampler", sampler.input)) return false;
        if (!required_int(s, "output", "animation.sampler", sampler.output)) return false;
        a.samplers.push_back(sampler);
      }
    }
    return true;
  }

  bool skin(const json& o, gltf::Skin& s) {
    const json* joints = member(o, "joints");
    // joints must be present and be an array of integers.
    if (!joints || !ints(*joints, s.joints)) return fail("'joints' property is missing in Skin");
    optional_int(o, "inverseBindMatrices", s.inverseBindMatrices);
    return true;
  }

  bool document(const json& root, gltf::Model& m) {
    if (!root.is_object()) return fail("Root element is not a JSON object");
    const json* asset = member(root, "asset");
    const json* version = asset ? member(*asset, "version") : nullptr;
    // Only the presence of a string version is checked, not its value.
    if (!version || !version->is_string())
      return fail("\"asset\" object not found in .gltf or not an object type");
    const uint64_t n = kMaxDocumentElements;
    uint64_t primitives_left = kMaxDocumentPrimitives;
    // Adapts a member function pointer into the (object, item) callable that each expects, bound
    // to this reader.
    auto with = [this](auto method) { return [this, method](const json& o, auto& item) { return (this->*method)(o, item); }; };
    // bufferViews, accessors and meshes are read first because the index check after them looks up
    // all three.
    if (!each(root, "bufferViews", n, m.bufferViews, with(&TypedReader::buffer_view))) return false;
    // Accessors have their own limit, while the other arrays share kMaxDocumentElements.
    if (!each(root, "accessors", kMaxDocumentAccessors, m.accessors, with(&TypedReader::accessor))) return false;
    if (!each(root, "meshes", n, m.meshes,
              [&](const json& o, gltf::Mesh& mesh_out) { return mesh(o, mesh_out, primitives_left); }))
      return false;
    // An index accessor must name an accessor stored in a buffer view.
    for (const gltf::Mesh& mesh_in : m.meshes)
      for (const gltf::Primitive& p : mesh_in.primitives) {
        if (p.indices < 0) continue;
        // An index accessor that is out of range, or that lacks a valid buffer view, fails the
        // document rather than being dropped.
        if (static_cast<size_t>(p.indices) >= m.accessors.size())
          return fail("primitive indices accessor out of bounds");
        const int view = m.accessors[static_cast<size_t>(p.indices)].bufferView;
        if (view < 0 || static_cast<size_t>(view) >= m.bufferViews.size())
          return fail("accessor[" + std::to_string(p.indices) + "] invalid bufferView");
      }
    if (!each(root, "nodes", n, m.nodes, [](const json& o, gltf::Node& x) { return node(o, x); })) return false;
    // A scene's nodes list is read the same way as a node's children.
    if (!each(root, "scenes", n, m.scenes, [](const json& o, gltf::Scene& s) {
          if (const json* nodes = member(o, "nodes")) ints(*nodes, s.nodes);
          return true;
        }))
      return false;
    if (!each(root, "materials", n, m.materials, [](const json& o, gltf::Material& x) { return material(o, x); }))
      return false;
    if (!each(root, "textures", n, m.textures, [](const json& o, gltf::Texture& t) {
          optional_int(o, "source", t.source);
          return true;
        }))
      return false;
    if (!each(root, "animations", n, m.animations, with(&TypedReader::animation))) return false;
    if (!each(root, "skins", n, m.skins, with(&TypedReader::skin))) return false;
    return true;
  }
};

}  // namespace

// Gives either the typed model or the first error message, never a partial model.
std::variant<gltf::Model, std::string> read_typed_document(const json& root) {
  TypedReader reader;
  gltf::Model model;
  if (!reader.document(root, model)) return std::move(reader.error);
  return model;
}

std::variant<Document, std::string> parse_document(std::span<const uint8_t> json_text) {
  // Deep nesting and very many values are refused before any recursive code or allocation sees them.
  const JsonShape shape = json_shape(json_text);
  if (shape.depth > kMaxJsonDepth)
    return "failed to parse glTF JSON: nesting deeper than " + std::to_string(kMaxJsonDepth) + " levels";
  if (shape.values > kMaxJsonValues)
    return "failed to parse glTF JSON: more than " + std::to_string(kMaxJsonValues) + " values";
  Document doc;
  try {
    // Malformed JSON throws a json::exception, which becomes an error line carrying the parser's
    // message.
    doc.root = json::parse(json_text.begin(), json_text.end());
  } catch (const json::exception& e) {
    return "failed to parse glTF JSON: " + std::string(e.what());
  }
  // Only an object root is split. images and buffers move into their own fields, and moving leaves
  // null members behind, which the erases then remove, so the typed reader never sees them.
  if (doc.root.is_object()) {
    doc.root.erase("extensionsRequired");
    if (auto it = doc.root.find("images"); it != doc.root.end()) doc.images = std::move(*it);
    if (auto it = doc.root.find("buffers"); it != doc.root.end()) doc.buffers = std::move(*it);
    doc.root.erase("images");
    doc.root.erase("buffers");
  }
  auto typed = read_typed_document(doc.root);
  // The reader's message may span lines, so one_line flattens it into the single error line.
  if (auto* error = std::get_if<std::string>(&typed)) return "failed to parse glTF root: " + one_line(*error);
  doc.model = std::get<gltf::Model>(std::move(typed));
  // The images and buffers arrays are read by the caller, entries that are not objects refused as a glTF reader
  // would.
  for (const char* key : {"images", "buffers"}) {
    // The first letter tells the two keys apart.
    const json& list = key[0] == 'i' ? doc.images : doc.buffers;
    // A missing or non-array list passes through for the caller to judge, since only the element
    // count is checked here.
    if (!list.is_array()) continue;
    if (list.size() > kMaxDocumentElements)
      return "failed to parse glTF root: more than " + std::to_string(kMaxDocumentElements) + " " + key;
  }
  return doc;
}

}  // namespace pendrik
