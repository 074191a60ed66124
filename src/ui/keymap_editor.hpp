// The key map editor (Keyboard Map -> Define Keymap): an information window
// with the codes of the current key in its three shift states, and the list
// of the 25 mappable keys beside it.
//  - Choosing a key in the list shows its codes; choosing the same key again
//    (twice in a row) edits them: " ?? Enter New Keymap ?? " in the
//    information window's border, then twelve entries of up to three
//    characters each, state by state and slot by slot, read at the field of
//    the number they replace; a text that starts with a decimal number
//    (blanks and a sign allowed before it) is stored as its low eight bits
//    (255 and -1 both give 255), any other text keeps the slot. Then "Key
//    Definition Complete" in a message box.
//  - Esc or the right button in the list closes the editor. The list keeps
//    its position from one opening to the next; the codes shown at opening
//    are those of F1.
// Windows: information from row 13, column 40 to row 17, column 77 (double
// line, white on blue, text black on light grey, " Key Definitions " red on
// light grey); the list from row 10, column 20 to row 22, column 35 (double
// horizontal and single vertical lines, red on light grey, " Define KeyMap "
// blue on light grey, the bar white on blue). Changes go into the key map in
// place and take effect at the next key press.
#pragma once

#include <string>

#include "config/config_info.hpp"

namespace mk {

class dialogs;
class key_input;
class line_input;
class mouse_state;
class window_kit;

class keymap_editor {
  public:
    keymap_editor(keymap_type& keymap, window_kit& kit, key_input& keys, line_input& line,
                  const mouse_state& mouse_cells, dialogs& dialogs);

    void define_keymap();
    // The list entry the editor opens at next time.
    int list_position() const { return list_position_; }
    // A typed entry stored as the editor stores it: the low eight bits of a
    // leading decimal number, or the old value when there is none.
    static std::uint8_t entry_value(const std::string& text, std::uint8_t old);

  private:
    keymap_type& keymap_;
    window_kit& kit_;
    key_input& keys_;
    line_input& line_;
    const mouse_state& mouse_cells_;
    dialogs& dialogs_;
    int list_position_ = 0;
};

} // namespace mk
