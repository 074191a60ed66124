// Builds the reverse key tables from the key table's two matrices.
#include "keyboard/key_tables.hpp"

namespace mk {

key_translation::key_translation() {
    init_keyboard_tables();
}

void key_translation::init_keyboard_tables() {
    // Each entry starts as the default key_info_type, whose ident is no_code, so a code found in
    // neither matrix reads back as unmapped and a rebuild keeps nothing old.
    ascii_code_to_keycode_.fill(key_info_type{});
    scan_code_to_keycode_.fill(key_info_type{});
    for (int key = 0; key < key_count; ++key) {
        for (int state = 0; state < key_states; ++state) {
            const key_info_type entry{static_cast<std::uint8_t>(state),
                                      static_cast<std::uint8_t>(key)};
            const std::uint8_t ascii = ascii_code_matrix[key][state];
            const std::uint8_t scan = scan_code_matrix[key][state];
            // Ctrl+BackSpace delivers 0x7F at row 19, column 2, so ascii_key(0x7F) gives state 2,
            // ident 19.
            if (ascii != no_code) ascii_code_to_keycode_[ascii] = entry;
            if (scan != no_code) scan_code_to_keycode_[scan] = entry;
        }
    }
}

} // namespace mk
