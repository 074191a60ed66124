// The window library's pull-down menu: a framed window with one entry per
// row, each written centred, one of them highlighted.
//  - makepmenu(): sets the descriptor's border style and colours, opens the
//    window, writes its title (when it has one) and the entries on window
//    rows 1, 2, 3..., the highlight on the first.
//  - pmenuinput(): Tab, Down and Page Down move the highlight to the next
//    entry, Shift+Tab, Up and Page Up to the previous one (wrapping); Enter
//    chooses the highlighted entry, an entry's select key (case ignored) or
//    a left click on its row chooses that entry at once: the result is its
//    select key. Esc and the right button give 27 (esc), as does a stop of
//    the program; the Left and Right arrows give their key values. Every
//    other key, and a click beside the entries, is ignored.
//  - remove(): takes the menu off the screen, restoring what it covered.
#pragma once

#include <span>
#include <string_view>

#include "platform/winkit/window_kit.hpp"

namespace mk {

class key_input;
class mouse_pointer;

struct p_menu_list {
    char select_key;
    std::string_view text;
};

struct PMNUTYPE {
    window_rect area;
    colour_pair text;
    border_style style;
    colour_pair border;
    std::string_view title; // empty: none
    colour_pair title_colours;
    colour_pair highlight;
    std::span<const p_menu_list> entries;
};

class pull_down_menu {
  public:
    static constexpr int esc = 27;

    pull_down_menu(window_kit& kit, key_input& keys, const mouse_pointer& mouse);

    void makepmenu(const PMNUTYPE& menu);
    int pmenuinput();
    void remove() { window_kit::wpop(window_); }
    bool shown() const { return window_ && window_->shown(); }
    int highlighted() const { return current_; }

  private:
    void draw_entry(int index, bool lit);
    void move_highlight(int to);
    int entry_under_pointer() const;

    window_kit& kit_;
    key_input& keys_;
    const mouse_pointer& mouse_;
    PMNUTYPE menu_{};
    window_handle window_;
    int current_ = 0;
};

} // namespace mk
