// The binary glTF writer and the whole-file write shared by the level and character generators.
#include "tools/shared/generator_output.h"

#include <cstdio>
#include <fstream>
#include <sstream>

namespace generator {

std::vector<uint8_t> glb_bytes(tinygltf::Model& model) {
  tinygltf::TinyGLTF writer;
  std::ostringstream out;
  // The two flags ask for compact, binary output, so the stream receives one GLB file with buffers
  // embedded.
  writer.WriteGltfSceneToStream(&model, out, false, true);
  const std::string s = out.str();
  return {s.begin(), s.end()};
}

bool write_whole_file(const char* tool, const std::string& path, const std::vector<uint8_t>& bytes) {
  const std::string temp = path + ".tmp";
  std::ofstream out(temp, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  out.close();
  // The stream's fail state persists through open, write and close, so one check covers all three
  // before the rename replaces the target.
  if (!out || std::rename(temp.c_str(), path.c_str()) != 0) {
    // Dropping the temporary leaves no stray file, and the file at the target path stays
    // untouched.
    std::remove(temp.c_str());
    std::fprintf(stderr, "%s: cannot write %s\n", tool, path.c_str());
    return false;
  }
  return true;
}

}  // namespace generator
