// The gamepad service over SDL's game controllers: pads by SDL's mapping database, their events and state.
#pragma once
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace platform {

struct EventLoop;

// SDL's instance id of a pad: unique for the run, never reused after a disconnect.
using PadId = int32_t;

// The service's buttons by their place on a standard pad (face buttons by position, not by label).
enum class PadButton : uint8_t {
  South,
  East,
  West,
  North,
  Back,
  Guide,
  Start,
  LeftStick,
  RightStick,
  LeftShoulder,
  RightShoulder,
  LeftTrigger,
  RightTrigger,  // from the analog trigger values: pressed at 0.75, released at 0.65
  DPadUp,
  DPadDown,
  DPadLeft,
  DPadRight,
  Misc,   // an extra button some pads have (share, capture, C, Z)
  Other,  // paddles, touchpad and anything newer
};

// Sticks give -1 to 1 (vertical positive when pushed up, away from the player); triggers 0 to 1.
enum class PadAxisKind : uint8_t { LeftX, LeftY, RightX, RightY, LeftTrigger, RightTrigger };

struct PadEvent {
  enum class Kind : uint8_t { ButtonPressed, ButtonReleased, Connected, Disconnected, Other };
  Kind kind = Kind::Other;
  PadId pad = -1;
  PadButton button = PadButton::Other;  // button events only
};

struct GamepadService;
using GamepadServiceHandle = std::unique_ptr<GamepadService, void (*)(GamepadService*)>;

// Starts SDL's game-controller subsystem with its built-in mappings plus those in SDL_GAMECONTROLLERCONFIG,
// positional face buttons, and every pad already plugged in opened. `loop` (may be null) is where the
// window event loop holds the controller events it pulled off SDL's queue. Null and `error` on failure.
GamepadServiceHandle open_gamepad_service(EventLoop* loop, std::string& error);

// Takes the next pending event in arrival order: first those the event loop held, then those still in
// SDL's queue. False when none is left.
bool next_pad_event(GamepadService& service, PadEvent& out);

// The open pads in the order they were opened.
std::vector<PadId> connected_pads(const GamepadService& service);

// Current state; false / nothing for a pad that is not open or an axis its mapping lacks.
bool pad_button_held(const GamepadService& service, PadId pad, PadButton button);
std::optional<float> pad_axis(const GamepadService& service, PadId pad, PadAxisKind axis);

// A software pad for tests: SDL's virtual joystick with 6 axes (left x, left y, right x, right y, left
// trigger, right trigger; raw, y down) and 15 buttons (SDL's own button order: a, b, x, y, back, guide,
// start, left stick, right stick, left shoulder, right shoulder, d-pad up, down, left, right). Without a
// mapping in SDL_GAMECONTROLLERCONFIG SDL maps it one to one. Needs an open service.
struct VirtualPad {
  void* joystick = nullptr;  // SDL_Joystick*, held open so that values can be set
  PadId id = -1;
};
// The SDL GUID text that SDL_GAMECONTROLLERCONFIG must name to map a virtual pad of this vendor and product.
std::string virtual_pad_guid(uint16_t vendor, uint16_t product);
std::optional<VirtualPad> attach_virtual_pad(const char* name, uint16_t vendor, uint16_t product, std::string& error);
// Each change is turned into SDL events at once, so two changes before a poll arrive as two events.
void set_virtual_pad_button(VirtualPad& pad, int raw_button, bool down);
void set_virtual_pad_axis(VirtualPad& pad, int raw_axis, int16_t value);
void detach_virtual_pad(VirtualPad& pad);

}  // namespace platform
