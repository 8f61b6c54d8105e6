// The event loop's state, shared inside the platform layer (the gamepad service reads the held pad events).
#pragma once
#include <SDL2/SDL.h>

#include <set>
#include <vector>

#include "platform/window/event_loop.h"

namespace platform {

struct EventLoop {
  bool exiting = false;
  std::set<WindowId> redraws;            // windows with a pending redraw request
  std::vector<SDL_Event> pad_events;     // controller events held for the gamepad poll, in arrival order
};

}  // namespace platform
