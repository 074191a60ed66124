// Marking a screen region with the keyboard, for Copy and Export: Mark
// (action code 1) puts a marking cursor on the top-left cell, shown as the
// mouse pointer; the arrows move it (H, K, M and P act as the arrows, since
// the byte is compared as it came: a scan code or a character), wrapping at
// the row ends; the first Enter fixes the region's first corner, the second
// ends the marking with the region selected; Esc ends it with nothing
// selected. Text written to the screen meanwhile sends the next key back to
// the top-left cell with no corner fixed.
#pragma once

#include <cstdint>

namespace mk {

class copy_region;
class mouse_pointer;
class text_screen;

class keyboard_marking {
  public:
    keyboard_marking(copy_region& region, mouse_pointer& mouse, const text_screen& screen);

    void set_keyboard_marking();
    void process_mark_key(std::uint8_t keypress);
    bool marking() const { return marking_; }
    int key_x() const { return key_x_; }
    int key_y() const { return key_y_; }

  private:
    copy_region& region_;
    mouse_pointer& mouse_;
    const text_screen& screen_;
    bool marking_ = false;
    bool started_ = false;
    int key_x_ = 0;
    int key_y_ = 0;
};

} // namespace mk
