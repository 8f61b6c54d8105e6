// The scancode -> key code table and the key names.
#include "platform/window/keys.h"

#include <SDL2/SDL_scancode.h>

#include <array>

namespace platform {
namespace {

// Maps between three views of a physical key: the KeyCode enum, its text name and the SDL
// scancode. Every KeyCode has one KeyRow in kKeys, and two compile-time checks pin row i to enum
// value i, so the name lookup indexes the table directly. Name-to-code goes the other way by a
// linear scan of the same rows. Scancode-to-code uses a dense array indexed by scancode, built
// from the rows on first use. Any value the tables do not cover maps to Unidentified, whose row is
// index 0.
struct KeyRow {
  KeyCode code;
  std::string_view name;
  SDL_Scancode scancode;
};

// One row per key code, in enum order (checked at start-up of the table below).
constexpr KeyRow kKeys[] = {
    {KeyCode::Unidentified, "Unidentified", SDL_SCANCODE_UNKNOWN},
    {KeyCode::KeyA, "KeyA", SDL_SCANCODE_A},
    {KeyCode::KeyB, "KeyB", SDL_SCANCODE_B},
    {KeyCode::KeyC, "KeyC", SDL_SCANCODE_C},
    {KeyCode::KeyD, "KeyD", SDL_SCANCODE_D},
    {KeyCode::KeyE, "KeyE", SDL_SCANCODE_E},
    {KeyCode::KeyF, "KeyF", SDL_SCANCODE_F},
    {KeyCode::KeyG, "KeyG", SDL_SCANCODE_G},
    {KeyCode::KeyH, "KeyH", SDL_SCANCODE_H},
    {KeyCode::KeyI, "KeyI", SDL_SCANCODE_I},
    {KeyCode::KeyJ, "KeyJ", SDL_SCANCODE_J},
    {KeyCode::KeyK, "KeyK", SDL_SCANCODE_K},
    {KeyCode::KeyL, "KeyL", SDL_SCANCODE_L},
    {KeyCode::KeyM, "KeyM", SDL_SCANCODE_M},
    {KeyCode::KeyN, "KeyN", SDL_SCANCODE_N},
    {KeyCode::KeyO, "KeyO", SDL_SCANCODE_O},
    {KeyCode::KeyP, "KeyP", SDL_SCANCODE_P},
    {KeyCode::KeyQ, "KeyQ", SDL_SCANCODE_Q},
    {KeyCode::KeyR, "KeyR", SDL_SCANCODE_R},
    {KeyCode::KeyS, "KeyS", SDL_SCANCODE_S},
    {KeyCode::KeyT, "KeyT", SDL_SCANCODE_T},
    {KeyCode::KeyU, "KeyU", SDL_SCANCODE_U},
    {KeyCode::KeyV, "KeyV", SDL_SCANCODE_V},
    {KeyCode::KeyW, "KeyW", SDL_SCANCODE_W},
    {KeyCode::KeyX, "KeyX", SDL_SCANCODE_X},
    {KeyCode::KeyY, "KeyY", SDL_SCANCODE_Y},
    {KeyCode::KeyZ, "KeyZ", SDL_SCANCODE_Z},
    {KeyCode::Digit1, "Digit1", SDL_SCANCODE_1},
    {KeyCode::Digit2, "Digit2", SDL_SCANCODE_2},
    {KeyCode::Digit3, "Digit3", SDL_SCANCODE_3},
    {KeyCode::Digit4, "Digit4", SDL_SCANCODE_4},
    {KeyCode::Digit5, "Digit5", SDL_SCANCODE_5},
    {KeyCode::Digit6, "Digit6", SDL_SCANCODE_6},
    {KeyCode::Digit7, "Digit7", SDL_SCANCODE_7},
    {KeyCode::Digit8, "Digit8", SDL_SCANCODE_8},
    {KeyCode::Digit9, "Digit9", SDL_SCANCODE_9},
    {KeyCode::Digit0, "Digit0", SDL_SCANCODE_0},
    {KeyCode::Enter, "Enter", SDL_SCANCODE_RETURN},
    {KeyCode::Escape, "Escape", SDL_SCANCODE_ESCAPE},
    {KeyCode::Backspace, "Backspace", SDL_SCANCODE_BACKSPACE},
    {KeyCode::Tab, "Tab", SDL_SCANCODE_TAB},
    {KeyCode::Space, "Space", SDL_SCANCODE_SPACE},
    {KeyCode::Minus, "Minus", SDL_SCANCODE_MINUS},
    {KeyCode::Equal, "Equal", SDL_SCANCODE_EQUALS},
    {KeyCode::BracketLeft, "BracketLeft", SDL_SCANCODE_LEFTBRACKET},
    {KeyCode::BracketRight, "BracketRight", SDL_SCANCODE_RIGHTBRACKET},
    {KeyCode::Backslash, "Backslash", SDL_SCANCODE_BACKSLASH},
    {KeyCode::Semicolon, "Semicolon", SDL_SCANCODE_SEMICOLON},
    {KeyCode::Quote, "Quote", SDL_SCANCODE_APOSTROPHE},
    {KeyCode::Backquote, "Backquote", SDL_SCANCODE_GRAVE},
    {KeyCode::Comma, "Comma", SDL_SCANCODE_COMMA},
    {KeyCode::Period, "Period", SDL_SCANCODE_PERIOD},
    {KeyCode::Slash, "Slash", SDL_SCANCODE_SLASH},
    {KeyCode::CapsLock, "CapsLock", SDL_SCANCODE_CAPSLOCK},
    {KeyCode::F1, "F1", SDL_SCANCODE_F1},
    {KeyCode::F2, "F2", SDL_SCANCODE_F2},
    {KeyCode::F3, "F3", SDL_SCANCODE_F3},
    {KeyCode::F4, "F4", SDL_SCANCODE_F4},
    {KeyCode::F5, "F5", SDL_SCANCODE_F5},
    {KeyCode::F6, "F6", SDL_SCANCODE_F6},
    {KeyCode::F7, "F7", SDL_SCANCODE_F7},
    {KeyCode::F8, "F8", SDL_SCANCODE_F8},
    {KeyCode::F9, "F9", SDL_SCANCODE_F9},
    {KeyCode::F10, "F10", SDL_SCANCODE_F10},
    {KeyCode::F11, "F11", SDL_SCANCODE_F11},
    {KeyCode::F12, "F12", SDL_SCANCODE_F12},
    {KeyCode::PrintScreen, "PrintScreen", SDL_SCANCODE_PRINTSCREEN},
    {KeyCode::ScrollLock, "ScrollLock", SDL_SCANCODE_SCROLLLOCK},
    {KeyCode::Pause, "Pause", SDL_SCANCODE_PAUSE},
    {KeyCode::Insert, "Insert", SDL_SCANCODE_INSERT},
    {KeyCode::Home, "Home", SDL_SCANCODE_HOME},
    {KeyCode::PageUp, "PageUp", SDL_SCANCODE_PAGEUP},
    {KeyCode::Delete, "Delete", SDL_SCANCODE_DELETE},
    {KeyCode::End, "End", SDL_SCANCODE_END},
    {KeyCode::PageDown, "PageDown", SDL_SCANCODE_PAGEDOWN},
    {KeyCode::ArrowRight, "ArrowRight", SDL_SCANCODE_RIGHT},
    {KeyCode::ArrowLeft, "ArrowLeft", SDL_SCANCODE_LEFT},
    {KeyCode::ArrowDown, "ArrowDown", SDL_SCANCODE_DOWN},
    {KeyCode::ArrowUp, "ArrowUp", SDL_SCANCODE_UP},
    {KeyCode::NumLock, "NumLock", SDL_SCANCODE_NUMLOCKCLEAR},
    {KeyCode::NumpadDivide, "NumpadDivide", SDL_SCANCODE_KP_DIVIDE},
    {KeyCode::NumpadMultiply, "NumpadMultiply", SDL_SCANCODE_KP_MULTIPLY},
    {KeyCode::NumpadSubtract, "NumpadSubtract", SDL_SCANCODE_KP_MINUS},
    {KeyCode::NumpadAdd, "NumpadAdd", SDL_SCANCODE_KP_PLUS},
    {KeyCode::NumpadEnter, "NumpadEnter", SDL_SCANCODE_KP_ENTER},
    {KeyCode::Numpad1, "Numpad1", SDL_SCANCODE_KP_1},
    {KeyCode::Numpad2, "Numpad2", SDL_SCANCODE_KP_2},
    {KeyCode::Numpad3, "Numpad3", SDL_SCANCODE_KP_3},
    {KeyCode::Numpad4, "Numpad4", SDL_SCANCODE_KP_4},
    {KeyCode::Numpad5, "Numpad5", SDL_SCANCODE_KP_5},
    {KeyCode::Numpad6, "Numpad6", SDL_SCANCODE_KP_6},
    {KeyCode::Numpad7, "Numpad7", SDL_SCANCODE_KP_7},
    {KeyCode::Numpad8, "Numpad8", SDL_SCANCODE_KP_8},
    {KeyCode::Numpad9, "Numpad9", SDL_SCANCODE_KP_9},
    {KeyCode::Numpad0, "Numpad0", SDL_SCANCODE_KP_0},
    {KeyCode::NumpadDecimal, "NumpadDecimal", SDL_SCANCODE_KP_PERIOD},
    {KeyCode::IntlBackslash, "IntlBackslash", SDL_SCANCODE_NONUSBACKSLASH},
    {KeyCode::ContextMenu, "ContextMenu", SDL_SCANCODE_APPLICATION},
    {KeyCode::ControlLeft, "ControlLeft", SDL_SCANCODE_LCTRL},
    {KeyCode::ShiftLeft, "ShiftLeft", SDL_SCANCODE_LSHIFT},
    {KeyCode::AltLeft, "AltLeft", SDL_SCANCODE_LALT},
    {KeyCode::MetaLeft, "MetaLeft", SDL_SCANCODE_LGUI},
    {KeyCode::ControlRight, "ControlRight", SDL_SCANCODE_RCTRL},
    {KeyCode::ShiftRight, "ShiftRight", SDL_SCANCODE_RSHIFT},
    {KeyCode::AltRight, "AltRight", SDL_SCANCODE_RALT},
    {KeyCode::MetaRight, "MetaRight", SDL_SCANCODE_RGUI},
};
// Count is the last enumerator, so its value equals the number of real codes; adding an enumerator
// without a row, or a row without an enumerator, stops the build here.
static_assert(std::size(kKeys) == static_cast<size_t>(KeyCode::Count), "one row per key code");

// Runs only at compile time: row i must hold enum value i (row 3 is KeyC), so
// kKeys[static_cast<size_t>(code)] is always the row of code.
consteval bool rows_in_enum_order() {
  for (size_t i = 0; i < std::size(kKeys); ++i)
    if (static_cast<size_t>(kKeys[i].code) != i) return false;
  return true;
}
// Together with the size check, this makes the table a complete, gap-free index by enum value,
// which key_code_name relies on.
static_assert(rows_in_enum_order(), "key rows must follow the enum order");

// scancode -> key code, built once from the rows.
const std::array<KeyCode, SDL_NUM_SCANCODES>& scancode_table() {
  // A function-local static: the lambda runs once, on the first call, and C++ makes that
  // initialisation thread-safe; later calls return the same array.
  static const auto table = [] {
    std::array<KeyCode, SDL_NUM_SCANCODES> t{};
    // Every scancode starts as Unidentified, so index 0 and any scancode without a row map to it.
    t.fill(KeyCode::Unidentified);
    // Rows with SDL_SCANCODE_UNKNOWN are skipped, which keeps the Unidentified row out of the
    // array; if two rows named the same scancode, the later one would win.
    for (const KeyRow& row : kKeys)
      if (row.scancode != SDL_SCANCODE_UNKNOWN) t[row.scancode] = row.code;
    return t;
  }();
  return table;
}

}  // namespace

std::string_view key_code_name(KeyCode code) {
  // The enum value is the row index, because the rows follow enum order.
  auto i = static_cast<size_t>(code);
  // Values outside the table fall back to row 0: KeyCode::KeyC gives index 3 and "KeyC", while
  // Count itself, or any larger value cast into KeyCode, gives "Unidentified".
  return i < std::size(kKeys) ? kKeys[i].name : kKeys[0].name;
}

KeyCode key_code_from_name(std::string_view name) {
  // Linear scan with exact, case-sensitive comparison: "KeyZ" finds its row but "keyz" does not;
  // the first matching row wins.
  for (const KeyRow& row : kKeys)
    if (row.name == name) return row.code;
  // Unknown names give Unidentified, the same result as the name "Unidentified" itself, so callers
  // cannot tell the two apart.
  return KeyCode::Unidentified;
}

KeyCode key_code_from_scancode(int scancode) {
  // The range check keeps the array index in bounds: -1 or SDL_NUM_SCANCODES gives Unidentified
  // without touching the table.
  if (scancode < 0 || scancode >= SDL_NUM_SCANCODES) return KeyCode::Unidentified;
  // The first call here builds the table; in-range scancodes with no row also come back
  // Unidentified.
  return scancode_table()[static_cast<size_t>(scancode)];
}

}  // namespace platform
