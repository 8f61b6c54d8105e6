// Test helper: small level files built in memory with tinygltf's writer, the same writer the level generator uses.
#pragma once
#include <stb_image_write.h>
#include <tiny_gltf.h>

#include <cstring>
#include <map>
#include <nlohmann/json.hpp>
#include <sstream>
#include <string>
#include <vector>

#include "pendrik/pendrik.h"

namespace pendrik::testing {

using Extras = std::map<std::string, tinygltf::Value>;

// Builds a glTF model in memory with all binary data in buffer 0. Each add_ method appends one
// element and returns its index in the model's array. Those indices are what later calls take:
// accessors from add_floats and add_indices feed a mesh, an image feeds add_texture, a texture
// feeds add_material, and a mesh feeds add_node. glb() or glb_patched() is called last to write
// the file.
struct GlbBuilder {
  tinygltf::Model model;

  // One buffer and one scene are made up front, so bin() and add_node's root registration can
  // index element 0 without checking.
  GlbBuilder() {
    model.asset.version = "2.0";
    model.buffers.resize(1);
    model.scenes.resize(1);
    model.defaultScene = 0;
  }

  // The bytes of buffer 0, which add_view grows in place; every view and image offset is measured
  // into this vector.
  std::vector<unsigned char>& bin() { return model.buffers[0].data; }

  // Before appending, the buffer is padded with zeros to a multiple of 4, so every view starts
  // 4-aligned as float and u32 accessors need. For example, after a 7-byte image the buffer grows
  // to 8 bytes and the next view starts at offset 8.
  int add_view(const void* data, size_t bytes, int target = 0) {
    while (bin().size() % 4) bin().push_back(0);
    tinygltf::BufferView view;
    view.buffer = 0;
    view.byteOffset = bin().size();
    view.byteLength = bytes;
    view.target = target;
    const auto* p = static_cast<const unsigned char*>(data);
    bin().insert(bin().end(), p, p + bytes);
    model.bufferViews.push_back(view);
    return static_cast<int>(model.bufferViews.size() - 1);
  }

  // Float data with `components` per element (2 or 3).
  int add_floats(const std::vector<float>& data, int components) {
    // The element count is the float count divided by `components`: 12 floats with 3 components
    // give 4 elements.
    tinygltf::Accessor a;
    a.bufferView = add_view(data.data(), data.size() * 4, TINYGLTF_TARGET_ARRAY_BUFFER);
    a.componentType = TINYGLTF_COMPONENT_TYPE_FLOAT;
    a.count = data.size() / components;
    a.type = components == 2 ? TINYGLTF_TYPE_VEC2 : TINYGLTF_TYPE_VEC3;
    if (components == 3) {
      // Bounds are written for every 3-component accessor, normals included. They start at ±1e30
      // so the first value of each axis replaces them; i % 3 picks the axis. Two-component data
      // gets no bounds.
      a.minValues = {1e30, 1e30, 1e30};
      a.maxValues = {-1e30, -1e30, -1e30};
      for (size_t i = 0; i < data.size(); ++i) {
        a.minValues[i % 3] = std::min(a.minValues[i % 3], double(data[i]));
        a.maxValues[i % 3] = std::max(a.maxValues[i % 3], double(data[i]));
      }
    }
    model.accessors.push_back(a);
    return static_cast<int>(model.accessors.size() - 1);
  }

  // Indices are always stored as u32 scalars, one element per index.
  int add_indices(const std::vector<uint32_t>& indices) {
    tinygltf::Accessor a;
    a.bufferView = add_view(indices.data(), indices.size() * 4, TINYGLTF_TARGET_ELEMENT_ARRAY_BUFFER);
    a.componentType = TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT;
    a.count = indices.size();
    a.type = TINYGLTF_TYPE_SCALAR;
    model.accessors.push_back(a);
    return static_cast<int>(model.accessors.size() - 1);
  }

  // One mesh with one primitive; empty normals or uvs leave the attribute out, an empty index list too.
  int add_mesh(const std::vector<float>& positions, const std::vector<uint32_t>& indices, int material = -1,
               const std::vector<float>& normals = {}, const std::vector<float>& uvs = {}, int mode = 4) {
    // Attribute names are the glTF ones the reader looks up. The default mode 4 is triangles, and
    // material -1 leaves the primitive without a material.
    tinygltf::Primitive prim;
    prim.attributes["POSITION"] = add_floats(positions, 3);
    if (!normals.empty()) prim.attributes["NORMAL"] = add_floats(normals, 3);
    if (!uvs.empty()) prim.attributes["TEXCOORD_0"] = add_floats(uvs, 2);
    if (!indices.empty()) prim.indices = add_indices(indices);
    prim.material = material;
    prim.mode = mode;
    tinygltf::Mesh mesh;
    mesh.primitives.push_back(prim);
    model.meshes.push_back(mesh);
    return static_cast<int>(model.meshes.size() - 1);
  }

  // A flat quad of side 2 around the origin at height 0, facing up.
  int add_quad(int material = -1) {
    // Four corners in the y = 0 plane, two triangles sharing corners 0 and 2, one uv per corner.
    // No normals are passed, so the primitive has no NORMAL attribute.
    return add_mesh({-1, 0, -1, -1, 0, 1, 1, 0, 1, 1, 0, -1}, {0, 1, 2, 0, 2, 3}, material, {},
                    {0, 0, 0, 1, 1, 1, 1, 0});
  }

