// The mouse over the terminal screen, polled once a pass by the main loop:
// dragging with the left button marks a region for Copy and Export, and any
// mouse activity brings back the pointer after terminal output hid it.
//  - mouse_event(): 1 when the buttons changed since the last call, else 0.
//    A move with terminal output since the pointer was shown shows it again
//    and abandons a drag; a move during a drag moves the region's end. A
//    button change on another cell is that move first, then the change, so
//    a press starts and a release ends the region on its own cell. Nothing
//    while graphics is shown or without a mouse.
//  - process_mouse_event(): left button down starts a region at the last
//    stored cell; any other change ends it (a right-button change while the
//    left is held starts afresh).
// Moving the mouse is never activity for the screen saver.
#pragma once

#include <cstdint>

namespace mk {

class copy_region;
class graphics_text_hook;
class mouse_pointer;

class mouse_handler {
  public:
    // graphics: whether the Dragon's graphics screen is shown.
    mouse_handler(mouse_pointer& mouse, copy_region& region, const graphics_text_hook& graphics);

    int mouse_event();
    void process_mouse_event();

    bool marking() const { return marking_flag_ != 0; }

  private:
    // The pointer seen on cell (x, y): the drag follows it.
    void move_to(int x, int y);

    mouse_pointer& mouse_;
    copy_region& region_;
    const graphics_text_hook& graphics_;
    std::int16_t btn_state_ = 0;
    std::int16_t mouse_x_ = 0;
    std::int16_t mouse_y_ = 0;
    std::uint8_t marking_flag_ = 0;
};

} // namespace mk
