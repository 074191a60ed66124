// Turns what ncursesw's wget_wch() delivers (a character, or a key code with
// KEY_CODE_YES) into PC key codes: a character code, or 0 then a scan code.
// Pure logic, testable without a terminal:
//  - printable characters become their CP437 byte (others are dropped);
//  - Enter 13, Esc 27, Tab 9, Ctrl+letter 1-26 (Ctrl+H is always 0x08),
//    BackSpace 8 (whichever byte the terminal's BackSpace sends), Ctrl+Space
//    0x20 (the terminal sends NUL);
//  - Ctrl+BackSpace (0x7F) only where the terminal reports it apart: as a
//    sequence of its own (modifyOtherKeys, CSI u), or as DEL where
//    BackSpace sends ^H;
//  - function and editing keys by a table of key codes (the fixed KEY_*
//    codes at construction, terminal-specific codes added with bind());
//  - ESC followed at once by a character or a key is that key with Alt; an
//    ESC that ends a read is a lone Esc (call end_of_input()).
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "platform/frontend/pc_key.hpp"
#include "platform/frontend/pc_scan_codes.hpp"

namespace mk {

// One result of wget_wch: a key code (KEY_CODE_YES) or a wide character.
struct terminal_input {
    bool is_key_code = false;
    int value = 0;
    static terminal_input key(int code) { return {true, code}; }
    static terminal_input character(int c) { return {false, c}; }
};

class terminal_key_decoder {
  public:
    // backspace_byte: what the terminal's BackSpace sends (its kbs, 0x7F or 0x08).
    explicit terminal_key_decoder(std::uint8_t backspace_byte = 0x7F);

    // Key code -> PC key, with its Alt form (used after a lone ESC prefix).
    void bind(int key_code, pc_key key, std::optional<pc_key> with_alt = std::nullopt);
    bool is_bound(int key_code) const { return bindings_.contains(key_code); }

    void feed(terminal_input in, key_queue& out);
    // No more input for now: a pending ESC is a lone Esc.
    void end_of_input(key_queue& out);

    // PC Alt scan code for an ASCII character typed with Alt, if the PC has one.
    static std::optional<std::uint8_t> alt_scan_code(int c) { return mk::alt_scan_code(c); }

  private:
    struct binding {
        pc_key key;
        std::optional<pc_key> with_alt;
    };
    std::optional<pc_key> decode_character(int c) const;

    std::unordered_map<int, binding> bindings_;
    std::uint8_t backspace_byte_ = 0x7F;
    bool escape_pending_ = false;
};

} // namespace mk
