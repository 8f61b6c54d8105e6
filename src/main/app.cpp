// App's construction and teardown.
#include "src/main/app.h"

#include "src/renderer/window_gpu.h"

namespace ulvena {

const char* outfit_label(OutfitMode mode) {
  static constexpr const char* kLabels[] = {"Dressed", "Underwear", "Alluring", "Nude"};
  return mode < 4 ? kLabels[mode] : kLabels[0];
}

App::App() : last_frame(Clock::now()) {}

// The GPU objects of the game go before the windows whose devices made them.
App::~App() { windows.reset(); }

}  // namespace ulvena
