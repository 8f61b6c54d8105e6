// The WGSL source texts compiled by create_renderer and the overlay compositor.
#pragma once
#include <string_view>

namespace ulvena {

extern const std::string_view kBasicShaderSource;    // "basic shader": render and transparent pipelines
extern const std::string_view kShadowShaderSource;   // "shadow shader": shadow pipeline, vertex stage only
extern const std::string_view kPostShaderSource;     // "post shader": scene texture onto the surface
extern const std::string_view kOverlayShaderSource;  // "overlay shader": the 2D overlay onto the surface

}  // namespace ulvena
