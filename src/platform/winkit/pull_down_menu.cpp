// The pull-down menu and its input loop.
#include "platform/winkit/pull_down_menu.hpp"

#include "platform/winkit/key_input.hpp"
#include "platform/winkit/menu_keys.hpp"
#include "platform/winkit/mouse_pointer.hpp"

namespace mk {

pull_down_menu::pull_down_menu(window_kit& kit, key_input& keys, const mouse_pointer& mouse)
    : kit_(kit), keys_(keys), mouse_(mouse) {}

// Keeps its own copy of the descriptor, which drawing, hit tests and the input loop then use. Each
// opening starts with the first entry lit.
void pull_down_menu::makepmenu(const PMNUTYPE& menu) {
    menu_ = menu;
    current_ = 0;
    window_ = kit_.wframe_titled(menu.style, menu.border, menu.title_colours, menu.area, menu.text,
                                 menu.title);
    for (int i = 0; i < static_cast<int>(menu.entries.size()); ++i)
        draw_entry(i, i == current_);
}

void pull_down_menu::draw_entry(int index, bool lit) {
    // Without a window nothing is drawn, yet current_ still moves and the keys go on working.
    if (!window_) return;
    window_->set_colours(lit ? menu_.highlight : menu_.text);
    window_->put(index + 1, text_window::centred,
                 menu_.entries[static_cast<std::size_t>(index)].text);
    window_->set_colours(menu_.text);
}

void pull_down_menu::move_highlight(int to) {
    const int n = static_cast<int>(menu_.entries.size());
    // Wraps at both ends; adding n corrects the negative remainder that C++ gives for -1. With 5
    // entries, -1 becomes 4 and 5 becomes 0. n must not be 0, which pmenuinput() ensures by
    // leaving early on an empty menu.
    to = ((to % n) + n) % n;
    draw_entry(current_, false);
    current_ = to;
    draw_entry(current_, true);
}

int pull_down_menu::entry_under_pointer() const {
    const mouse_position at = mouse_.get_mpos();
    if (at.col <= menu_.area.left || at.col >= menu_.area.right) return -1;
    // Entries start on the row below the top border: with area.top 3, a pointer on row 4 gives
    // index 0. The border row itself gives -1 and is refused by the range test.
    const int index = at.row - menu_.area.top - 1;
    return index >= 0 && index < static_cast<int>(menu_.entries.size()) ? index : -1;
}

// Returns the chosen entry's select_key, esc when the menu is left or the program stops, or the
// Left or Right key value itself, so the caller can tell those apart.
int pull_down_menu::pmenuinput() {
    if (menu_.entries.empty()) return esc;
    for (;;) {
        const auto key = keys_.readkey();
        if (!key) return esc;
        switch (*key) {
        case menu_keys::tab:
        case menu_keys::down:
        case menu_keys::page_down:
            move_highlight(current_ + 1);
            continue;
        case menu_keys::shift_tab:
        case menu_keys::up:
        case menu_keys::page_up:
            move_highlight(current_ - 1);
            continue;
        case menu_keys::enter:
            return menu_.entries[static_cast<std::size_t>(current_)].select_key;
        case menu_keys::esc:
        case key_input::click_right:
            return esc;
        case menu_keys::left:
        case menu_keys::right:
            return *key;
        case key_input::click_left:
        case key_input::click_both:
            // The pointer's cell is read now, when the click is handled, and a click off the
            // entries leaves the loop running.
            if (const int i = entry_under_pointer(); i >= 0) {
                move_highlight(i);
                return menu_.entries[static_cast<std::size_t>(i)].select_key;
            }
            continue;
        default:
            break;
        }
        // Other keys are matched against the select keys in list order, so the first of two
        // entries sharing a letter wins. The match is lit before returning; without one the loop
        // reads the next key.
        for (int i = 0; i < static_cast<int>(menu_.entries.size()); ++i) {
            if (menu_keys::selects(*key, menu_.entries[static_cast<std::size_t>(i)].select_key)) {
                move_highlight(i);
                return menu_.entries[static_cast<std::size_t>(i)].select_key;
            }
        }
    }
}

} // namespace mk
