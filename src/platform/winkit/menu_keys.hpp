// Key values the window library's menus and lists act on (key_input's
// values: a character code, or the scan code x 256), and the select-key
// match they share: a letter chooses its entry whatever its case.
#pragma once

#include <cctype>

namespace mk::menu_keys {

inline constexpr int enter = 10;
inline constexpr int tab = 9;
inline constexpr int esc = 27;
inline constexpr int shift_tab = 0x0F00;
inline constexpr int up = 0x4800;
inline constexpr int down = 0x5000;
inline constexpr int left = 0x4B00;
inline constexpr int right = 0x4D00;
inline constexpr int home = 0x4700;
inline constexpr int page_up = 0x4900;
inline constexpr int page_down = 0x5100;

// Whether a key value is the select key (a character) regardless of case.
inline bool selects(int key, char select_key) {
    if (key <= 0 || key > 255) return false;
    return std::toupper(key) == std::toupper(static_cast<unsigned char>(select_key));
}

} // namespace mk::menu_keys
