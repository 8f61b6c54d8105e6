// App: the one application record that every handler of the running game works on.
#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "platform/window/event_loop.h"
#include "src/audio/music.h"
#include "src/base/game_mode.h"
#include "src/camera/camera.h"
#include "src/camera/camera_rig.h"
#include "src/dialogue/dialogue_runner.h"
#include "src/enemy/enemy.h"
#include "src/game/level.h"
#include "src/game/npc.h"
#include "src/game/player.h"
#include "src/main/input.h"
#include "src/main/menus.h"
#include "src/renderer/gpu_mesh.h"
#include "src/renderer/model_upload.h"
#include "src/renderer/overlay_canvas.h"
#include "src/renderer/renderer.h"
#include "src/renderer/window_gpu.h"

namespace ulvena {

using Clock = std::chrono::steady_clock;

// The frame pacing's view of time; tests put a fake clock here.
struct FrameClock {
  std::function<Clock::time_point()> now = [] { return Clock::now(); };
  std::function<void(Clock::duration)> sleep;  // empty: std::this_thread::sleep_for
};

inline constexpr std::chrono::nanoseconds kFramePeriod{16'666'666};

struct StartupLoads;

struct App {
  App();
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  // Gameplay state.
  Player player;                        // the player character
  std::optional<LockOnTarget> lock_on;  // the enemy the camera is locked on
  std::optional<Level> current_level;   // meshes, colliders, placements and spawn of the loaded level
  std::vector<Enemy> enemies;           // enemies of the current level
  std::vector<Npc> npcs;                // NPCs of the current level
  NpcRegistry registry;                 // NPC ids with name, colour and default yaw
  VisitedLevels visited_levels;         // levels entered in this run, for the dialogue branches
  DialogueRunner dialogue;              // the conversation in progress
  InputState input;                     // key sets, pads, gamepad service, bindings
  FrameInput frame_input;               // the input of the current frame step
  AudioState audio;                     // output (absent without a device), music slots and volumes
  std::optional<PendingMusic> title_music;  // the title track rendering from start-up until init_game plays it
  std::shared_ptr<StartupLoads> startup_loads;  // the start level and character files, read from start-up on
  std::string level_id;                 // id of the current level; also the name of its music track
  std::string start_level = "ulvena";   // the level the set-up loads (ULVENA_LEVEL)
  std::string arrive_from;              // ULVENA_ARRIVE: start as if arriving from this level; empty: at the spawn
  std::optional<Menu> title_menu;
  std::optional<Menu> pause_menu;
  Camera camera;
  std::optional<GpuMesh> enemy_cube;  // edge 1.2: every enemy's body
  std::optional<GpuMesh> small_cube;  // edge 0.3: shots and shield orbs
  std::vector<GpuMesh> level_meshes;  // the current level's meshes on the GPU (upload_current_level)
  std::optional<Renderer> renderer;   // pipelines and targets, from the first window event on
  GpuRef<WGPUDevice> device;          // shared with the window's state
  GpuRef<WGPUQueue> queue;
  std::optional<OverlayCanvas> canvas;                    // the overlay's 2D canvas
  UiFonts ui_fonts;                                       // the overlay's fonts (primary: the embedded font)
  std::vector<std::optional<CharacterModel>> characters;  // the four character slots (empty until set-up)
  uint64_t character_slot = 0;                            // ULVENA_CHARACTER as read; init_game reduces it modulo 4
  float hit_stop = 0.0f;                                  // seconds of hit-stop left
  float shake = 0.0f;                                     // camera-shake amount

  // Shell state.
  int32_t autoshot_frame = 0;   // step counter of the automatic screenshot run
  bool quit_requested = false;  // acted on by window_event
  bool ready = false;           // set at the end of init_game; frame steps run only while set
  bool autoshot = false;        // the automatic screenshot run is on
  GameMode mode = GameMode::Title;
  OutfitMode outfit_mode = 0;
  bool screenshot_requested = false;  // saved by the next drawn frame
  std::chrono::nanoseconds frame_period = kFramePeriod;
  Clock::time_point last_frame;                          // end of the last pacing step
  std::optional<Clock::time_point> keyboard_mute_until;  // keyboard events before it are dropped
  // Window and GPU bring-up, taken and run at the first resume.
  std::function<WindowMap(platform::EventLoop&)> window_init;
  std::optional<WindowMap> windows;  // the open windows, present from the first resume on
  FrameClock clock;
  // ULVENA_MODE_TRACE: one line whenever the mode, the outfit or a menu selection changes (for the
  // end-to-end test that drives the real window with injected keys).
  bool mode_trace = false;
  std::string last_mode_trace;
  int exit_status = 0;  // 1 when the window and GPU bring-up failed and the loop ended without a window
};

}  // namespace ulvena
