// The SDL2 implementation of the event loop.
#include "platform/window/event_loop_impl.h"

#include <SDL2/SDL_syswm.h>

#include <utility>

namespace platform {
namespace {

// Deleter paired with every loop that create_event_loop returns. It deletes the loop and then
// shuts down the video subsystem and SDL. A unique_ptr never calls its deleter on nullptr, so the
// failure path in create_event_loop must call SDL_Quit itself.
void destroy_loop(EventLoop* loop) {
  delete loop;
  SDL_QuitSubSystem(SDL_INIT_VIDEO);
  SDL_Quit();
}

// Half-open range from the first joystick event up to the first touch event. In SDL's event
// numbering this holds the joystick and game controller events.
bool is_pad_event(Uint32 type) { return (type >= SDL_JOYAXISMOTION && type < SDL_FINGERDOWN); }

// Translates one SDL event into at most one window event; returns false for events the game never sees.
bool translate(const SDL_Event& e, LoopEvent& out) {
  // Resetting first keeps fields from an earlier event out of this one. For events that return
  // false, the caller never looks at the result.
  out = LoopEvent{};
  out.kind = LoopEvent::Kind::Window;
  WindowEvent& w = out.event;
  switch (e.type) {
    case SDL_WINDOWEVENT:
      out.window = e.window.windowID;
      switch (e.window.event) {
        case SDL_WINDOWEVENT_CLOSE: w.kind = WindowEvent::Kind::CloseRequested; return true;
        case SDL_WINDOWEVENT_SIZE_CHANGED:
          w.kind = WindowEvent::Kind::Resized;
          // Clamps before the unsigned cast, so a negative size such as -5 becomes 0 rather than a
          // huge width.
          w.width = static_cast<uint32_t>(std::max(e.window.data1, 0));
          w.height = static_cast<uint32_t>(std::max(e.window.data2, 0));
          return true;
        case SDL_WINDOWEVENT_FOCUS_GAINED:
          w.kind = WindowEvent::Kind::Focused;
          w.focused = true;
          return true;
        case SDL_WINDOWEVENT_FOCUS_LOST:
          w.kind = WindowEvent::Kind::Focused;
          w.focused = false;
          return true;
        default: w.kind = WindowEvent::Kind::Other; return true;
      }
    case SDL_KEYDOWN:
    case SDL_KEYUP:
      out.window = e.key.windowID;
      w.kind = WindowEvent::Kind::Keyboard;
      w.key = key_code_from_scancode(e.key.keysym.scancode);
      w.pressed = e.type == SDL_KEYDOWN;
      w.repeat = e.key.repeat != 0;
      return true;
    case SDL_MOUSEWHEEL:
      out.window = e.wheel.windowID;
      w.kind = WindowEvent::Kind::MouseWheel;
      w.wheel_x = static_cast<float>(e.wheel.x);
      w.wheel_y = static_cast<float>(e.wheel.y);
      // Under flipped (natural) scrolling SDL reports inverted values. Negating them keeps
      // positive y meaning away from the user.
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
        w.wheel_x = -w.wheel_x;
        w.wheel_y = -w.wheel_y;
      }
      w.wheel_in_pixels = false;  // SDL reports wheel steps in lines
      return true;
    case SDL_MOUSEBUTTONDOWN:
    case SDL_MOUSEBUTTONUP:
      out.window = e.button.windowID;
      w.kind = WindowEvent::Kind::MouseButton;
      w.pressed = e.type == SDL_MOUSEBUTTONDOWN;
      // Any button past the first three, such as the side buttons, maps to Other.
      w.button = e.button.button == SDL_BUTTON_LEFT     ? MouseButton::Left
                 : e.button.button == SDL_BUTTON_RIGHT  ? MouseButton::Right
                 : e.button.button == SDL_BUTTON_MIDDLE ? MouseButton::Middle
                                                        : MouseButton::Other;
      return true;
    // Motion still reaches the handler once per event, but carries no position.
    case SDL_MOUSEMOTION:
      out.window = e.motion.windowID;
      w.kind = WindowEvent::Kind::Other;
      return true;
    default: return false;
  }
}

}  // namespace

Window::~Window() {
  if (handle) SDL_DestroyWindow(static_cast<SDL_Window*>(handle));
}

