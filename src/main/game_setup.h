// The game set-up, run once by the first window event of a known window.
#pragma once
#include <future>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "src/main/app.h"
#include "src/main/characters.h"

namespace ulvena {

// The start level with the lines its loading printed, kept for their turn, and its textures made ready.
struct StartLevel {
  Level level;
  std::vector<std::string> lines;
  std::vector<PreparedTexture> textures;
};

// Every device takes 2D textures of this many texels a side (the least limit WebGPU allows; the game's device
// asks for its adapter's own, which is never less): images that fit are made ready the same for any device.
inline constexpr uint32_t kEveryDevicesSide = 8192;
bool fits_every_device(std::span<const ImageData> images);

// The set-up's file work, started ahead of it on worker threads: the start level and the four character files
// are read and decoded at once, and their textures are made ready right away when every image fits every
// device, otherwise once the device's largest texture side is given (which only the window's GPU knows).
// Nothing is printed from here.
struct StartupLoads {
  std::future<StartLevel> level;
  std::future<std::vector<CharacterFile>> characters;
  // Declared last, so that it goes first: a set-up that never ran breaks the promise, and the workers waiting
  // on it stop before the futures above wait for them.
  std::promise<uint32_t> max_side;
};
std::shared_ptr<StartupLoads> start_startup_loads(std::string level_id);

// Renderer, start level with its enemies and NPCs and the player on its start position, character slots, cubes,
// canvas and font, menus, the title track; then App is ready and frame steps run.
void init_game(App& app, WindowState& window);

// Where the player starts in `level`: its spawn point, or with ULVENA_ARRIVE's level id where a door from that
// level puts an arriving player (the spawn point too when no door leads back there).
Vector start_position(const Level& level, std::string_view arrive_from);

}  // namespace ulvena
