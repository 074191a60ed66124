// A pick list: a framed window showing a list of texts, one per row, with a
// highlight bar on one of them, scrolling when the list is longer than the
// window. make_pick_list opens the window with the start entry at the top
// and highlighted; get_pick_list runs the input loop:
//  - Up and Down move the bar one entry, Page Up and Page Down one window
//    full (the list scrolls with it); none of them wraps;
//  - Enter, or both buttons together, choose the entry under the bar;
//  - a left click on an entry chooses that entry (clicks elsewhere, on the
//    border or on a row with no entry, are ignored);
//  - Esc and the right button leave without a choice (none, -1);
//  - every other key is ignored.
// The result is the chosen entry's index from 0, or none; the program being
// asked to stop also gives none. The window stays on the screen until
// close() (or destruction), so a caller may leave the list shown beside other
// windows and run it again later; selected() keeps the bar's entry, so a
// descriptor that lives on can reopen the list where it was left.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/winkit/text_window.hpp"

namespace mk {

class console;
class key_input;
class mouse_state;

// The PICKLIST descriptor.
struct pick_list_desc {
    window_rect area;
    colour_pair text{0, 7};
    border_style style = border_style::double_horizontal;
    colour_pair border{4, 7};
    std::string title; // centred in the top border; empty for none
    colour_pair title_colours{1, 7};
    colour_pair bar{15, 1};
    // Window column of each entry's first character (1: the first column
    // inside the border). The bar covers the whole inside width.
    int entry_col = 1;
    std::vector<std::string> entries;
    // The entry shown at the top of the window and highlighted at opening.
    int start = 0;
};

class pick_list {
  public:
    static constexpr int none = -1;
    // Key values the loop acts on (extended keys are scan code x 256).
    static constexpr int key_up = 0x4800;
    static constexpr int key_down = 0x5000;
    static constexpr int key_page_up = 0x4900;
    static constexpr int key_page_down = 0x5100;
    static constexpr int key_esc = 27;

    // mouse: where the pointer is when a click is read (0-based cells).
    pick_list(console& con, key_input& keys, const mouse_state& mouse);
    ~pick_list() { close(); }
    pick_list(const pick_list&) = delete;
    pick_list& operator=(const pick_list&) = delete;

    // Opens the list's window (closing one already open) and draws it. A
    // start outside the list is taken as its nearest entry.
    void make_pick_list(const pick_list_desc& desc);
    // Runs the input loop; the chosen index or none.
    int get_pick_list();
    // Acts on one key value as the loop does: the chosen index, none when
    // the key leaves without a choice, nullopt when the loop goes on.
    std::optional<int> handle_key(int key);
    // Restores the screen under the list; later calls do nothing.
    void close();

    bool is_open() const { return window_.has_value(); }
    int selected() const { return bar_; }
    int top() const { return top_; }
    int visible_rows() const { return rows_; }

  private:
    void draw();
    void move_to(int entry, bool page);
    std::optional<int> entry_at_pointer() const;

    console& con_;
    key_input& keys_;
    const mouse_state& mouse_;
    pick_list_desc desc_;
    std::optional<text_window> window_;
    int rows_ = 0; // entries the window shows at once
    int top_ = 0;  // entry on the first row
    int bar_ = 0;  // entry under the highlight
};

} // namespace mk
