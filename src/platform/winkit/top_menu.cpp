// The top menu bar and its input loop.
#include "platform/winkit/top_menu.hpp"

#include "platform/winkit/key_input.hpp"
#include "platform/winkit/menu_keys.hpp"
#include "platform/winkit/mouse_pointer.hpp"

namespace mk {

top_menu::top_menu(window_kit& kit, key_input& keys, const mouse_pointer& mouse)
    : kit_(kit), keys_(keys), mouse_(mouse) {}

void top_menu::maketmenu(const t_menu_type& menu) {
    // This copies the descriptor only: the fields span and the text views still point into the
    // caller's storage, which must live as long as the menu is used.
    menu_ = menu;
    current_ = 0;
    window_ = kit_.wframe_titled(menu.style, menu.border, menu.title_colours, menu.area, menu.text,
                                 menu.title);
    for (int i = 0; i < static_cast<int>(menu.fields.size()); ++i)
        draw_field(i, i == current_);
}

// Does nothing while there is no window, as before maketmenu() or after remove(). The window's
// colours are switched for one write and then set back to the normal text colours.
void top_menu::draw_field(int index, bool lit) {
    if (!window_) return;
    const TMNUFLDS& f = menu_.fields[static_cast<std::size_t>(index)];
    window_->set_colours(lit ? menu_.highlight : menu_.text);
    window_->put(menu_.field_row, f.column, f.text);
    window_->set_colours(menu_.text);
}

void top_menu::move_highlight(int to) {
    const int n = static_cast<int>(menu_.fields.size());
    // The remainder of a negative number is negative, hence the added n: with 5 fields, -1 gives 4
    // and 5 gives 0. n must not be 0, which tmenuinput() ensures by returning early.
    to = ((to % n) + n) % n;
    // Unlit first, lit second: when the target is the current field, it ends up lit.
    draw_field(current_, false);
    current_ = to;
    draw_field(current_, true);
}

int top_menu::field_under_pointer() const {
    const mouse_position at = mouse_.get_mpos();
    if (at.row != menu_.area.top + menu_.field_row) return -1;
    // Counts from the window's left border: with left at 5, a field at column 3 with 4 characters
    // answers to screen columns 8 to 11.
    const int col = at.col - menu_.area.left;
    for (int i = 0; i < static_cast<int>(menu_.fields.size()); ++i) {
        const TMNUFLDS& f = menu_.fields[static_cast<std::size_t>(i)];
        if (col >= f.column && col < f.column + static_cast<int>(f.text.size())) return i;
    }
    return -1;
}

int top_menu::tmenuinput() {
    if (menu_.fields.empty()) return 0;
    for (;;) {
        const auto key = keys_.readkey();
        if (!key) return 0;
        switch (*key) {
        case menu_keys::tab:
        case menu_keys::right:
            move_highlight(current_ + 1);
            continue;
        case menu_keys::shift_tab:
        case menu_keys::left:
            move_highlight(current_ - 1);
            continue;
        case menu_keys::enter:
            return choose(current_);
        case key_input::click_left:
        case key_input::click_both:
            if (const int i = field_under_pointer(); i >= 0) return choose(i);
            continue;
        default:
            break;
        }
        // Keys handled in the switch do not get here, so they take precedence over select keys. If
        // two fields share a select key, the first one is chosen.
        for (int i = 0; i < static_cast<int>(menu_.fields.size()); ++i)
            if (menu_keys::selects(*key, menu_.fields[static_cast<std::size_t>(i)].select_key))
                return choose(i);
    }
}

int top_menu::choose(int index) {
    move_highlight(index);
    return menu_.fields[static_cast<std::size_t>(index)].select_key;
}

} // namespace mk
