// The mouse operations: the pointer flag lives in the display state, the
// cell and the press counts in the input queue's mouse.
#include "platform/winkit/mouse_pointer.hpp"

#include "platform/display_state.hpp"
#include "platform/frontend/input_events.hpp"

namespace mk {

mouse_pointer::mouse_pointer(display_state& display, input_queue& input)
    : display_(display), input_(input) {}

bool mouse_pointer::reset_mouse() {
    display_.show_pointer(false);
    // A reset puts the pointer in the middle of the screen, as a PC mouse
    // driver does. That is not where the mouse is: nothing is drawn there
    // until the mouse reports (the pump then moves the pointer onto its cell).
    const text_screen& screen = display_.text();
    display_.park_pointer(screen.width() / 2, screen.height() / 2);
    const pointer_state p = display_.pointer();
    input_.mouse.reset(p.col, p.row);
    return input_.mouse_available;
}

bool mouse_pointer::attach_mouse() {
    // Whether there is a mouse is settled now: one that a front-end only
    // finds later is not taken into use.
    present_ = reset_mouse();
    return present_;
}

void mouse_pointer::detach_mouse() {
    reset_mouse();
    present_ = false;
}

bool mouse_pointer::mpresent() const {
    return present_ && input_.mouse_available;
}

void mouse_pointer::show_mouse() {
    if (mpresent()) display_.show_pointer(true);
}

void mouse_pointer::show_pointer_anyway() {
    display_.show_pointer(true);
}

void mouse_pointer::hide_mouse() {
    display_.show_pointer(false);
}

void mouse_pointer::hide_for_output() {
    if (hidden_by_output_) return;
    if (mpresent()) hide_mouse();
    hidden_by_output_ = true;
}

void mouse_pointer::show_for_menu() {
    display_.show_pointer(mpresent());
}

bool mouse_pointer::shown() const {
    return display_.pointer_on();
}

mouse_position mouse_pointer::get_mpos() const {
    return {input_.mouse.row() + 1, input_.mouse.col() + 1, input_.mouse.buttons()};
}

void mouse_pointer::set_mpos(int row, int col) {
    display_.move_pointer(col - 1, row - 1);
    const pointer_state p = display_.pointer();
    input_.mouse.place(p.col, p.row);
}

int mouse_pointer::get_mpressed(int button) {
    return input_.mouse.take_presses(button == 1 ? mouse_button::right : mouse_button::left);
}

} // namespace mk
