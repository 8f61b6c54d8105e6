// The SDL2 game-controller implementation of the gamepad service.
#include "platform/gamepad.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>

#include "platform/window/event_loop_impl.h"

namespace platform {

namespace {
constexpr float kTriggerPress = 0.75f;
constexpr float kTriggerRelease = 0.65f;

struct OpenPad {
  SDL_GameController* controller = nullptr;
  bool left_trigger = false;  // the trigger's button state, with its hysteresis
  bool right_trigger = false;
};
}  // namespace

struct GamepadService {
  EventLoop* loop = nullptr;
  std::map<PadId, OpenPad> pads;
  std::vector<PadId> order;      // open pads, in the order they were opened
  std::deque<PadEvent> pending;  // translated but not yet handed out (a trigger axis event may make one)
};

namespace {

void close_service(GamepadService* service) {
  if (!service) return;
  for (auto& [id, pad] : service->pads) SDL_GameControllerClose(pad.controller);
  delete service;
  SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

PadButton button_from_sdl(uint8_t button) {
  switch (button) {
    case SDL_CONTROLLER_BUTTON_A: return PadButton::South;
    case SDL_CONTROLLER_BUTTON_B: return PadButton::East;
    case SDL_CONTROLLER_BUTTON_X: return PadButton::West;
    case SDL_CONTROLLER_BUTTON_Y: return PadButton::North;
    case SDL_CONTROLLER_BUTTON_BACK: return PadButton::Back;
    case SDL_CONTROLLER_BUTTON_GUIDE: return PadButton::Guide;
    case SDL_CONTROLLER_BUTTON_START: return PadButton::Start;
    case SDL_CONTROLLER_BUTTON_LEFTSTICK: return PadButton::LeftStick;
    case SDL_CONTROLLER_BUTTON_RIGHTSTICK: return PadButton::RightStick;
    case SDL_CONTROLLER_BUTTON_LEFTSHOULDER: return PadButton::LeftShoulder;
    case SDL_CONTROLLER_BUTTON_RIGHTSHOULDER: return PadButton::RightShoulder;
    case SDL_CONTROLLER_BUTTON_DPAD_UP: return PadButton::DPadUp;
    case SDL_CONTROLLER_BUTTON_DPAD_DOWN: return PadButton::DPadDown;
    case SDL_CONTROLLER_BUTTON_DPAD_LEFT: return PadButton::DPadLeft;
    case SDL_CONTROLLER_BUTTON_DPAD_RIGHT: return PadButton::DPadRight;
    case SDL_CONTROLLER_BUTTON_MISC1: return PadButton::Misc;
    default: return PadButton::Other;
  }
}

SDL_GameControllerButton button_to_sdl(PadButton button) {
  switch (button) {
    case PadButton::South: return SDL_CONTROLLER_BUTTON_A;
    case PadButton::East: return SDL_CONTROLLER_BUTTON_B;
    case PadButton::West: return SDL_CONTROLLER_BUTTON_X;
    case PadButton::North: return SDL_CONTROLLER_BUTTON_Y;
    case PadButton::Back: return SDL_CONTROLLER_BUTTON_BACK;
    case PadButton::Guide: return SDL_CONTROLLER_BUTTON_GUIDE;
    case PadButton::Start: return SDL_CONTROLLER_BUTTON_START;
    case PadButton::LeftStick: return SDL_CONTROLLER_BUTTON_LEFTSTICK;
    case PadButton::RightStick: return SDL_CONTROLLER_BUTTON_RIGHTSTICK;
    case PadButton::LeftShoulder: return SDL_CONTROLLER_BUTTON_LEFTSHOULDER;
    case PadButton::RightShoulder: return SDL_CONTROLLER_BUTTON_RIGHTSHOULDER;
    case PadButton::DPadUp: return SDL_CONTROLLER_BUTTON_DPAD_UP;
    case PadButton::DPadDown: return SDL_CONTROLLER_BUTTON_DPAD_DOWN;
    case PadButton::DPadLeft: return SDL_CONTROLLER_BUTTON_DPAD_LEFT;
    case PadButton::DPadRight: return SDL_CONTROLLER_BUTTON_DPAD_RIGHT;
    case PadButton::Misc: return SDL_CONTROLLER_BUTTON_MISC1;
    default: return SDL_CONTROLLER_BUTTON_INVALID;
  }
}

// Opens the pad at a device index unless it is open already; its id, or -1 when SDL cannot open it.
PadId open_pad(GamepadService& service, int device_index) {
  SDL_JoystickID id = SDL_JoystickGetDeviceInstanceID(device_index);
  if (id < 0) return -1;
  if (service.pads.count(id)) return id;
  SDL_GameController* controller = SDL_GameControllerOpen(device_index);
  if (!controller) return -1;
  id = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(controller));
  service.pads[id] = OpenPad{controller};
  service.order.push_back(id);
  return id;
}

void close_pad(GamepadService& service, PadId id) {
  auto it = service.pads.find(id);
  if (it == service.pads.end()) return;
  SDL_GameControllerClose(it->second.controller);
  service.pads.erase(it);
  service.order.erase(std::remove(service.order.begin(), service.order.end(), id), service.order.end());
}

// A trigger is a button for the game: it goes down at 0.75 and up again only below 0.65, so that a
// trigger resting near one threshold does not chatter.
void trigger_moved(GamepadService& service, PadId id, bool left, float value) {
  auto it = service.pads.find(id);
  if (it == service.pads.end()) return;
  bool& down = left ? it->second.left_trigger : it->second.right_trigger;
  PadButton button = left ? PadButton::LeftTrigger : PadButton::RightTrigger;
  if (!down && value >= kTriggerPress) {
    down = true;
    service.pending.push_back({PadEvent::Kind::ButtonPressed, id, button});
  } else if (down && value <= kTriggerRelease) {
    down = false;
    service.pending.push_back({PadEvent::Kind::ButtonReleased, id, button});
  }
}

void translate(GamepadService& service, const SDL_Event& e) {
  switch (e.type) {
    case SDL_CONTROLLERDEVICEADDED: {
      // The one controller event that carries a device index rather than an instance id.
      PadId id = open_pad(service, e.cdevice.which);
      if (id >= 0) service.pending.push_back({PadEvent::Kind::Connected, id, PadButton::Other});
      break;
    }
    case SDL_CONTROLLERDEVICEREMOVED:
      close_pad(service, e.cdevice.which);
      service.pending.push_back({PadEvent::Kind::Disconnected, e.cdevice.which, PadButton::Other});
      break;
    case SDL_CONTROLLERBUTTONDOWN:
    case SDL_CONTROLLERBUTTONUP:
      service.pending.push_back(
          {e.type == SDL_CONTROLLERBUTTONDOWN ? PadEvent::Kind::ButtonPressed : PadEvent::Kind::ButtonReleased,
           e.cbutton.which, button_from_sdl(e.cbutton.button)});
      break;
    case SDL_CONTROLLERAXISMOTION:
      if (e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT || e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERRIGHT) {
        trigger_moved(service, e.caxis.which, e.caxis.axis == SDL_CONTROLLER_AXIS_TRIGGERLEFT,
                      static_cast<float>(e.caxis.value) / 32767.0f);
        break;
      }
      service.pending.push_back({});
      break;
    default:
      // Raw joystick events, remaps, touchpad and sensor events: the controller events carry what we use.
      service.pending.push_back({});
      break;
  }
}

bool take_sdl_event(GamepadService& service, SDL_Event& e) {
  if (service.loop && service.loop->pads && !service.loop->pads->events.empty()) {
    auto& events = service.loop->pads->events;
    e = events.front();
    events.erase(events.begin());
    return true;
  }
  return SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1) == 1;
}

const OpenPad* find_pad(const GamepadService& service, PadId id) {
  auto it = service.pads.find(id);
  return it == service.pads.end() ? nullptr : &it->second;
}

}  // namespace

