// Turns the terminal's mouse reports, as ncurses decodes them, into mouse
// reports in PC text cells. Pure logic, testable without a terminal:
//  - only the left and right buttons count; the middle button and the wheel
//    are dropped, and so is a report that carries nothing else;
//  - drags arrive as position reports without button bits, so the buttons
//    held are kept here from the presses and releases;
//  - terminal cells become PC cells (two terminal columns per cell in the
//    40-column mode), clamped onto the PC screen; a report with a negative
//    position (garbled or truncated) is dropped.
#pragma once

#include <cstdint>
#include <optional>

#include "platform/frontend/input_events.hpp"

namespace mk {

// One terminal report: what ncurses' MEVENT says, in plain fields.
struct terminal_mouse_input {
    int x = 0; // terminal column, 0-based
    int y = 0; // terminal row
    bool left_press = false, left_release = false;
    bool right_press = false, right_release = false;
    bool position = false; // a motion report
};

class terminal_mouse_decoder {
  public:
    // screen_cols, screen_rows: the PC screen; cell_cols: terminal columns per PC cell.
    std::optional<mouse_report> decode(const terminal_mouse_input& in, int screen_cols,
                                       int screen_rows, int cell_cols);
    std::uint8_t buttons() const { return buttons_; }

  private:
    std::uint8_t buttons_ = 0;
    int last_col_ = -1;
    int last_row_ = -1;
};

} // namespace mk
