// The renderer's parts of the game set-up and of the window events: renderer, cubes, canvas, font, resize.
#pragma once
#include <cstdint>
#include <span>

#include "src/main/app.h"

namespace ulvena {

struct WindowState;

// First step of the set-up: create_renderer with the window's device, queue and surface configuration, and the
// shared device and queue handles in App (level and character loading need them next).
void init_renderer(App& app, WindowState& window);

// Later steps of the set-up: the two cubes (edges 1.2 and 0.3), the 2D canvas on the window's device and the
// embedded font ("Failed to load embedded font: {}" when it does not parse; the overlay then has no text).
void init_cubes_and_canvas(App& app, WindowState& window);

// The current level's meshes and material images onto the GPU (app.level_meshes), replacing the last level's;
// none without a level or a renderer. Run after every change of current_level. `prepared`: the level's textures
// made ready beforehand (prepare_level_textures), or empty to make them here.
void upload_current_level(App& app, std::span<const PreparedTexture> prepared = {});

// The resize rule for the game window: new depth and scene targets when the size (each side at least 1)
// differs from the renderer's; nothing before the renderer exists.
void resize_renderer(App& app, uint32_t width, uint32_t height);

// F5: the lighting on or off (the frame's Uniforms carry lighting 0 while off).
void toggle_lighting(App& app);

}  // namespace ulvena
