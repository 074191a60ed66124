/*
 * Turns one SDL key press or one typed character into at most one PC key code, keeping no state
 * between calls. A press goes through key_down, which tries function keys, editing keys, the
 * keypad, the control keys and then typing keys by US position, and the first group that knows the
 * key decides. An empty result there leaves the key to its text, which typed converts to a CP437
 * byte. The full-screen test stands apart and has to be asked before key_down, which would give
 * Alt+Enter a code.
 */
#include "platform/frontend/window/window_keys.hpp"

#include <array>

#include "platform/frontend/cp437.hpp"
#include "platform/frontend/pc_scan_codes.hpp"

namespace mk {

namespace {

struct editing_scancode {
    SDL_Scancode scancode;
    editing_key key;
};

// These act the same whatever NumLock says, so they are kept apart from the keypad's table, whose
// keys may type digits instead.
constexpr std::array<editing_scancode, 10> editing_scancodes = {{
    {SDL_SCANCODE_UP, editing_key::up},
    {SDL_SCANCODE_DOWN, editing_key::down},
    {SDL_SCANCODE_RIGHT, editing_key::right},
    {SDL_SCANCODE_LEFT, editing_key::left},
    {SDL_SCANCODE_HOME, editing_key::home},
    {SDL_SCANCODE_END, editing_key::end},
    {SDL_SCANCODE_INSERT, editing_key::insert},
    {SDL_SCANCODE_DELETE, editing_key::del},
    {SDL_SCANCODE_PAGEUP, editing_key::page_up},
    {SDL_SCANCODE_PAGEDOWN, editing_key::page_down},
}};

// The keypad's keys that are editing keys while NumLock is off.
constexpr std::array<editing_scancode, 10> keypad_scancodes = {{
    {SDL_SCANCODE_KP_8, editing_key::up},
    {SDL_SCANCODE_KP_2, editing_key::down},
    {SDL_SCANCODE_KP_6, editing_key::right},
    {SDL_SCANCODE_KP_4, editing_key::left},
    {SDL_SCANCODE_KP_7, editing_key::home},
    {SDL_SCANCODE_KP_1, editing_key::end},
    {SDL_SCANCODE_KP_0, editing_key::insert},
    {SDL_SCANCODE_KP_PERIOD, editing_key::del},
    {SDL_SCANCODE_KP_9, editing_key::page_up},
    {SDL_SCANCODE_KP_3, editing_key::page_down},
}};

// Index into the f_key_scan tables, counted from 0: F5 gives 4. It relies on SDL numbering F1 to
// F12 without a gap; F13 and above lie outside the range and give nullopt.
std::optional<std::size_t> f_key_index(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_F1 && s <= SDL_SCANCODE_F12)
        return static_cast<std::size_t>(s - SDL_SCANCODE_F1);
    return std::nullopt;
}

pc_key ext(std::uint8_t scan) {
    return pc_key::extended_key(scan);
}

pc_key chr(std::uint8_t c) {
    return pc_key::character(c);
}

} // namespace

// Letters and 1-9 are worked out by distance, since SDL numbers each run without gaps: two past A
// gives 'c'. SDL places 0 after 9, so it needs its own case.
char window_keys::us_character(SDL_Scancode s) {
    if (s >= SDL_SCANCODE_A && s <= SDL_SCANCODE_Z)
        return static_cast<char>('a' + (s - SDL_SCANCODE_A));
    if (s >= SDL_SCANCODE_1 && s <= SDL_SCANCODE_9)
        return static_cast<char>('1' + (s - SDL_SCANCODE_1));
    switch (s) {
    case SDL_SCANCODE_0:
        return '0';
    case SDL_SCANCODE_MINUS:
        return '-';
    case SDL_SCANCODE_EQUALS:
        return '=';
    case SDL_SCANCODE_LEFTBRACKET:
        return '[';
    case SDL_SCANCODE_RIGHTBRACKET:
        return ']';
    case SDL_SCANCODE_BACKSLASH:
        return '\\';
    case SDL_SCANCODE_SEMICOLON:
        return ';';
    case SDL_SCANCODE_APOSTROPHE:
        return '\'';
    case SDL_SCANCODE_GRAVE:
        return '`';
    case SDL_SCANCODE_COMMA:
        return ',';
    case SDL_SCANCODE_PERIOD:
        return '.';
    case SDL_SCANCODE_SLASH:
        return '/';
    case SDL_SCANCODE_SPACE:
        return ' ';
    default:
        return 0;
    }
}

