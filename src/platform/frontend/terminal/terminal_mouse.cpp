/*
 * Folds one terminal report at a time into the button state and last cell that the decoder keeps
 * between calls. Each result depends on the reports before it, so they must be fed in order of
 * arrival.
 */
#include "platform/frontend/terminal/terminal_mouse.hpp"

#include <algorithm>

namespace mk {

std::optional<mouse_report> terminal_mouse_decoder::decode(const terminal_mouse_input& in,
                                                           int screen_cols, int screen_rows,
                                                           int cell_cols) {
    const bool buttons_event =
        in.left_press || in.left_release || in.right_press || in.right_release;
    if (!buttons_event && !in.position) return std::nullopt;
    if (in.x < 0 || in.y < 0 || screen_cols < 1 || screen_rows < 1) return std::nullopt;
    mouse_report r;
    // In 40-column mode with cell_cols 2, x = 79 gives column 39, and x = 90 is clamped to 39.
    r.col = std::min(in.x / std::max(cell_cols, 1), screen_cols - 1);
    r.row = std::min(in.y, screen_rows - 1);
    if (in.left_press) {
        buttons_ |= mouse_button::left;
        r.left_presses = 1;
    }
    if (in.right_press) {
        buttons_ |= mouse_button::right;
        r.right_presses = 1;
    }
    if (in.left_release) buttons_ &= static_cast<std::uint8_t>(~mouse_button::left);
    if (in.right_release) buttons_ &= static_cast<std::uint8_t>(~mouse_button::right);
    r.buttons = buttons_;
    // The last cell starts at -1, so the first accepted report counts as moved.
    r.moved = r.col != last_col_ || r.row != last_row_;
    last_col_ = r.col;
    last_row_ = r.row;
    return r;
}

} // namespace mk
