// render_frame: draws one frame of one window, takes a requested screenshot and presents.
#pragma once
#include "src/main/app.h"

namespace ulvena {
void render_frame(App& app, WindowState& window);
}
