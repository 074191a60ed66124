// Dispatch of one PC key: local commands first, then marking, then the key
// map. An extended key that is not mapped sends nothing; a character key that
// is not mapped sends its own code.
#include "keyboard/keypress_handler.hpp"

#include <span>

#include "config/config_info.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "platform/frontend/pc_key.hpp"
#include "platform/screen/console.hpp"

namespace mk {

// The arguments are kept as references, so they must outlive the handler.
keypress_handler::keypress_handler(key_queue& keys, const key_translation& tables,
                                   const keymap_type& keymap, keyboard_buffer& buffer,
                                   keyboard_hooks& hooks, console& con)
    : keys_(keys), tables_(tables), keymap_(keymap), buffer_(buffer), hooks_(hooks), con_(con) {}

int keypress_handler::keypress_detected() const {
    return keys_.empty() ? 0 : 1;
}

int keypress_handler::process_keypress() {
    const auto key = keys_.pop();
    if (!key) return action_code::none;
    if (key->extended()) return extended_key(key->scan);
    character_key(key->ascii);
    return action_code::none;
}

int keypress_handler::extended_key(std::uint8_t scan) {
    // The command keys are tested before marking, so they work during it too. In a graphics mode
    // they fall through; neither scan code is in the scan table, so with marking off they send
    // nothing.
    if (scan == scan_alt_f10 && !hooks_.graphics_selected()) return hooks_.activate_main_menu();
    if (scan == scan_alt_f1 && !hooks_.graphics_selected()) {
        // The help may move the text cursor, so its position is saved first and put back
        // afterwards.
        const int x = con_.wherex();
        const int y = con_.wherey();
        hooks_.main_help();
        con_.gotoxy(x, y);
        return action_code::none;
    }
    if (hooks_.marking()) {
        hooks_.process_mark_key(scan);
        return action_code::none;
    }
    const key_info_type info = tables_.scan_key(scan);
    if (info.ident == no_code) return action_code::none;
    const auto& slots = keymap_.keys[info.state][info.ident];
    // The first slot decides whether a key is mapped: {0, 0x41, 0, 0} sends nothing.
    if (slots[0] == 0) return action_code::none;
    buffer_.append_entry(std::span<const std::uint8_t, 4>(slots));
    return action_code::none;
}

void keypress_handler::character_key(std::uint8_t code) {
    if (hooks_.marking()) {
        hooks_.process_mark_key(code);
        return;
    }
    if (buffer_.full()) return;
    const key_info_type info = tables_.ascii_key(code);
    // Tab arrives as 0x09 and looks up state 0, ident 24. If the first slot of that entry is 0,
    // the byte 0x09 itself is queued, as for a character that belongs to no mappable key.
    if (info.ident == no_code || keymap_.keys[info.state][info.ident][0] == 0) {
        buffer_.append(code);
        return;
    }
    // Room for one byte is enough to get here, so an entry may be cut short: with 254 bytes
    // queued, only its first non-zero byte goes in.
    buffer_.append_entry(std::span<const std::uint8_t, 4>(keymap_.keys[info.state][info.ident]));
}

} // namespace mk
