// What a front-end reads from the user: keys as a PC BIOS delivers them, and
// mouse reports as text cells and buttons. Keys queue up in order; the mouse
// is kept as a mouse driver keeps it: the pointer's cell, the buttons held,
// the presses of each button counted until someone takes them, and whether
// the mouse has said where it is since the last reset (a terminal reports
// nothing until the mouse moves or clicks over it).
#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/frontend/pc_key.hpp"

namespace mk {

// Button bits, as the mouse driver reports them.
namespace mouse_button {
inline constexpr std::uint8_t left = 1;
inline constexpr std::uint8_t right = 2;
inline constexpr std::uint8_t both = left | right;
} // namespace mouse_button

// One report from the front-end: where the pointer is, which buttons are
// down, how many presses of each arrived with this report, and whether the
// pointer moved to get here.
struct mouse_report {
    int col = 0; // 0-based text cell
    int row = 0;
    std::uint8_t buttons = 0; // mouse_button bits held down
    std::uint8_t left_presses = 0;
    std::uint8_t right_presses = 0;
    bool moved = false;
    bool operator==(const mouse_report&) const = default;
};

class mouse_state {
  public:
    static constexpr int max_presses = 0x7FFF;

    void apply(const mouse_report& r) {
        moved_ = moved_ || r.moved || r.col != col_ || r.row != row_;
        col_ = r.col;
        row_ = r.row;
        buttons_ = r.buttons & mouse_button::both;
        left_presses_ = std::min(left_presses_ + r.left_presses, max_presses);
        right_presses_ = std::min(right_presses_ + r.right_presses, max_presses);
        reported_ = true;
    }
    int col() const { return col_; }
    int row() const { return row_; }
    std::uint8_t buttons() const { return buttons_; }
    // Presses of one button since the last call for it (which clears them).
    int take_presses(std::uint8_t button) {
        int& count = button == mouse_button::right ? right_presses_ : left_presses_;
        const int n = count;
        count = 0;
        return n;
    }
    // Whether a press is counted and not yet taken (the count stays).
    bool pressed() const { return left_presses_ > 0 || right_presses_ > 0; }
    // True once after the pointer moved.
    bool take_moved() {
        const bool m = moved_;
        moved_ = false;
        return m;
    }
    // Forgets counted presses (a dialog opening ignores earlier clicks).
    void clear_presses() { left_presses_ = right_presses_ = 0; }
    // Puts the pointer on a cell, as a mouse driver's set-position call does;
    // this is no motion of the user's.
    void place(int col, int row) {
        col_ = col;
        row_ = row;
    }
    // A driver reset: the pointer put on a cell, the press counts cleared,
    // and where the mouse really is unknown until its next report.
    void reset(int col, int row) {
        place(col, row);
        clear_presses();
        reported_ = false;
    }
    // Whether a report has come since the last reset: the cell is the mouse's.
    bool reported() const { return reported_; }

  private:
    int col_ = 0;
    int row_ = 0;
    std::uint8_t buttons_ = 0;
    int left_presses_ = 0;
    int right_presses_ = 0;
    bool moved_ = false;
    bool reported_ = false;
};

// Everything the front-end has read and nobody has handled yet.
struct input_queue {
    key_queue keys;
    mouse_state mouse;
    // Whether the front-end has a mouse at all (no mouse: no reports).
    bool mouse_available = false;

    void push(pc_key k) { keys.push(k); }
    void push(const mouse_report& r) { mouse.apply(r); }
};

} // namespace mk
