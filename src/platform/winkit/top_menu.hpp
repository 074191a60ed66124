// The window library's top menu bar: a framed window holding fields at
// given columns of one row, one of them highlighted.
//  - maketmenu(): sets the descriptor's border style and colours, opens the
//    window, writes its title and fields, the highlight on the first field.
//  - tmenuinput(): Tab and Right move the highlight to the next field,
//    Shift+Tab and Left to the previous one (wrapping); Enter chooses the
//    highlighted field, a field's select key (case ignored) or a left click
//    on its text chooses that field at once. The result is the chosen
//    field's select key; the chosen field is left highlighted. Esc, Home, the right button and
//    every other key are ignored: the bar is left only by choosing a field, or with 0 when the
//    program stops.
//  - remove(): takes the bar off the screen, restoring what it covered.
// Columns and rows of the descriptor are counted from the window's
// upper-left corner (its border), as the window's own writes are.
#pragma once

#include <span>
#include <string_view>

#include "platform/winkit/window_kit.hpp"

namespace mk {

class key_input;
class mouse_pointer;

struct TMNUFLDS {
    char select_key;
    int column;
    std::string_view text;
};

struct t_menu_type {
    window_rect area;
    colour_pair text;
    border_style style;
    colour_pair border;
    std::string_view title;
    colour_pair title_colours;
    colour_pair highlight;
    int field_row;
    std::span<const TMNUFLDS> fields;
};

class top_menu {
  public:
    top_menu(window_kit& kit, key_input& keys, const mouse_pointer& mouse);

    void maketmenu(const t_menu_type& menu);
    int tmenuinput();
    void remove() { window_kit::wpop(window_); }
    bool shown() const { return window_ && window_->shown(); }
    int highlighted() const { return current_; }

  private:
    void draw_field(int index, bool lit);
    void move_highlight(int to);
    // Highlights the chosen field (it stays lit while its action runs) and
    // gives its select key.
    int choose(int index);
    // The field whose text is under the pointer, or -1.
    int field_under_pointer() const;

    window_kit& kit_;
    key_input& keys_;
    const mouse_pointer& mouse_;
    t_menu_type menu_{};
    window_handle window_;
    int current_ = 0;
};

} // namespace mk
