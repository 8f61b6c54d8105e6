// The player's step of the frame update: camera-relative move input, action presses, timers, movement and
// collision, shots, the talk range and the input trace line. Pure functions of the player's record, the
// collision world and the frame's input.
#pragma once
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "hullark/hullark.h"
#include "src/game/npc.h"
#include "src/game/player.h"

namespace ulvena {

// The one-frame presses the player acts on (the frame input's flags).
struct ActionPresses {
  bool jump = false;
  bool dodge = false;
  bool attack = false;
  bool shoot = false;
  bool shield = false;
};

inline constexpr float kRunSpeed = 6.0f;   // units per second, whatever the stick's magnitude
inline constexpr float kJumpSpeed = 8.0f;  // units per second upwards
inline constexpr float kTalkRangeSquared = 9.0f;

// The stick (x right, y forward) turned into a world direction by the camera's yaw; y is always 0.
Vector camera_relative_move(std::array<float, 2> movement, float camera_yaw);

// Jump, dodge, attack, shoot and shield presses in that order; they act also during hit-stop.
void apply_action_presses(Player& player, const ActionPresses& presses);

// Timers, dodge, velocity, movement against the world, the fall reset and the animation state.
void update_player(Player& player, const hullark::ColliderSet& world, float dt);

// Shots fly straight, through walls, and are dropped when their life runs out.
void update_shots(std::vector<Projectile>& shots, float dt);

// The NPC within 3 units horizontally, nearest first, the earlier one on a tie.
std::optional<uint64_t> find_talk_target(Vector player_position, std::span<const Npc> npcs);

// "movement: [x, y] player: (x, z) yaw: r": the line of the input trace.
std::string input_trace_line(std::array<float, 2> movement, Vector player_position, float rig_yaw);

// Shortest text that reads back as the same f32, always with a fractional part ("1.0", "-0.5", "1e-5"); the
// exponent form below 1e-4 and from 1e16 on.
std::string debug_float_text(float v);

}  // namespace ulvena