// Either Alt key counts, but Ctrl rules it out, so Ctrl+Alt+Enter goes on to key_down and gets the
// Alt+Enter code.
bool window_keys::is_full_screen_key(SDL_Scancode s, std::uint16_t mods) {
    return (s == SDL_SCANCODE_RETURN || s == SDL_SCANCODE_KP_ENTER) && (mods & KMOD_ALT) != 0 &&
           (mods & KMOD_CTRL) == 0;
}

std::optional<pc_key> window_keys::key_down(SDL_Scancode s, std::uint16_t mods) {
    const bool shift = (mods & KMOD_SHIFT) != 0;
    const bool ctrl = (mods & KMOD_CTRL) != 0;
    const bool alt = (mods & KMOD_ALT) != 0;
    // With several modifiers held, Alt wins over Ctrl and Ctrl over Shift: Ctrl+Shift+F1 gives the
    // Ctrl code.
    if (const auto f = f_key_index(s)) {
        if (alt) return ext(f_key_scan_alt[*f]);
        if (ctrl) return ext(f_key_scan_ctrl[*f]);
        if (shift) return ext(f_key_scan_shift[*f]);
        return ext(f_key_scan_plain[*f]);
    }
    for (const auto& e : editing_scancodes) {
        if (e.scancode != s) continue;
        // Shift is not looked at here, so Shift+Up gives the same code as Up.
        const editing_key_scans scans = scans_of(e.key);
        if (alt) return ext(scans.alt);
        if (ctrl) return ext(scans.ctrl);
        return ext(scans.plain);
    }
    // The keypad as a PC's: its editing keys while NumLock is off (Shift
    // turns that round) and with Ctrl; else its digits, which come as text.
    // Alt with the keypad is the PC's way of typing a code, which has no
    // meaning here: nothing.
    for (const auto& e : keypad_scancodes) {
        if (e.scancode != s) continue;
        const bool num_lock = (mods & KMOD_NUM) != 0;
        // Without Ctrl, differing NumLock and Shift mean digits: NumLock on with Shift up leaves
        // KP_8 to the text, while both on or both off make it Up.
        if (alt || (!ctrl && num_lock != shift)) return std::nullopt;
        const editing_key_scans scans = scans_of(e.key);
        return ext(ctrl ? scans.ctrl : scans.plain);
    }
    switch (s) {
    case SDL_SCANCODE_RETURN:
    case SDL_SCANCODE_KP_ENTER:
        if (alt) return ext(pc_scan::alt_enter);
        return chr(ctrl ? 10 : 13);
    case SDL_SCANCODE_ESCAPE:
        return chr(27);
    case SDL_SCANCODE_TAB:
        if (alt) return ext(pc_scan::alt_tab);
        if (ctrl) return ext(pc_scan::ctrl_tab);
        if (shift) return ext(pc_scan::shift_tab);
        return chr(9);
    case SDL_SCANCODE_BACKSPACE:
        if (alt) return ext(pc_scan::alt_backspace);
        return chr(ctrl ? 0x7F : 8);
    default:
        break;
    }
    const char c = us_character(s);
    if (c == 0) return std::nullopt;
    // AltGr (right Alt) types characters in many layouts: left to the text.
    if ((mods & KMOD_LALT) != 0 && !ctrl) {
        // A character without an Alt code ends here with nullopt.
        if (const auto scan = alt_scan_code(c)) return ext(*scan);
        return std::nullopt;
    }
    // Ctrl together with either Alt gives no control code and falls through to the text, as some
    // layouts type characters that way.
    if (ctrl && !alt) {
        // Counts from the letter's US position, with Shift making no difference: 'c' - 'a' + 1 is
        // 3.
        if (c >= 'a' && c <= 'z') return chr(static_cast<std::uint8_t>(c - 'a' + 1));
        switch (c) {
        case ' ': // as a PC gives it; the window system types nothing for it
            return chr(' ');
        case '[':
            return chr(27);
        case '\\':
            return chr(28);
        case ']':
            // On a US keyboard 6 and - carry ^ and _, whose control codes are 30 and 31; the
            // unshifted character stands for the key.
            return chr(29);
        case '6':
            return chr(30);
        case '-':
            return chr(31);
        default:
            break;
        }
    }
    return std::nullopt;
}

// ASCII passes unchanged and the rest is looked up in CP437, so U+00E9 becomes 0x82. Dropping
// control characters keeps Enter, already 13 from key_down, from arriving twice.
std::optional<pc_key> window_keys::typed(char32_t c) {
    if (c < 0x20 || c == 0x7F) return std::nullopt; // control keys come as key presses
    if (c < 0x7F) return chr(static_cast<std::uint8_t>(c));
    const auto b = cp437::from_unicode(c);
    if (!b || *b == 0) return std::nullopt;
    return chr(*b);
}

} // namespace mk
