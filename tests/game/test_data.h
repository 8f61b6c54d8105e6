// The shared test data beside the repository (CMake passes the folder in) and a whole-file reader for tests.
#pragma once
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <vector>

namespace ulvena {

inline const std::filesystem::path kTestData = ULVENA_TESTDATA_DIR;

// The file's bytes; empty when it cannot be read.
inline std::vector<uint8_t> read_test_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace ulvena
