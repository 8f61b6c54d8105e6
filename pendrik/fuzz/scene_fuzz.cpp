// libFuzzer target: any bytes through the GLB container and the level scene reader must give a scene or an
// error line, never a crash, a hang or an unbounded allocation. Input that is not a GLB goes in as the JSON chunk.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pendrik/src/scene/glb.h"
#include "pendrik/src/scene/scene.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::span<const uint8_t> bytes(data, size);
  auto chunks = pendrik::parse_glb(bytes);
  if (auto* glb = std::get_if<pendrik::GlbChunks>(&chunks)) {
    auto scene = pendrik::load_scene(glb->json, glb->bin);
    (void)scene;
  } else {
    auto scene = pendrik::load_scene(bytes, std::nullopt);
    (void)scene;
  }
  return 0;
}
