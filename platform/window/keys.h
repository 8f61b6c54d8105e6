// Physical key codes, named after the UI Events keyboard code values ("KeyZ", "Enter", "ArrowUp").
#pragma once
#include <cstdint>
#include <string_view>

namespace platform {

// Only the keys that exist on a common keyboard; anything else arrives as Unidentified and is ignored.
enum class KeyCode : uint16_t {
  Unidentified,
  KeyA, KeyB, KeyC, KeyD, KeyE, KeyF, KeyG, KeyH, KeyI, KeyJ, KeyK, KeyL, KeyM,
  KeyN, KeyO, KeyP, KeyQ, KeyR, KeyS, KeyT, KeyU, KeyV, KeyW, KeyX, KeyY, KeyZ,
  Digit1, Digit2, Digit3, Digit4, Digit5, Digit6, Digit7, Digit8, Digit9, Digit0,
  Enter, Escape, Backspace, Tab, Space, Minus, Equal, BracketLeft, BracketRight, Backslash,
  Semicolon, Quote, Backquote, Comma, Period, Slash, CapsLock,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  PrintScreen, ScrollLock, Pause, Insert, Home, PageUp, Delete, End, PageDown,
  ArrowRight, ArrowLeft, ArrowDown, ArrowUp,
  NumLock, NumpadDivide, NumpadMultiply, NumpadSubtract, NumpadAdd, NumpadEnter,
  Numpad1, Numpad2, Numpad3, Numpad4, Numpad5, Numpad6, Numpad7, Numpad8, Numpad9, Numpad0,
  NumpadDecimal, IntlBackslash, ContextMenu,
  ControlLeft, ShiftLeft, AltLeft, MetaLeft, ControlRight, ShiftRight, AltRight, MetaRight,
  Count,
};

// The code's UI Events name, e.g. "KeyZ"; "Unidentified" for unknown values.
std::string_view key_code_name(KeyCode code);
// The inverse of key_code_name; Unidentified for an unknown name.
KeyCode key_code_from_name(std::string_view name);
// Maps an SDL scancode (the physical position) to our key code.
KeyCode key_code_from_scancode(int scancode);

}  // namespace platform
