/*
 * Turns key bytes into moves of a zero-based cell cursor and passes the result on to the mouse
 * pointer and the copy region. set_keyboard_marking has to come first, since process_mark_key does
 * not test marking_ itself. Until started_ is set a key only moves the pointer; after that each
 * key except Esc stretches the region to the cursor.
 */
#include "keyboard/keyboard_marking.hpp"

#include "display/copy_region.hpp"
#include "platform/screen/text_screen.hpp"
#include "platform/winkit/mouse_pointer.hpp"

namespace mk {

namespace {
constexpr std::uint8_t key_left = 0x4B, key_right = 0x4D, key_up = 0x48, key_down = 0x50;
constexpr std::uint8_t key_esc = 0x1B, key_enter = 0x0D;
} // namespace

keyboard_marking::keyboard_marking(copy_region& region, mouse_pointer& mouse,
                                   const text_screen& screen)
    : region_(region), mouse_(mouse), screen_(screen) {}

void keyboard_marking::set_keyboard_marking() {
    marking_ = true;
    key_x_ = 0;
    key_y_ = 0;
    mouse_.set_mpos(1, 1);
    mouse_.show_pointer_anyway();
    region_.clear_copy_region();
}

void keyboard_marking::process_mark_key(std::uint8_t keypress) {
    const int width = screen_.width();
    const int height = screen_.height();
    // This runs before the switch, so the key still acts, but from the top-left cell: Right Arrow
    // ends at x 1, y 0.
    if (mouse_.hidden_by_output()) {
        started_ = false;
        mouse_.clear_hidden_by_output();
        region_.clear_copy_region();
        mouse_.show_pointer_anyway();
        key_x_ = 0;
        key_y_ = 0;
    }
    switch (keypress) {
    case key_left:
        // With width 80, Left Arrow at x 0, y 3 goes to x 79, y 2; at x 0, y 0 it does nothing.
        if (key_x_ > 0) {
            --key_x_;
        } else if (key_y_ > 0) {
            key_x_ = width - 1;
            --key_y_;
        }
        break;
    case key_right:
        if (key_x_ < width - 1) {
            ++key_x_;
        } else if (key_y_ < height - 1) {
            key_x_ = 0;
            ++key_y_;
        }
        break;
    case key_up:
        if (key_y_ > 0) --key_y_;
        break;
    case key_down:
        if (key_y_ < height - 1) ++key_y_;
        break;
    case key_esc:
        mouse_.set_hidden_by_output();
        mouse_.hide_mouse();
        if (started_) {
            region_.end_copy_region();
            region_.clear_copy_region();
        }
        marking_ = false;
        started_ = false;
        return;
    default:
        break;
    }
    if (!started_) {
        // set_mpos takes row before column, both counted from 1: x 4, y 2 becomes set_mpos(3, 5).
        mouse_.set_mpos(key_y_ + 1, key_x_ + 1);
        if (keypress == key_enter) {
            started_ = true;
            region_.start_copy_region(key_x_, key_y_);
        }
        return;
    }
    // The region is extended before Enter is tested, so the cell under the cursor is included when
    // the marking ends.
    region_.mark_copy_region(key_x_, key_y_);
    if (keypress == key_enter) {
        marking_ = false;
        started_ = false;
        region_.end_copy_region();
    }
}

} // namespace mk