GamepadServiceHandle open_gamepad_service(EventLoop* loop, std::string& error) {
  // Face buttons by position: South is the bottom button on every pad, Nintendo's included, whatever the
  // environment says.
  SDL_SetHintWithPriority(SDL_HINT_GAMECONTROLLER_USE_BUTTON_LABELS, "0", SDL_HINT_OVERRIDE);
  // The pads are read whether or not the window has the focus, like any other input device of a console game.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  // SDL reads SDL_GAMECONTROLLERCONFIG on top of its built-in database here.
  if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) {
    error = SDL_GetError();
    return {nullptr, close_service};
  }
  GamepadServiceHandle service{new GamepadService(), close_service};
  service->loop = loop;
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_IsGameController(i)) open_pad(*service, i);
  return service;
}

bool next_pad_event(GamepadService& service, PadEvent& out) {
  SDL_Event e;
  while (service.pending.empty() && take_sdl_event(service, e)) translate(service, e);
  if (service.pending.empty()) return false;
  out = service.pending.front();
  service.pending.pop_front();
  return true;
}

std::vector<PadId> connected_pads(const GamepadService& service) { return service.order; }

bool pad_button_held(const GamepadService& service, PadId pad, PadButton button) {
  const OpenPad* p = find_pad(service, pad);
  if (!p) return false;
  if (button == PadButton::LeftTrigger) return p->left_trigger;
  if (button == PadButton::RightTrigger) return p->right_trigger;
  SDL_GameControllerButton b = button_to_sdl(button);
  return b != SDL_CONTROLLER_BUTTON_INVALID && SDL_GameControllerGetButton(p->controller, b) != 0;
}

