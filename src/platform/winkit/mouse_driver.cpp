/*
 * Translates between callers that count cells from 1 and pointer state that counts from 0.
 * Visibility is kept in the display state, the cell and press counts in the input queue's mouse;
 * only the presence flag is held here.
 */
#include "platform/winkit/mouse_driver.hpp"

#include "platform/display_state.hpp"
#include "platform/frontend/input_events.hpp"

namespace mk {

int mouse_driver::init_mouse(bool mouse_there) {
    display_.show_pointer(false);
    input_.mouse.clear_presses();
    present_ = mouse_there;
    return present_ ? 1 : 0;
}

void mouse_driver::reset() {
    display_.show_pointer(false);
    input_.mouse.clear_presses();
    present_ = false;
}

void mouse_driver::show_mouse() {
    display_.show_pointer(true);
}

void mouse_driver::hide_mouse() {
    display_.show_pointer(false);
}

bool mouse_driver::pointer_shown() const {
    return display_.pointer().shown;
}

mouse_driver::position mouse_driver::get_mpos() const {
    return {input_.mouse.row() + 1, input_.mouse.col() + 1, input_.mouse.buttons()};
}

void mouse_driver::set_mpos(int row, int col) {
    display_.move_pointer(col - 1, row - 1);
    // The cell is read back because the display may have clamped it; the mouse record then agrees
    // with the pointer.
    const pointer_state p = display_.pointer();
    input_.mouse.warp(p.col, p.row);
}

int mouse_driver::get_mpressed(int button) {
    return input_.mouse.take_presses(button == 1 ? mouse_button::right : mouse_button::left);
}

} // namespace mk
