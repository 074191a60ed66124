/*
 * Shows a scrolling list in a text window and turns key values into moves of the bar or a result.
 * top_ and bar_ are indexes into the entries, and after each move the bar lies within the rows_
 * entries from top_ on. get_pick_list() feeds keys to handle_key(), which changes the position
 * through move_to(), and that redraws the whole list. make_pick_list() has to come first, since it
 * sets the descriptor, the window and the position they share.
 */
#include "platform/winkit/pick_list.hpp"

#include <algorithm>

#include "platform/frontend/input_events.hpp"
#include "platform/winkit/key_input.hpp"

namespace mk {

pick_list::pick_list(console& con, key_input& keys, const mouse_state& mouse)
    : con_(con), keys_(keys), mouse_(mouse) {}

void pick_list::make_pick_list(const pick_list_desc& desc) {
    close();
    desc_ = desc;
    window_.emplace(con_, desc_.area, desc_.text, desc_.style, desc_.border);
    if (!desc_.title.empty())
        window_->title(text_window::title_row::top, text_window::title_place::centre, desc_.title,
                       desc_.title_colours);
    // The two border rows are taken off: top 5 and bottom 10 leave 4 rows. At least one row is
    // kept, so paging still moves the bar.
    rows_ = std::max(desc_.area.bottom - desc_.area.top - 1, 1);
    const int count = static_cast<int>(desc_.entries.size());
    bar_ = std::clamp(desc_.start, 0, std::max(count - 1, 0));
    top_ = bar_;
    draw();
}

void pick_list::close() {
    window_.reset();
}

void pick_list::draw() {
    if (!window_) return;
    const int inside = desc_.area.right - desc_.area.left - 1;
    // Holding the indent within the inside width keeps the unsigned subtraction for room below
    // from wrapping.
    const int indent = std::clamp(desc_.entry_col - 1, 0, std::max(inside, 0));
    const int count = static_cast<int>(desc_.entries.size());
    for (int row = 1; row <= rows_; ++row) {
        const int entry = top_ + row - 1;
        std::string line(static_cast<std::size_t>(std::max(inside, 0)), ' ');
        if (entry < count) {
            const std::string& text = desc_.entries[static_cast<std::size_t>(entry)];
            const auto room = line.size() - static_cast<std::size_t>(indent);
            line.replace(static_cast<std::size_t>(indent), std::min(text.size(), room),
                         text.substr(0, room));
        }
        // The test against count matters for an empty list, where bar_ is 0 and the first row
        // would otherwise be lit.
        window_->set_colours(entry == bar_ && entry < count ? desc_.bar : desc_.text);
        window_->put(row, 1, line);
    }
    window_->set_colours(desc_.text);
}

// Example of a page down with 10 entries, 4 rows, and top_ and bar_ both 4: entry is 8, top_ would
// become 8 but is held to 6, so the bar ends on the third row.
void pick_list::move_to(int entry, bool page) {
    const int count = static_cast<int>(desc_.entries.size());
    // An empty list must leave here, as the clamp below would get an upper bound under its lower
    // one.
    if (count == 0) return;
    entry = std::clamp(entry, 0, count - 1);
    if (entry == bar_) return;
    // A page scrolls the list with the bar, so the bar keeps its row as far
    // as the list's ends allow (a list opened near its end may show blank
    // rows below it; a page down does not scroll it further).
    if (page) top_ = std::clamp(top_ + entry - bar_, 0, std::max(top_, std::max(count - rows_, 0)));
    bar_ = entry;
    if (bar_ < top_) top_ = bar_;
    // Scrolls just far enough: with 4 rows and top_ 0, moving to entry 4 makes top_ 1.
    if (bar_ >= top_ + rows_) top_ = bar_ - rows_ + 1;
    draw();
}

std::optional<int> pick_list::entry_at_pointer() const {
    if (!window_ || !window_->shown()) return std::nullopt;
    const int row = mouse_.row() + 1; // screen cells counted from 1
    const int col = mouse_.col() + 1;
    const window_rect& a = desc_.area;
    if (row <= a.top || row >= a.bottom || col <= a.left || col >= a.right) return std::nullopt;
    // With the top border on row 5, a click on row 6 gives top_ itself.
    const int entry = top_ + row - a.top - 1;
    if (entry >= static_cast<int>(desc_.entries.size())) return std::nullopt;
    return entry;
}

std::optional<int> pick_list::handle_key(int key) {
    const bool empty = desc_.entries.empty();
    switch (key) {
    case key_up:
        move_to(bar_ - 1, false);
        return std::nullopt;
    case key_down:
        move_to(bar_ + 1, false);
        return std::nullopt;
    case key_page_up:
        move_to(bar_ - rows_, true);
        return std::nullopt;
    case key_page_down:
        move_to(bar_ + rows_, true);
        return std::nullopt;
    case key_input::enter:
    case key_input::click_both:
        // bar_ is 0 even without entries, so returning it would name an entry that does not exist.
        if (empty) return std::nullopt;
        return bar_;
    case key_input::click_left:
        if (const auto entry = entry_at_pointer()) {
            // The bar follows the click before the index is returned, so selected() agrees with
            // the result.
            move_to(*entry, false);
            return *entry;
        }
        return std::nullopt;
    case key_esc:
    case key_input::click_right:
        return none;
    default:
        return std::nullopt;
    }
}

int pick_list::get_pick_list() {
    while (true) {
        const auto key = keys_.read(-1);
        if (!key) return none; // the program is stopping
        if (const auto result = handle_key(*key)) return *result;
    }
}

} // namespace mk
