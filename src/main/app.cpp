// App's construction and teardown.
#include "src/main/app.h"

#include "src/renderer/window_gpu.h"

namespace ulvena {

App::App() : last_frame(Clock::now()) {}

// The GPU objects of the game go before the windows whose devices made them.
App::~App() { windows.reset(); }

}  // namespace ulvena
