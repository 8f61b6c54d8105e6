// libFuzzer target: any bytes through the GLB container, the level scene reader and the model reader must give a
// result or an error line, never a crash, a hang or an unbounded allocation. Input that is not a GLB goes in as the
// JSON chunk (the model reader takes it as a JSON document); file URIs resolve under a directory that does not exist.
#include <cstddef>
#include <cstdint>
#include <span>

#include "pendrik/src/scene/glb.h"
#include "pendrik/src/scene/model.h"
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
  auto model = pendrik::read_model(bytes, "/nonexistent");
  (void)model;
  return 0;
}
