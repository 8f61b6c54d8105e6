// The window event loop: one handler receives resume, window and about-to-wait events in a fixed order.
#pragma once
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>

#include "platform/window/keys.h"

namespace platform {

using WindowId = uint32_t;

enum class MouseButton : uint8_t { Left, Right, Middle, Other };

// One event of one window. Only the fields of its kind are meaningful.
struct WindowEvent {
  enum class Kind : uint8_t {
    CloseRequested,
    Resized,
    Focused,
    Keyboard,
    MouseWheel,
    MouseButton,
    RedrawRequested,
    Other
  };
  Kind kind = Kind::Other;
  uint32_t width = 0, height = 0;           // Resized: new inner size in physical pixels
  bool focused = false;                     // Focused: gained (true) or lost (false)
  KeyCode key = KeyCode::Unidentified;      // Keyboard: physical key
  bool pressed = false;                     // Keyboard, MouseButton: press (true) or release
  bool repeat = false;                      // Keyboard: auto-repeat indication (the game never reads it)
  float wheel_x = 0.0f, wheel_y = 0.0f;     // MouseWheel: delta, positive y away from the user
  bool wheel_in_pixels = false;             // MouseWheel: delta in pixels, otherwise in lines
  MouseButton button = MouseButton::Other;  // MouseButton
};

struct LoopEvent {
  enum class Kind : uint8_t { Resumed, Window, AboutToWait };
  Kind kind = Kind::AboutToWait;
  WindowId window = 0;  // Window events only
  WindowEvent event;    // Window events only
};

struct PadEventQueue;  // controller events held for the gamepad poll; the platform layer's own

// The loop's state as the game's handler sees it. A loop made by hand (as the game's tests do) has no window
// system behind it: exit_loop and request_redraw only record what was asked.
struct EventLoop {
  bool exiting = false;
  std::set<WindowId> redraws;           // windows with a pending redraw request
  std::shared_ptr<PadEventQueue> pads;  // set by create_event_loop
};

// A window of the loop. Dropping the last reference closes it.
struct Window {
  void* handle = nullptr;  // SDL_Window*
  WindowId id = 0;
  Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;
  ~Window();
};

struct NativeWindowHandle {
  void* x11_display = nullptr;  // Display*
  uint64_t x11_window = 0;      // X11 Window id
};

// Opens the window system. Fails (with the reason in `error`) when there is no display.
std::unique_ptr<EventLoop, void (*)(EventLoop*)> create_event_loop(std::string& error);

// A window with the title and the inner size in physical pixels; nullptr and `error` on failure.
std::shared_ptr<Window> create_window(EventLoop& loop, const char* title, uint32_t width, uint32_t height,
                                      std::string& error);
bool native_window_handle(const Window& window, NativeWindowHandle& out, std::string& error);

// The loop delivers a RedrawRequested event to the window in its next turn (once, however often asked).
void request_redraw(EventLoop& loop, WindowId window);
// The loop stops delivering events and run_event_loop returns after the current handler call.
void exit_loop(EventLoop& loop);

using LoopHandler = std::function<void(EventLoop&, const LoopEvent&)>;

// Runs until exit_loop: Resumed once, then each turn every pending window event, the requested redraws,
// and one AboutToWait. The handler paces the loop itself (the loop never blocks waiting for input).
void run_event_loop(EventLoop& loop, const LoopHandler& handler);

}  // namespace platform