std::unique_ptr<EventLoop, void (*)(EventLoop*)> create_event_loop(std::string& error) {
  // The GPU surface is made from an X11 window, so X11 is the one window system we open (unless the user
  // names another in SDL_VIDEODRIVER); without a display this fails here rather than at the surface.
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "x11", SDL_HINT_DEFAULT);
  // On failure `error` holds SDL's message and the returned pointer is null.
  if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) {
    error = SDL_GetError();
    SDL_Quit();
    return {nullptr, destroy_loop};
  }
  // Keys are read by position; text input would only add IME events nobody reads.
  SDL_StopTextInput();
  auto* loop = new EventLoop();
  // Loops built by hand leave this null, which is why the pad branch in run_event_loop checks it.
  loop->pads = std::make_shared<PadEventQueue>();
  return {loop, destroy_loop};
}

std::shared_ptr<Window> create_window(EventLoop&, const char* title, uint32_t width, uint32_t height,
                                      std::string& error) {
  SDL_Window* sdl = SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, static_cast<int>(width),
                                     static_cast<int>(height), SDL_WINDOW_SHOWN);
  if (!sdl) {
    error = SDL_GetError();
    return nullptr;
  }
  auto window = std::make_shared<Window>();
  window->handle = sdl;
  // SDL stamps this id on the events of this window, so it matches LoopEvent::window.
  window->id = SDL_GetWindowID(sdl);
  return window;
}

bool native_window_handle(const Window& window, NativeWindowHandle& out, std::string& error) {
  SDL_SysWMinfo info;
  // SDL_GetWindowWMInfo requires the version field to be filled in before the call.
  SDL_VERSION(&info.version);
  if (!SDL_GetWindowWMInfo(static_cast<SDL_Window*>(window.handle), &info)) {
    error = SDL_GetError();
    return false;
  }
  // With another video driver the info union holds a different member, so the x11 fields would be
  // meaningless.
  if (info.subsystem != SDL_SYSWM_X11) {
    error = "the window is not an X11 window";
    return false;
  }
  out.x11_display = info.info.x11.display;
  out.x11_window = static_cast<uint64_t>(info.info.x11.window);
  return true;
}

// Because this is a set, several requests for one window in a turn give a single RedrawRequested.
void request_redraw(EventLoop& loop, WindowId window) { loop.redraws.insert(window); }
void exit_loop(EventLoop& loop) { loop.exiting = true; }

void run_event_loop(EventLoop& loop, const LoopHandler& handler) {
  // Resumed is delivered before any event is polled.
  handler(loop, LoopEvent{LoopEvent::Kind::Resumed, 0, {}});
  while (!loop.exiting) {
    SDL_Event e;
    // Checking `exiting` here leaves any remaining queued SDL events undelivered once the handler
    // calls exit_loop.
    while (!loop.exiting && SDL_PollEvent(&e)) {
      if (is_pad_event(e.type)) {
        // Pad events bypass the handler and are kept in arrival order. A loop with no queue drops
        // them.
        if (loop.pads) loop.pads->events.push_back(e);
        continue;
      }
      if (e.type == SDL_QUIT) {
        // The process was asked to end (e.g. Ctrl+C): every window gets a close request.
        std::vector<WindowId> ids;
        // Collects the existing window ids 1 to 63 before calling the handler, so windows closed
        // by the handler don't disturb the scan.
        for (Uint32 id = 1; id < 64; ++id)
          if (SDL_GetWindowFromID(id)) ids.push_back(id);
        for (WindowId id : ids) {
          if (loop.exiting) break;
          LoopEvent close{LoopEvent::Kind::Window, id, {}};
          close.event.kind = WindowEvent::Kind::CloseRequested;
          handler(loop, close);
        }
        continue;
      }
      LoopEvent event;
      if (translate(e, event)) handler(loop, event);
    }
    // Taking the set and leaving it empty means requests made during these redraws land in the
    // next turn. It also leaves the handler free to modify loop.redraws while this copy is
    // iterated in ascending id order.
    std::set<WindowId> redraws = std::exchange(loop.redraws, {});
    for (WindowId id : redraws) {
      if (loop.exiting) break;
      LoopEvent redraw{LoopEvent::Kind::Window, id, {}};
      redraw.event.kind = WindowEvent::Kind::RedrawRequested;
      handler(loop, redraw);
    }
    // Sent every turn even when no events arrived. The loop never blocks, so pacing is left to the
    // handler.
    if (!loop.exiting) handler(loop, LoopEvent{LoopEvent::Kind::AboutToWait, 0, {}});
  }
}

}  // namespace platform
