// Key decoding for the terminal front-end; the fixed part of the table uses
// ncurses' KEY_* constants (this file reads no terminal).
#include "platform/frontend/terminal/terminal_keys.hpp"

#include <curses.h>

#include <array>

#include "platform/frontend/cp437.hpp"

namespace mk {

namespace {

constexpr std::uint8_t esc = 27;

struct fixed_key {
    int code;
    std::uint8_t scan;
    std::uint8_t alt_scan; // 0: no Alt form
};

// ncurses gives F1-F12 as KEY_F(1-12), Shift as F13-F24, Ctrl as F25-F36, Alt as F49-F60.

} // namespace

terminal_key_decoder::terminal_key_decoder(std::uint8_t backspace_byte)
    : backspace_byte_(backspace_byte == 0x08 ? std::uint8_t{0x08} : std::uint8_t{0x7F}) {
    for (int i = 0; i < 12; ++i) {
        const auto n = static_cast<std::size_t>(i);
        bind(KEY_F(1 + i), pc_key::extended_key(f_key_scan_plain[n]),
             pc_key::extended_key(f_key_scan_alt[n]));
        bind(KEY_F(13 + i), pc_key::extended_key(f_key_scan_shift[n]));
        bind(KEY_F(25 + i), pc_key::extended_key(f_key_scan_ctrl[n]));
        bind(KEY_F(49 + i), pc_key::extended_key(f_key_scan_alt[n]));
    }
    const auto editing_entry = [](int code, editing_key k) {
        return fixed_key{code, scans_of(k).plain, scans_of(k).alt};
    };
    const std::array<fixed_key, 14> editing = {{
        editing_entry(KEY_IC, editing_key::insert),
        editing_entry(KEY_DC, editing_key::del),
        editing_entry(KEY_HOME, editing_key::home),
        editing_entry(KEY_END, editing_key::end),
        editing_entry(KEY_PPAGE, editing_key::page_up),
        editing_entry(KEY_NPAGE, editing_key::page_down),
        editing_entry(KEY_UP, editing_key::up),
        editing_entry(KEY_DOWN, editing_key::down),
        editing_entry(KEY_LEFT, editing_key::left),
        editing_entry(KEY_RIGHT, editing_key::right),
        {KEY_BTAB, pc_scan::shift_tab, 0},
        editing_entry(KEY_A1, editing_key::home),
        editing_entry(KEY_C1, editing_key::end),
        editing_entry(KEY_SIC, editing_key::insert),
    }};
    for (const auto& k : editing) {
        std::optional<pc_key> alt;
        if (k.alt_scan != 0) alt = pc_key::extended_key(k.alt_scan);
        bind(k.code, pc_key::extended_key(k.scan), alt);
    }
    // Keypad corners and the rest of the shifted editing keys.
    bind(KEY_A3, pc_key::extended_key(0x49), pc_key::extended_key(0x99));
    bind(KEY_C3, pc_key::extended_key(0x51), pc_key::extended_key(0xA1));
    bind(KEY_SDC, pc_key::extended_key(0x53), pc_key::extended_key(0xA3));
    bind(KEY_SHOME, pc_key::extended_key(0x47));
    bind(KEY_SEND, pc_key::extended_key(0x4F));
    bind(KEY_SR, pc_key::extended_key(0x48));
    bind(KEY_SF, pc_key::extended_key(0x50));
    bind(KEY_SLEFT, pc_key::extended_key(0x4B));
    bind(KEY_SRIGHT, pc_key::extended_key(0x4D));
    bind(KEY_SPREVIOUS, pc_key::extended_key(0x49));
    bind(KEY_SNEXT, pc_key::extended_key(0x51));
    bind(KEY_BACKSPACE, pc_key::character(8), pc_key::extended_key(0x0E));
    bind(KEY_ENTER, pc_key::character(13), pc_key::extended_key(0x1C));
}

void terminal_key_decoder::bind(int key_code, pc_key key, std::optional<pc_key> with_alt) {
    bindings_[key_code] = binding{key, with_alt};
}

std::optional<pc_key> terminal_key_decoder::decode_character(int c) const {
    if (c < 0) return std::nullopt;
    if (c == backspace_byte_) return pc_key::character(8);
    // The other byte is a key of its own, whatever came before: ^H is
    // Ctrl+H (0x08), and DEL where BackSpace sends ^H is Ctrl+BackSpace.
    if (c == 0x08) return pc_key::character(0x08);
    if (c == 0x7F) return pc_key::character(0x7F);
    // Ctrl+Space reaches a terminal program as NUL; a PC gives the space.
    if (c == 0) return pc_key::character(0x20);
    if (c == 10) return pc_key::character(10); // Ctrl+Enter / Ctrl+J
    if (c < 0x20) return pc_key::character(static_cast<std::uint8_t>(c));
    if (c < 0x7F) return pc_key::character(static_cast<std::uint8_t>(c));
    const auto b = cp437::from_unicode(static_cast<char32_t>(c));
    // Control-code glyphs typed as Unicode still give their byte, but never 0.
    if (!b || *b == 0) return std::nullopt;
    return pc_key::character(*b);
}

void terminal_key_decoder::feed(terminal_input in, key_queue& out) {
    if (!in.is_key_code && in.value == esc) {
        if (escape_pending_) out.push(pc_key::character(esc));
        escape_pending_ = true;
        return;
    }
    const bool alt = escape_pending_;
    escape_pending_ = false;
    if (in.is_key_code) {
        const auto it = bindings_.find(in.value);
        if (it == bindings_.end()) {
            if (alt) out.push(pc_key::character(esc));
            return;
        }
        if (alt && it->second.with_alt) {
            out.push(*it->second.with_alt);
            return;
        }
        if (alt) out.push(pc_key::character(esc));
        out.push(it->second.key);
        return;
    }
    if (alt) {
        if (const auto scan = alt_scan_code(in.value)) {
            out.push(pc_key::extended_key(*scan));
            return;
        }
        out.push(pc_key::character(esc));
    }
    if (const auto k = decode_character(in.value)) out.push(*k);
}

void terminal_key_decoder::end_of_input(key_queue& out) {
    if (escape_pending_) out.push(pc_key::character(esc));
    escape_pending_ = false;
}

} // namespace mk
