// libFuzzer target: any bytes read as a character model file, then what the game does with a model it accepts:
// the skeleton, baked clips and skinned primitives of read_character_data, and a few frame steps of
// update_animation through every animation state, each of which writes the skinning matrices. A model that
// loads must keep every list in step with its joint count and every index inside its vertices.
#include <cstddef>
#include <cstdint>
#include <span>

#include "src/mesh/animation.h"
#include "src/mesh/character_model.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // External buffers and images resolve under a folder that does not exist.
  auto read = ulvena::read_character_data("/nonexistent/model.glb", std::span<const uint8_t>(data, size));
  auto* character = std::get_if<ulvena::CharacterData>(&read);
  if (!character) return 0;
  for (const ulvena::MeshData& prim : character->primitives)
    for (uint32_t index : prim.indices)
      if (index >= prim.vertices.size()) __builtin_trap();
  ulvena::PosableModel model = ulvena::posable_model(std::move(*character));
  const size_t n = model.joint_count;
  if (model.parents.size() != n || model.joint_order.size() != n || model.inverse_bind_matrices.size() != n ||
      model.rest_pose.size() != n)
    __builtin_trap();
  for (uint8_t state = 0; state < 10; ++state) {
    for (int step = 0; step < 3; ++step) ulvena::update_animation(model, ulvena::AnimState(state), 1.0f / 60.0f);
    if (model.skin_matrices.size() != n) __builtin_trap();
  }
  return 0;
}
