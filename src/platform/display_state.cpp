// The presented-state bookkeeping of the display: damage in, cleared on present.
#include "platform/display_state.hpp"

#include <algorithm>

namespace mk {

void display_state::move_pointer(int col, int row) {
    // Cells count from 0: on 80 columns, 80 becomes 79. The screen must have at least one cell,
    // since clamp needs its bounds in order.
    pointer_.col = std::clamp(col, 0, text().width() - 1);
    pointer_.row = std::clamp(row, 0, text().height() - 1);
    pointer_placed_ = true;
}

void display_state::park_pointer(int col, int row) {
    // move_pointer() marks the pointer as placed, so the flag is cleared after it.
    move_pointer(col, row);
    pointer_placed_ = false;
}

bool display_state::cursor_changed() const {
    return cursor_visible_ != presented_cursor_visible_ ||
           con_.cursor_column() != presented_cursor_col_ ||
           con_.cursor_row() != presented_cursor_row_;
}

bool display_state::changed() const {
    return text_damaged() || frame_damaged() || shown_changed() || cursor_changed() ||
           pointer_changed() || bell_pending();
}

void display_state::presented() {
    con_.screen().clear_damage();
    frame_.clear_damage();
    presented_shown_ = shown_;
    presented_cursor_visible_ = cursor_visible_;
    presented_cursor_col_ = con_.cursor_column();
    presented_cursor_row_ = con_.cursor_row();
    // The count is remembered, not reset, so several BELs between two presents are one pending
    // bell.
    presented_bells_ = con_.bell_count();
    presented_pointer_ = pointer();
}

} // namespace mk
