// Key sets, the default bindings and their evaluation into FrameInput.
#include "src/main/input.h"

#include <algorithm>
#include <cmath>

#include "src/main/gamepad.h"

namespace ulvena {

// Each constructor sets only the fields its kind reads; the rest keep Binding's defaults.
Binding key_binding(KeyCode key) {
  Binding b;
  b.kind = binding_kind::Key;
  b.keys[0] = key;
  return b;
}

Binding pad_button_binding(GameButton button, size_t slot) {
  Binding b;
  b.kind = binding_kind::PadButton;
  b.buttons[0] = button;
  b.slot = slot;
  return b;
}

// keys[0] is the negative direction and keys[1] the positive one; the two unused entries are
// Unidentified.
Binding key_axis_binding(KeyCode negative, KeyCode positive) {
  Binding b;
  b.kind = binding_kind::KeyAxis;
  b.keys = {negative, positive, KeyCode::Unidentified, KeyCode::Unidentified};
  return b;
}

Binding button_axis_binding(GameButton negative, GameButton positive, size_t slot) {
  Binding b;
  b.kind = binding_kind::ButtonAxis;
  b.buttons[0] = negative;
  b.buttons[1] = positive;
  b.slot = slot;
  return b;
}

Binding axis_binding(PadAxis axis, size_t slot) {
  Binding b;
  b.kind = binding_kind::Axis;
  b.axis = axis;
  b.slot = slot;
  return b;
}

// The order up, down, left, right is the one axis_2d_value reads from keys[0] to keys[3].
Binding key_quad_binding(KeyCode up, KeyCode down, KeyCode left, KeyCode right) {
  Binding b;
  b.kind = binding_kind::KeyQuad;
  b.keys = {up, down, left, right};
  return b;
}

Binding button_quad_binding(GameButton up, GameButton down, GameButton left, GameButton right, size_t slot) {
  Binding b;
  b.kind = binding_kind::ButtonQuad;
  b.buttons = {up, down, left, right};
  b.slot = slot;
  return b;
}

// Stick 0 is the left stick; stick_value treats any other value as the right stick.
Binding stick_binding(uint8_t stick, size_t slot) {
  Binding b;
  b.kind = binding_kind::Stick;
  b.stick = stick;
  b.slot = slot;
  return b;
}

// Bindings are appended, so an action can have several; a duplicate is simply evaluated twice.
void bind_button(InputBindings& bindings, Action action, const Binding& binding) {
  bindings.digital[action].push_back(binding);
}

void bind_axis(InputBindings& bindings, Action action, const Binding& binding) {
  bindings.axes[action].push_back(binding);
}

void bind_axis_2d(InputBindings& bindings, const Binding& binding) {
  bindings.axes_2d[Action::Move].push_back(binding);
}

// WASD, the arrows and slot 0's left stick all feed Move. Some pad buttons serve two actions
// (DPadUp for CameraPreset and MenuUp, South for Jump and MenuConfirm, East for Dodge and
// MenuBack), so one press sets both flags in the same frame.
InputBindings default_bindings() {
  using K = KeyCode;
  using B = GameButton;
  InputBindings b;
  bind_axis_2d(b, key_quad_binding(K::KeyW, K::KeyS, K::KeyA, K::KeyD));
  bind_axis_2d(b, key_quad_binding(K::ArrowUp, K::ArrowDown, K::ArrowLeft, K::ArrowRight));
  bind_axis_2d(b, stick_binding(0, 0));
  bind_axis(b, Action::CameraTurn, key_axis_binding(K::KeyQ, K::KeyE));
  bind_axis(b, Action::CameraTurn, axis_binding(PadAxis::RightX, 0));
  bind_axis(b, Action::CameraZoom, key_axis_binding(K::BracketLeft, K::BracketRight));
  bind_axis(b, Action::CameraZoom, axis_binding(PadAxis::RightY, 0));
  bind_button(b, Action::CameraPreset, key_binding(K::KeyV));
  bind_button(b, Action::CameraPreset, pad_button_binding(B::DPadUp, 0));
  bind_button(b, Action::Jump, key_binding(K::Space));
  bind_button(b, Action::Jump, pad_button_binding(B::South, 0));
  bind_button(b, Action::Dodge, key_binding(K::ShiftLeft));
  bind_button(b, Action::Dodge, pad_button_binding(B::East, 0));
  bind_button(b, Action::Attack, key_binding(K::KeyJ));
  bind_button(b, Action::Attack, key_binding(K::KeyX));
  bind_button(b, Action::Attack, pad_button_binding(B::West, 0));
  bind_button(b, Action::Shoot, key_binding(K::KeyK));
  bind_button(b, Action::Shoot, pad_button_binding(B::North, 0));
  bind_button(b, Action::Shield, key_binding(K::KeyL));
  bind_button(b, Action::Shield, pad_button_binding(B::LeftBumper, 0));
  bind_button(b, Action::SwitchCharacter, key_binding(K::Tab));
  bind_button(b, Action::SwitchCharacter, pad_button_binding(B::RightBumper, 0));
  bind_button(b, Action::Pause, key_binding(K::Escape));
  bind_button(b, Action::Pause, pad_button_binding(B::Start, 0));
  bind_button(b, Action::MenuUp, pad_button_binding(B::DPadUp, 0));
  bind_button(b, Action::MenuDown, pad_button_binding(B::DPadDown, 0));
  bind_button(b, Action::MenuConfirm, pad_button_binding(B::South, 0));
  bind_button(b, Action::MenuBack, pad_button_binding(B::East, 0));
  return b;
}

// A key enters pressed_keys only on the change from not held to held, so a second press event
// while it is held does not fire again; a release is recorded only for a key that was held.
void set_key(InputState& input, KeyCode key, bool pressed) {
  if (pressed) {
    if (input.held_keys.insert(key).second) input.pressed_keys.insert(key);
  } else if (input.held_keys.erase(key) > 0) {
    input.released_keys.insert(key);
  }
}

namespace {

float held(const InputState& input, KeyCode key) { return input.held_keys.count(key) ? 1.0f : 0.0f; }

// `slot` is a position in input.pads, not a pad id; null when the service is absent or the slot is
// past the end.
const PadState* pad_in_slot(const InputState& input, size_t slot) {
  if (!input.gamepads || slot >= input.pads.size()) return nullptr;
  return &input.pads[slot];
}

// The service's value of a pad's axis; nothing without a pad in the slot or a value for the axis.
std::optional<float> service_axis(const InputState& input, size_t slot, platform::PadAxisKind axis) {
  const PadState* pad = pad_in_slot(input, slot);
  if (!pad) return std::nullopt;
  return platform::pad_axis(*input.gamepads, pad->id, axis);
}

// Rescales so the output runs from 0 at the dead zone's edge to 1 at full deflection, keeping the
// sign. With d = 0.2: v = 0.6 gives (0.6 - 0.2) / 0.8 = 0.5, and v = -0.1 gives 0.
float axis_dead_zone(float v, float d) {
  if (std::fabs(v) <= d) return 0.0f;
  return std::copysign((std::fabs(v) - d) / (1.0f - d), v);
}

// A radial dead zone on the stick's length, so the direction is kept. With d = 0.2, (0.3, 0.4) has
// length 0.5 and scale (0.3 / 0.8) / 0.5 = 0.75, giving (0.225, 0.3); a missing axis value counts
// as 0.
std::array<float, 2> stick_value(const InputState& input, const Binding& b) {
  if (!pad_in_slot(input, b.slot)) return {0.0f, 0.0f};
  using A = platform::PadAxisKind;
  bool left = b.stick == 0;
  float x = service_axis(input, b.slot, left ? A::LeftX : A::RightX).value_or(0.0f);
  float y = service_axis(input, b.slot, left ? A::LeftY : A::RightY).value_or(0.0f);
  float length = std::sqrt(x * x + y * y);
  float d = input.stick_dead_zone;
  // With a non-negative dead zone, a centred stick returns here before the division by its length.
  if (length <= d) return {0.0f, 0.0f};
  float scale = (length - d) / (1.0f - d) / length;
  return {x * scale, y * scale};
}

float axis_value(const InputState& input, const Binding& b) {
  switch (b.kind) {
    // Positive minus negative, so holding both keys gives 0.
    case binding_kind::KeyAxis: return held(input, b.keys[1]) - held(input, b.keys[0]);
    case binding_kind::ButtonAxis: return button_axis(input, b.slot, b.buttons[0], b.buttons[1]);
    case binding_kind::Axis: {
      // PadAxis is turned into the service's axis kind by its numeric value.
      std::optional<float> v = service_axis(input, b.slot, static_cast<platform::PadAxisKind>(b.axis));
      return v ? axis_dead_zone(*v, input.stick_dead_zone) : 0.0f;
    }
    default: return 0.0f;
  }
}

std::array<float, 2> axis_2d_value(const InputState& input, const Binding& b) {
  switch (b.kind) {
    case binding_kind::KeyQuad:
      // x is right minus left and y is up minus down, so up is positive y.
      return {held(input, b.keys[3]) - held(input, b.keys[2]), held(input, b.keys[0]) - held(input, b.keys[1])};
    case binding_kind::ButtonQuad:
      // The same layout as KeyQuad: buttons[2] and buttons[3] are left and right, buttons[1] and
      // buttons[0] are down and up.
      return {button_axis(input, b.slot, b.buttons[2], b.buttons[3]),
              button_axis(input, b.slot, b.buttons[1], b.buttons[0])};
    case binding_kind::Stick: return stick_value(input, b);
    default: return {0.0f, 0.0f};
  }
}

// Only Key and PadButton bindings can fire; an axis-kind binding listed under a digital action is
// always false here.
bool binding_fired(const InputState& input, const Binding& b) {
  switch (b.kind) {
    case binding_kind::Key: return input.pressed_keys.count(b.keys[0]) > 0;
    case binding_kind::PadButton:
      return b.slot < input.pads.size() && has_button(input.pads[b.slot].just_pressed, b.buttons[0]);
    default: return false;
  }
}

}  // namespace

// binding_fired is called before `||`, so every binding is evaluated; the result is true when any
// fired, and false for an action with no bindings.
bool action_pressed(const InputState& input, Action action) {
  auto it = input.bindings.digital.find(action);
  if (it == input.bindings.digital.end()) return false;
  bool fired = false;
  for (const Binding& b : it->second) fired = binding_fired(input, b) || fired;
  return fired;
}

// Bindings add up and the sum is clamped: E held (+1) with the right stick at 0.5 gives 1.5,
// clamped to 1; Q and E together give 0.
float action_axis(const InputState& input, const InputBindings& bindings, Action action) {
  auto it = bindings.axes.find(action);
  if (it == bindings.axes.end()) return 0.0f;
  float sum = 0.0f;
  for (const Binding& b : it->second) sum += axis_value(input, b);
  return std::clamp(sum, -1.0f, 1.0f);
}

// Reads the service's held state, not this frame's presses, so the axis stays at ±1 while a button
// is held; 0 without a pad in the slot.
float button_axis(const InputState& input, size_t slot, GameButton negative, GameButton positive) {
  const PadState* pad = pad_in_slot(input, slot);
  if (!pad) return 0.0f;
  auto down = [&](GameButton b) {
    return platform::pad_button_held(*input.gamepads, pad->id, service_button(b)) ? 1.0f : 0.0f;
  };
  return down(positive) - down(negative);
}

// Only vectors longer than 1 are shortened: W with D gives (1, 1), length about 1.414, which
// becomes about (0.707, 0.707).
std::array<float, 2> clamp_unit_length(std::array<float, 2> v) {
  float length = std::sqrt(v[0] * v[0] + v[1] * v[1]);
  if (length > 1.0f) return {v[0] / length, v[1] / length};
  return v;
}

void evaluate_actions(const InputState& input, FrameInput& out) {
  std::array<float, 2> sum{0.0f, 0.0f};
  if (auto it = input.bindings.axes_2d.find(Action::Move); it != input.bindings.axes_2d.end())
    for (const Binding& b : it->second) {
      // Each binding is limited first and the sum again, so a WASD diagonal plus an arrow diagonal
      // still moves at length 1.
      std::array<float, 2> v = clamp_unit_length(axis_2d_value(input, b));
      sum[0] += v[0];
      sum[1] += v[1];
    }
  out.movement = clamp_unit_length(sum);
  out.camera_turn = action_axis(input, input.bindings, Action::CameraTurn);
  out.camera_zoom = action_axis(input, input.bindings, Action::CameraZoom);

  struct Flag {
    Action action;
    uint8_t FrameInput::*field;
  };
  // Each row ties an action to the FrameInput flag it sets.
  static constexpr Flag kFlags[] = {
      {Action::Jump, &FrameInput::jump_pressed},
      {Action::Dodge, &FrameInput::dodge_pressed},
      {Action::Attack, &FrameInput::attack_pressed},
      {Action::Shoot, &FrameInput::shoot_pressed},
      {Action::Shield, &FrameInput::shield_pressed},
      {Action::SwitchCharacter, &FrameInput::switch_character_pressed},
      {Action::CameraPreset, &FrameInput::camera_preset_pressed},
      {Action::Pause, &FrameInput::pause_pressed},
      {Action::MenuUp, &FrameInput::menu_up_pressed},
      {Action::MenuDown, &FrameInput::menu_down_pressed},
      {Action::MenuConfirm, &FrameInput::menu_confirm_pressed},
      {Action::MenuBack, &FrameInput::menu_back_pressed},
  };
  // Flags are ORed into their current value, so a press seen by an earlier call stays set until
  // clear_frame_flags.
  for (const Flag& f : kFlags) out.*f.field = static_cast<uint8_t>(out.*f.field | action_pressed(input, f.action));
}

// Resets only the press flags and the wheel; movement and the camera axes are overwritten by every
// evaluate_actions call instead.
void clear_frame_flags(FrameInput& frame) {
  frame.jump_pressed = frame.dodge_pressed = frame.attack_pressed = frame.shoot_pressed = 0;
  frame.shield_pressed = frame.switch_character_pressed = frame.camera_preset_pressed = frame.pause_pressed = 0;
  frame.menu_up_pressed = frame.menu_down_pressed = frame.menu_confirm_pressed = frame.menu_back_pressed = 0;
  frame.wheel_delta = 0.0f;
}

// Clears this step's key and button changes while held_keys keeps the held state; it must run
// after evaluate_actions, or that step's presses are lost before they are read.
void end_input_frame(InputState& input) {
  input.pressed_keys.clear();
  input.released_keys.clear();
  for (PadState& pad : input.pads) {
    pad.just_pressed.reset();
    pad.just_released.reset();
  }
}

}  // namespace ulvena
