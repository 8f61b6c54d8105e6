// Builds the App that the event loop runs: audio, bindings, gamepads, the NPC registry and the start-up settings.
#pragma once
#include <memory>
#include <span>

#include "platform/window/event_loop.h"
#include "src/main/app.h"

namespace ulvena {

// Steps 2 to 10 of start-up after the event loop exists: everything but the window, which the first resume opens.
std::unique_ptr<App> assemble_app(platform::EventLoop& loop, std::span<const char* const> args);

}  // namespace ulvena