  int add_material(const std::string& name, std::vector<double> rgba, const std::string& alpha = "OPAQUE",
                   int texture = -1) {
    // The alpha string is stored as the glTF alpha mode as given. Texture -1 gives the material no
    // base-colour texture.
    tinygltf::Material m;
    m.name = name;
    m.pbrMetallicRoughness.baseColorFactor = std::move(rgba);
    m.pbrMetallicRoughness.baseColorTexture.index = texture;
    m.alphaMode = alpha;
    model.materials.push_back(m);
    return static_cast<int>(model.materials.size() - 1);
  }

  static std::vector<unsigned char> encode(int w, int h, const std::vector<unsigned char>& rgba, bool jpeg) {
    // stb calls the sink one or more times with encoded bytes, and each call appends to `out`.
    // `rgba` must hold w * h * 4 bytes; the PNG row stride is w * 4 and the JPEG quality is 95.
    std::vector<unsigned char> out;
    auto sink = [](void* ctx, void* data, int size) {
      auto* v = static_cast<std::vector<unsigned char>*>(ctx);
      v->insert(v->end(), static_cast<unsigned char*>(data), static_cast<unsigned char*>(data) + size);
    };
    if (jpeg)
      stbi_write_jpg_to_func(sink, &out, w, h, 4, rgba.data(), 95);
    else
      stbi_write_png_to_func(sink, &out, w, h, 4, rgba.data(), w * 4);
    return out;
  }

  // An image stored in a buffer view with the given mime type (the bytes encoded as PNG unless `jpeg`).
  int add_view_image(int w, int h, const std::vector<unsigned char>& rgba, const std::string& mime,
                     const std::string& name = "", bool jpeg = false) {
    // The mime type is stored as given, whatever the encoded bytes are, so a test can declare a
    // type that does not match the data.
    auto bytes = encode(w, h, rgba, jpeg);
    tinygltf::Image image;
    image.bufferView = add_view(bytes.data(), bytes.size());
    image.mimeType = mime;
    image.name = name;
    model.images.push_back(image);
    return static_cast<int>(model.images.size() - 1);
  }

  int add_uri_image(const std::string& uri, const std::string& mime = "") {
    // A URI image adds no bytes to the binary chunk; only the URI and an optional mime type are
    // written.
    tinygltf::Image image;
    image.uri = uri;
    image.mimeType = mime;
    model.images.push_back(image);
    return static_cast<int>(model.images.size() - 1);
  }

  int add_texture(int image) {
    tinygltf::Texture t;
    t.source = image;
    model.textures.push_back(t);
    return static_cast<int>(model.textures.size() - 1);
  }

  int add_node(int mesh, const Extras& extras = {}, std::vector<double> translation = {}, bool root = true) {
    // The extras map becomes a tinygltf object value. An empty translation vector leaves the node
    // without a translation. With `root` false the node is not listed in scene 0, so it can only
    // be reached as another node's child.
    tinygltf::Node n;
    n.mesh = mesh;
    if (!extras.empty()) n.extras = tinygltf::Value(tinygltf::Value::Object(extras.begin(), extras.end()));
    n.translation = std::move(translation);
    model.nodes.push_back(n);
    const int index = static_cast<int>(model.nodes.size() - 1);
    if (root) model.scenes[0].nodes.push_back(index);
    return index;
  }

  // The file with its JSON edited by `patch` first (for what tinygltf's writer cannot express).
  template <typename Patch>
  std::vector<uint8_t> glb_patched(Patch&& patch) {
    // std::get throws if the freshly written file fails parse_glb. ordered_json keeps the writer's
    // key order, so only what `patch` changes differs. The binary chunk is carried over unchanged
    // into the rewritten file.
    auto bytes = glb();
    auto chunks = std::get<GlbChunks>(parse_glb(bytes));
    auto doc = nlohmann::ordered_json::parse(chunks.json.begin(), chunks.json.end());
    patch(doc);
    const std::string text = doc.dump();
    std::optional<std::span<const uint8_t>> bin;
    if (chunks.bin) bin = *chunks.bin;
    return write_glb({reinterpret_cast<const uint8_t*>(text.data()), text.size()}, bin);
  }

  std::vector<uint8_t> glb() {
    // With no binary data the buffer is dropped, so no empty buffer is declared. Otherwise its URI
    // is cleared so the writer puts the data into the GLB's BIN chunk.
    if (bin().empty())
      model.buffers.clear();
    else
      model.buffers[0].uri.clear();
    tinygltf::TinyGLTF writer;
    // Keep URI images as written: the default image writer would re-encode (or drop) them.
    writer.SetImageWriter(
        [](const std::string*, const std::string*, const tinygltf::Image*, bool, std::string*, void*) { return false; },
        nullptr);
    std::ostringstream out;
    // Written without pretty-printing, as a binary GLB.
    writer.WriteGltfSceneToStream(&model, out, false, true);
    const std::string s = out.str();
    return {s.begin(), s.end()};
  }
};

}  // namespace pendrik::testing
