// The window library's mouse operations over the display's pointer and the
// mouse as the front-end reports it. Cells are counted from 1 (row, column).
//
//  - init_mouse(): resets the mouse: pointer hidden and in the middle of
//    the screen, both press counts cleared. With a mouse present (the
//    front-end reports one) the present flag flips, as the start-up call sets
//    it and the shut-down call clears it; 1 when a mouse is there, else 0.
//    The middle is where get_mpos() says the pointer is, but the display
//    draws no pointer until the mouse has reported where it really is (or
//    set_mpos() put it on a cell).
//  - show_mouse()/hide_mouse(): one flag, not counted: one show undoes any
//    number of hides and one hide any number of shows. Without a mouse
//    (mpresent() false) show does nothing and hide does no harm. shown() is
//    the flag, whether or not the pointer can be drawn yet.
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

    int init_mouse();
    bool mpresent() const;
    void show_mouse();
    // Shows the pointer even without a mouse: the keyboard marking's cursor
    // is drawn as the pointer, so it must be seen with the keyboard alone.
    void show_pointer_anyway();
    void hide_mouse();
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
