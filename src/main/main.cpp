// The program's entry point: reads the command line and environment, builds App and runs the event loop.
#include <span>
#include <string>

#include "platform/window/event_loop.h"
#include "src/base/log.h"
#include "src/base/startup_trace.h"
#include "src/main/assemble.h"
#include "src/main/loop.h"
#include "src/main/settings.h"

int main(int argc, char** argv) {
  using namespace ulvena;
  // Tracing is enabled before the first startup_trace call, so the "main" entry follows the
  // environment setting.
  enable_startup_trace(mode_trace_requested());
  startup_trace("main");
  std::string error;
  auto loop = platform::create_event_loop(error);
  // Without an event loop the program exits with status 1 before any App is built.
  if (!loop) {
    log_line("Failed to create event loop: " + error);
    return 1;
  }
  startup_trace("event loop");

  auto app = assemble_app(*loop, std::span<const char* const>(argv, static_cast<size_t>(argc)));

  platform::run_event_loop(*loop,
                           [&](platform::EventLoop& l, const platform::LoopEvent& e) { handle_event(*app, l, e); });

  // The status is read before App is destroyed.
  int status = app->exit_status;
  // App is released before the event loop it was assembled with.
  app.reset();
  loop.reset();
  return status;
}