std::optional<float> pad_axis(const GamepadService& service, PadId pad, PadAxisKind axis) {
  const OpenPad* p = find_pad(service, pad);
  if (!p) return std::nullopt;
  static constexpr SDL_GameControllerAxis kAxes[] = {SDL_CONTROLLER_AXIS_LEFTX,       SDL_CONTROLLER_AXIS_LEFTY,
                                                     SDL_CONTROLLER_AXIS_RIGHTX,      SDL_CONTROLLER_AXIS_RIGHTY,
                                                     SDL_CONTROLLER_AXIS_TRIGGERLEFT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT};
  SDL_GameControllerAxis a = kAxes[static_cast<size_t>(axis)];
  if (!SDL_GameControllerHasAxis(p->controller, a)) return std::nullopt;
  float v = std::max(static_cast<float>(SDL_GameControllerGetAxis(p->controller, a)) / 32767.0f, -1.0f);
  // SDL's vertical stick axes grow downwards; ours grow upwards.
  if (axis == PadAxisKind::LeftY || axis == PadAxisKind::RightY) v = -v;
  return v;
}

std::string virtual_pad_guid(uint16_t vendor, uint16_t product) {
  // SDL's GUID of a virtual joystick: bus 0xff, no name checksum (matches any name), vendor and product
  // little-endian, driver signature 'v' and the joystick type (1, game controller).
  char text[33];
  std::snprintf(text, sizeof text, "ff000000%02x%02x0000%02x%02x000000007601", vendor & 0xff, vendor >> 8,
                product & 0xff, product >> 8);
  return text;
}

std::optional<VirtualPad> attach_virtual_pad(const char* name, uint16_t vendor, uint16_t product, std::string& error) {
  SDL_VirtualJoystickDesc desc;
  SDL_zero(desc);
  desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
  desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
  desc.naxes = 6;
  desc.nbuttons = 15;
  desc.vendor_id = vendor;
  desc.product_id = product;
  desc.name = name;
  int index = SDL_JoystickAttachVirtualEx(&desc);
  if (index < 0) {
    error = SDL_GetError();
    return std::nullopt;
  }
  SDL_Joystick* joystick = SDL_JoystickOpen(index);
  if (!joystick) {
    error = SDL_GetError();
    SDL_JoystickDetachVirtual(index);
    return std::nullopt;
  }
  // Triggers rest at the bottom of their raw range.
  SDL_JoystickSetVirtualAxis(joystick, 4, -32768);
  SDL_JoystickSetVirtualAxis(joystick, 5, -32768);
  SDL_JoystickUpdate();
  return VirtualPad{joystick, SDL_JoystickInstanceID(joystick)};
}

void set_virtual_pad_button(VirtualPad& pad, int raw_button, bool down) {
  SDL_JoystickSetVirtualButton(static_cast<SDL_Joystick*>(pad.joystick), raw_button, down ? 1 : 0);
  SDL_JoystickUpdate();
}

void set_virtual_pad_axis(VirtualPad& pad, int raw_axis, int16_t value) {
  SDL_JoystickSetVirtualAxis(static_cast<SDL_Joystick*>(pad.joystick), raw_axis, value);
  SDL_JoystickUpdate();
}

void detach_virtual_pad(VirtualPad& pad) {
  if (!pad.joystick) return;
  SDL_JoystickClose(static_cast<SDL_Joystick*>(pad.joystick));
  pad.joystick = nullptr;
  for (int i = 0; i < SDL_NumJoysticks(); ++i)
    if (SDL_JoystickGetDeviceInstanceID(i) == pad.id) {
      SDL_JoystickDetachVirtual(i);
      break;
    }
  SDL_JoystickUpdate();
}

}  // namespace platform
