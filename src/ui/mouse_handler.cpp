#include "ui/mouse_handler.hpp"

#include "display/copy_region.hpp"
#include "display/terminal_hooks.hpp"
#include "platform/winkit/mouse_pointer.hpp"

namespace mk {

mouse_handler::mouse_handler(mouse_pointer& mouse, copy_region& region,
                             const graphics_text_hook& graphics)
    : mouse_(mouse), region_(region), graphics_(graphics) {}

int mouse_handler::mouse_event() {
    if (!mouse_.mpresent() || graphics_.graphics_shown()) return 0;
    const mouse_position p = mouse_.get_mpos();
    // A button change carries the cell it happened on: it is taken as a move
    // to that cell first, so a press starts the region where it was even
    // when no motion report came before it (a terminal that reports motion
    // only with a button held, the first press after start-up).
    move_to(p.col - 1, p.row - 1);
    if (p.buttons != btn_state_) {
        btn_state_ = static_cast<std::int16_t>(p.buttons);
        if (mouse_.hidden_by_output()) {
            mouse_.show_mouse();
            mouse_.clear_hidden_by_output();
        }
        return 1;
    }
    return 0;
}

void mouse_handler::move_to(int x, int y) {
    if (x != mouse_x_ || y != mouse_y_) {
        if (mouse_.hidden_by_output()) {
            // Text was written since the pointer was shown: a drag in
            // progress is abandoned with its highlight.
            mouse_.show_mouse();
            mouse_.clear_hidden_by_output();
            marking_flag_ = 0;
            region_.clear_copy_region();
        }
        if (marking_flag_ != 0) region_.mark_copy_region(x, y);
    }
    mouse_x_ = static_cast<std::int16_t>(x);
    mouse_y_ = static_cast<std::int16_t>(y);
}

void mouse_handler::process_mouse_event() {
    if ((btn_state_ & 1) != 0) {
        region_.start_copy_region(mouse_x_, mouse_y_);
        marking_flag_ = 1;
    } else {
        region_.end_copy_region();
        marking_flag_ = 0;
    }
}

} // namespace mk
