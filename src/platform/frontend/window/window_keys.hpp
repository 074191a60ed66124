// Turns the desktop window's keyboard events into PC key codes, from SDL's
// scan codes (the key's place on the keyboard) and modifiers:
//  - function keys, editing keys and arrows in their plain, Shift, Ctrl and
//    Alt forms (pc_scan_codes), Enter 13 (Ctrl 10, Alt scan 0x1C), Esc 27,
//    Tab 9 (Shift, Ctrl and Alt forms extended), BackSpace 8 (Ctrl 0x7F, Alt
//    scan 0x0E);
//  - the keypad's 0-9 and . as Insert, End, Down ... Delete while NumLock
//    is off (Shift turns that round) and with Ctrl, as on a PC;
//  - Ctrl with a letter gives 1-26, with [ \ ] 6 - the codes 27-31, with
//    Space the space 0x20;
//    left Alt with a typing key its Alt scan code, by the key's place on a
//    US keyboard (right Alt is AltGr for typing and left to the text);
//  - every other typed character comes as text, in the keyboard's own
//    layout, and becomes its CP437 byte (characters CP437 lacks are dropped).
// A key that gave a code itself swallows the text the window system may
// send for the same key press (Alt+A gives Alt-A, not an "a" as well).
// Alt+Enter is the window's own full-screen key and never a PC key.
// Pure logic over SDL's key values.
#pragma once

#include <SDL_keycode.h>
#include <SDL_scancode.h>

#include <cstdint>
#include <optional>

#include "platform/frontend/pc_key.hpp"

namespace mk {

class window_keys {
  public:
    // The PC key of a key press, or nullopt when the key types text (or
    // is no PC key: modifiers alone, Pause, ...).
    static std::optional<pc_key> key_down(SDL_Scancode scancode, std::uint16_t mods);
    // A typed character's PC key.
    static std::optional<pc_key> typed(char32_t c);
    static bool is_full_screen_key(SDL_Scancode scancode, std::uint16_t mods);
    // The US-layout character of a typing key without Shift ('a', '1', ';'), or 0.
    static char us_character(SDL_Scancode scancode);
};

} // namespace mk
