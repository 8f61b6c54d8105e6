// The fifteen input actions, their keyboard and gamepad bindings, and FrameInput, the per-frame result.
#pragma once
#include <array>
#include <bitset>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <unordered_set>
#include <vector>

#include "platform/gamepad.h"
#include "platform/window/keys.h"

namespace ulvena {

using platform::KeyCode;

enum class Action : uint8_t {
  Move,
  CameraTurn,
  CameraZoom,
  CameraPreset,
  Jump,
  Dodge,
  Attack,
  Shoot,
  Shield,
  SwitchCharacter,
  Pause,
  MenuUp,
  MenuDown,
  MenuConfirm,
  MenuBack,
};

// Face buttons by position (bottom, right, left, top); bumpers are the upper shoulder buttons, triggers the lower.
enum class GameButton : uint8_t {
  South,
  East,
  West,
  North,
  LeftBumper,
  RightBumper,
  LeftTrigger,
  RightTrigger,
  DPadUp,
  DPadDown,
  DPadLeft,
  DPadRight,
  Start,
  Select,
};
inline constexpr size_t kGameButtonCount = 14;

// Sticks -1 to 1 (horizontal positive right, vertical positive up); triggers 0 to 1.
enum class PadAxis : uint8_t { LeftX = 0, LeftY = 1, RightX = 2, RightY = 3, LeftTrigger = 4, RightTrigger = 5 };

// The kind byte of a Binding, read against the map that holds it.
namespace binding_kind {
inline constexpr uint8_t Key = 0, PadButton = 1;                  // digital
inline constexpr uint8_t KeyAxis = 0, ButtonAxis = 1, Axis = 2;   // axes
inline constexpr uint8_t KeyQuad = 0, ButtonQuad = 1, Stick = 2;  // axes_2d
}  // namespace binding_kind

// One binding of an action; only the payload of its kind is meaningful.
struct Binding {
  uint8_t kind = 0;
  std::array<KeyCode, 4> keys{};  // Key: [0]; KeyAxis: negative, positive; KeyQuad: up, down, left, right
  std::array<GameButton, 4>
      buttons{};                  // PadButton: [0]; ButtonAxis: negative, positive; ButtonQuad: up, down, left, right
  PadAxis axis = PadAxis::LeftX;  // Axis
  uint8_t stick = 0;              // Stick: 0 the left stick, any other value the right one
  size_t slot = 0;                // pad slot: a position in InputState::pads
};

Binding key_binding(KeyCode key);
Binding pad_button_binding(GameButton button, size_t slot);
Binding key_axis_binding(KeyCode negative, KeyCode positive);
Binding button_axis_binding(GameButton negative, GameButton positive, size_t slot);
Binding axis_binding(PadAxis axis, size_t slot);
Binding key_quad_binding(KeyCode up, KeyCode down, KeyCode left, KeyCode right);
Binding button_quad_binding(GameButton up, GameButton down, GameButton left, GameButton right, size_t slot);
Binding stick_binding(uint8_t stick, size_t slot);

struct InputBindings {
  std::map<Action, std::vector<Binding>> digital;  // one-frame actions
  std::map<Action, std::vector<Binding>> axes;     // 1-D analog actions
  std::map<Action, std::vector<Binding>> axes_2d;  // only Move
};

void bind_button(InputBindings& bindings, Action action, const Binding& binding);
void bind_axis(InputBindings& bindings, Action action, const Binding& binding);
void bind_axis_2d(InputBindings& bindings, const Binding& binding);
// The game's one table of bindings, added row by row in action order.
InputBindings default_bindings();

using ButtonSet = std::bitset<kGameButtonCount>;
inline bool has_button(const ButtonSet& set, GameButton b) { return set.test(static_cast<size_t>(b)); }
inline void add_button(ButtonSet& set, GameButton b) { set.set(static_cast<size_t>(b)); }

// One tracked pad; its slot is its position in InputState::pads.
struct PadState {
  ButtonSet just_pressed;
  ButtonSet just_released;
  platform::PadId id = -1;
};

using KeySet = std::unordered_set<KeyCode>;

struct InputState {
  platform::GamepadServiceHandle gamepads{nullptr, nullptr};  // absent when the service did not start
  std::vector<PadState> pads;
  KeySet held_keys;
  KeySet pressed_keys;   // went down since the last frame step
  KeySet released_keys;  // went up since the last frame step
  float stick_dead_zone = 0.15f;
  InputBindings bindings;
};

// The input of one frame step.
struct FrameInput {
  std::array<float, 2> movement{};  // x right, y forward; length at most 1
  float camera_turn = 0.0f;         // -1 to 1
  float camera_zoom = 0.0f;         // -1 to 1
  uint8_t jump_pressed = 0;
  uint8_t dodge_pressed = 0;
  uint8_t attack_pressed = 0;
  uint8_t shoot_pressed = 0;
  uint8_t shield_pressed = 0;
  uint8_t switch_character_pressed = 0;
  uint8_t camera_preset_pressed = 0;
  uint8_t pause_pressed = 0;
  uint8_t menu_up_pressed = 0;
  uint8_t menu_down_pressed = 0;
  uint8_t menu_confirm_pressed = 0;
  uint8_t menu_back_pressed = 0;
  float wheel_delta = 0.0f;  // wheel lines since the last frame step
};

// Records one key event. Auto-repeat makes no new edge; a release whose press was not seen changes nothing.
void set_key(InputState& input, KeyCode key, bool pressed);

bool action_pressed(const InputState& input, Action action);
float action_axis(const InputState& input, const InputBindings& bindings, Action action);
float button_axis(const InputState& input, size_t slot, GameButton negative, GameButton positive);
std::array<float, 2> clamp_unit_length(std::array<float, 2> v);

// Evaluates every binding into `out`: movement and the two axes are overwritten, the flags OR-ed in.
void evaluate_actions(const InputState& input, FrameInput& out);

// Clears the twelve one-frame flags and the wheel sum after a frame step.
void clear_frame_flags(FrameInput& frame);

// Empties the per-frame key and pad edge sets; held keys stay.
void end_input_frame(InputState& input);

}  // namespace ulvena
