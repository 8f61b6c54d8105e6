// The fuzzer's own build of tinygltf, so that its code runs instrumented too (stb comes from stb_libraries.cpp).
#define TINYGLTF_IMPLEMENTATION
#include <tiny_gltf.h>
