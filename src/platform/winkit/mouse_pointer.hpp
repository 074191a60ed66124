// The window library's mouse operations over the display's pointer and the
// mouse as the front-end reports it. Cells are counted from 1 (row, column).
//
//  - reset_mouse(): the mouse driver's reset: pointer hidden and in the
//    middle of the screen, both press counts cleared; true when the
//    front-end has a mouse. The middle is where get_mpos() says the pointer
//    is, but the display draws no pointer until the mouse has reported where
//    it really is (or set_mpos() put it on a cell).
//  - attach_mouse(): start-up: a reset, and the mouse is in use from now on
//    if the front-end has one (mpresent()); true when it has.
//    detach_mouse(): shut-down: a reset, and the mouse is in use no more.
//  - show_mouse()/hide_mouse(): one flag, not counted: one show undoes any
//    number of hides and one hide any number of shows. Without a mouse
//    (mpresent() false) show does nothing and hide does no harm. shown() is
//    the flag, whether or not the pointer can be drawn yet.
//  - show_for_menu(): a menu or dialog opens: the pointer is shown when
//    there is a mouse to click with (also after output hid it), else put
//    away (the keyboard marking's cursor, shown without a mouse, does not
//    stay on over a menu). The pointer is drawn over the screen's cells by
//    the front-end, so drawing windows needs no hiding around it.
//  - get_mpos(): the pointer's cell and the buttons held (bit 0 left, bit 1
//    right); set_mpos() puts the pointer on a cell (clamped to the screen).
//  - get_mpressed(button): presses of button 0 (left) or 1 (right) since the
//    last call for it, which clears the count.
//  - hidden by output: terminal text hides the pointer once (hide_for_output)
//    and marks it so; whoever shows it again for the user (the mouse moving,
//    the keyboard marking) clears the mark. The keyboard marking's Esc sets
//    it, so the next mouse move shows the pointer again. The pointer keeps
//    this fact; nothing else holds a copy of it.
#pragma once

namespace mk {

class display_state;
struct input_queue;

struct mouse_position {
    int row = 1;
    int col = 1;
    int buttons = 0;
};

class mouse_pointer {
  public:
    mouse_pointer(display_state& display, input_queue& input);

    bool reset_mouse();
    bool attach_mouse();
    void detach_mouse();
    bool mpresent() const;
    void show_mouse();
    // Shows the pointer even without a mouse: the keyboard marking's cursor
    // is drawn as the pointer, so it must be seen with the keyboard alone.
    void show_pointer_anyway();
    void hide_mouse();
    void show_for_menu();
    bool shown() const;
    mouse_position get_mpos() const;
    void set_mpos(int row, int col);
    int get_mpressed(int button);

    // Terminal text is about to be written: the pointer is hidden, if
    // output has not hidden it already.
    void hide_for_output();
    bool hidden_by_output() const { return hidden_by_output_; }
    void set_hidden_by_output() { hidden_by_output_ = true; }
    void clear_hidden_by_output() { hidden_by_output_ = false; }

  private:
    display_state& display_;
    input_queue& input_;
    bool present_ = false;
    bool hidden_by_output_ = false;
};

} // namespace mk
