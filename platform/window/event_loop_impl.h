// The event loop's controller queue, shared inside the platform layer (the gamepad service reads it).
#pragma once
#include <SDL2/SDL.h>

#include <vector>

#include "platform/window/event_loop.h"

namespace platform {

struct PadEventQueue {
  std::vector<SDL_Event> events;  // in arrival order
};

}  // namespace platform
