// The mouse as the program's windows and marking use it, in the manner of a
// PC mouse driver: reset, show and hide the pointer, read its cell and the
// buttons, move it, and take the press count of a button. Positions are text
// cells counted from 1 (row, column); buttons bit 0 left, bit 1 right.
//  - The pointer's visibility is one flag, not a count: one show_mouse()
//    undoes any number of hide_mouse() calls, and the reverse. After
//    init_mouse() it is hidden.
//  - Without a mouse (mpresent() false) every operation does no harm: reads
//    give the last known state, and the pointer, which is drawn by the
//    program, can still be shown and placed (the keyboard marking shows its
//    cursor that way); callers that want nothing without a mouse test
//    mpresent() first.
#pragma once

#include <cstdint>

namespace mk {

class display_state;
struct input_queue;

class mouse_driver {
  public:
    struct position {
        int row = 1;
        int col = 1;
        int buttons = 0;
    };

    mouse_driver(display_state& display, input_queue& input) : display_(display), input_(input) {}

    // Resets the driver: pointer hidden, both press counts cleared. With a
    // mouse, mpresent() becomes true and the result is 1; else 0.
    int init_mouse(bool mouse_there);
    // Shut-down: pointer hidden, no mouse any more.
    void reset();
    bool mpresent() const { return present_; }

    void show_mouse();
    void hide_mouse();
    bool pointer_shown() const;

    position get_mpos() const;
    // Moves the pointer onto a cell (clamped onto the screen).
    void set_mpos(int row, int col);
    // Presses of button 0 (left) or 1 (right) since the last call for it.
    int get_mpressed(int button);

  private:
    display_state& display_;
    input_queue& input_;
    bool present_ = false;
};

} // namespace mk
