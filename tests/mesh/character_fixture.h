// Test helper: small glTF model files written as JSON plus one binary chunk, for the character loader.
#pragma once
#include <cstring>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "pendrik/pendrik.h"

namespace ulvena::testing {

// glTF componentType codes written into each accessor; the helpers below use only these four.
constexpr int kFloat = 5126, kUnsignedByte = 5121, kUnsignedShort = 5123, kUnsignedInt = 5125;

// Builds a glTF document and its one binary chunk together: each accessor appends bytes to bin and
// a view plus an accessor to doc, and glb() packs both. Every index returned is the position at
// which the entry was pushed.
struct GltfFixture {
  nlohmann::json doc = {{"asset", {{"version", "2.0"}}}};
  std::vector<uint8_t> bin;

  // An accessor over `bytes` of data; returns its index.
  int accessor(const void* data, size_t bytes, int component_type, const char* type, size_t count,
               bool normalized = false) {
    while (bin.size() % 4) bin.push_back(0);
    // Padding first makes each view start on a 4-byte boundary: after 6 bytes of data, two zeros
    // are added and the next view's byteOffset is 8.
    const size_t offset = bin.size();
    const auto* p = static_cast<const uint8_t*>(data);
    bin.insert(bin.end(), p, p + bytes);
    doc["bufferViews"].push_back({{"buffer", 0}, {"byteOffset", offset}, {"byteLength", bytes}});
    // The view just pushed is the last one, so its index is the size minus one.
    nlohmann::json a = {{"bufferView", doc["bufferViews"].size() - 1},
                        {"componentType", component_type},
                        {"type", type},
                        {"count", count}};
    if (normalized) a["normalized"] = true;
    doc["accessors"].push_back(a);
    return static_cast<int>(doc["accessors"].size() - 1);
  }
  int floats(const std::vector<float>& v, const char* type, size_t per_element) {
    // count is in elements, not floats: nine floats read as VEC3 with per_element 3 give count 3
    // over 36 bytes.
    return accessor(v.data(), v.size() * 4, kFloat, type, v.size() / per_element);
  }
  int u32s(const std::vector<uint32_t>& v) {
    return accessor(v.data(), v.size() * 4, kUnsignedInt, "SCALAR", v.size());
  }
  int u16x4(const std::vector<uint16_t>& v) {
    return accessor(v.data(), v.size() * 2, kUnsignedShort, "VEC4", v.size() / 4);
  }

  int node(nlohmann::json n) {
    doc["nodes"].push_back(std::move(n));
    return static_cast<int>(doc["nodes"].size() - 1);
  }

  // One triangle primitive with the given extra attributes and material (-1: none).
  void triangle(nlohmann::json attributes, int material = -1) {
    // POSITION is always this fixed triangle and overwrites any POSITION the caller passed.
    attributes["POSITION"] = floats({0, 0, 0, 1, 0, 0, 0, 1, 0}, "VEC3", 3);
    nlohmann::json prim = {{"attributes", attributes}, {"indices", u32s({0, 1, 2})}};
    if (material >= 0) prim["material"] = material;
    doc["meshes"].push_back({{"primitives", {prim}}});
  }

  void skin(const std::vector<int>& joints, int inverse_binds = -1) {
    nlohmann::json s = {{"joints", joints}};
    if (inverse_binds >= 0) s["inverseBindMatrices"] = inverse_binds;
    doc["skins"].push_back(s);
  }

  std::vector<uint8_t> glb() {
    // Works on a copy, so the buffers entry never lands in doc and glb() can be called again after
    // more accessors are added.
    nlohmann::json d = doc;
    while (bin.size() % 4) bin.push_back(0);
    // With no binary data, neither a buffers entry nor a binary chunk is written.
    if (!bin.empty()) d["buffers"] = {{{"byteLength", bin.size()}}};
    const std::string text = d.dump();
    return pendrik::write_glb(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()),
                              bin.empty() ? std::nullopt : std::optional<std::span<const uint8_t>>(bin));
  }
};

}  // namespace ulvena::testing
