// The animation states of a character: each selects the clip of the same name.
#pragma once
#include <cstdint>

namespace ulvena {

// The player's animation state; the character's clip of the same name plays while it holds.
enum class AnimState : uint8_t {
  Idle = 0,
  Walk = 1,
  Run = 2,
  Attack1 = 3,
  Attack2 = 4,
  Attack3 = 5,
  Dodge = 6,
  Hurt = 7,
  Fall = 8,
};

}  // namespace ulvena
