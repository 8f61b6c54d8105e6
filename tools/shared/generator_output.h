// What the content generators share: a model as binary glTF bytes, and a file written whole or not at all.
#pragma once
#include <tiny_gltf.h>

#include <cstdint>
#include <string>
#include <vector>

namespace generator {

// The model as one binary glTF (GLB) file, buffers embedded.
std::vector<uint8_t> glb_bytes(tinygltf::Model& model);

// Writes `bytes` to `path` through a temporary file beside it that is renamed into place, so that a reader never
// sees half a file and a failed run leaves the old one. Prints "<tool>: cannot write <path>" and gives false on
// failure.
bool write_whole_file(const char* tool, const std::string& path, const std::vector<uint8_t>& bytes);

}  // namespace generator
