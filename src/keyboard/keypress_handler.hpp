// One typed key per call from the main loop: the local command keys (Alt-F10
// main menu, Alt-F1 help), the keys of the keyboard marking while it is on,
// and otherwise translation through the user's key map into the keyboard
// buffer.
#pragma once

#include <cstdint>

#include "core/action_codes.hpp"
#include "keyboard/key_tables.hpp"

namespace mk {

class console;
class key_queue;
class keyboard_buffer;
struct keymap_type;

// What the key handler needs of the menus, the help viewer, the keyboard
// marking and the graphics screen. The defaults stand for none of them
// present: the menu and help return at once and marking is off.
class keyboard_hooks {
  public:
    virtual ~keyboard_hooks() = default;
    // The main menu's action code (core/action_codes.hpp).
    virtual int activate_main_menu() { return action_code::none; }
    virtual void main_help() {}
    virtual bool marking() const { return false; }
    virtual void process_mark_key(std::uint8_t /*keypress*/) {}
    // True while the Dragon has the screen in a graphics mode.
    virtual bool graphics_selected() const { return false; }
};

class keypress_handler {
  public:
    static constexpr std::uint8_t scan_alt_f1 = 0x68;
    static constexpr std::uint8_t scan_alt_f10 = 0x71;

    keypress_handler(key_queue& keys, const key_translation& tables, const keymap_type& keymap,
                     keyboard_buffer& buffer, keyboard_hooks& hooks, console& con);

    // 1 while a key is waiting; the key stays queued.
    int keypress_detected() const;
    // Handles one waiting key. Result: the main menu's action code after
    // Alt-F10, action_code::none otherwise (also when no key was waiting).
    int process_keypress();

  private:
    int extended_key(std::uint8_t scan);
    void character_key(std::uint8_t code);

    key_queue& keys_;
    const key_translation& tables_;
    // The configured key map, read at every key.
    const keymap_type& keymap_;
    keyboard_buffer& buffer_;
    keyboard_hooks& hooks_;
    console& con_;
};

} // namespace mk
