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

namespace mk {

// PC scan codes of F1-F12, plain and with Shift, Ctrl or Alt.
constexpr std::array<std::uint8_t, 12> f_key_scan_plain = {0x3B, 0x3C, 0x3D, 0x3E, 0x3F, 0x40,
                                                           0x41, 0x42, 0x43, 0x44, 0x85, 0x86};
constexpr std::array<std::uint8_t, 12> f_key_scan_shift = {0x54, 0x55, 0x56, 0x57, 0x58, 0x59,
                                                           0x5A, 0x5B, 0x5C, 0x5D, 0x87, 0x88};
constexpr std::array<std::uint8_t, 12> f_key_scan_ctrl = {0x5E, 0x5F, 0x60, 0x61, 0x62, 0x63,
                                                          0x64, 0x65, 0x66, 0x67, 0x89, 0x8A};
constexpr std::array<std::uint8_t, 12> f_key_scan_alt = {0x68, 0x69, 0x6A, 0x6B, 0x6C, 0x6D,
                                                         0x6E, 0x6F, 0x70, 0x71, 0x8B, 0x8C};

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
    static std::optional<std::uint8_t> alt_scan_code(int c);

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
