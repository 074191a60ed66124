// Dragon OS9/GO51 emulation: the control bytes and two-byte ESC sequences of
// the Dragon's own OS-9 screen driver, carried out through the console on
// the 80 by 24 terminal window (the 25th screen row is outside it). One
// sequence carries a binary cursor address: ESC A, column byte, row byte,
// each counted from 0 and taken raw (a byte of 128 or more is negative and,
// like any position outside the window, leaves the cursor where it is).
//
// The scrolls work on the console's window as it stands: scroll_down moves
// the window's text up one row (blank bottom row), scroll_up moves it down
// one row (blank top row); the cursor keeps its window position. In the
// GO51 window (rows 1 to 24 at 80 columns) that is rows 1 to 24 of the
// screen, and row 25 is never touched.
#pragma once

#include <cstdint>
#include <span>

#include "config/text_colours.hpp"
#include "display/terminal_emulation.hpp"
#include "platform/screen/console.hpp"

namespace mk {

// Parser states; the values are the documented levels.
enum class go51_level : std::int16_t {
    ground = 0,    // no sequence under way
    escape = 1,    // ESC received
    address_x = 2, // ESC A received: the column byte follows
    address_y = 3, // column byte received: the row byte follows
};

class go51_emulation final : public terminal_emulation {
  public:
    go51_emulation(console& con, text_colours colours);

    // 1 for the bytes that go to the emulation even outside a sequence:
    // 7, 8, 9, 11, 12 and 27.
    int go51_detect(std::uint8_t textcr) const {
        constexpr unsigned selected =
            (1u << 7) | (1u << 8) | (1u << 9) | (1u << 11) | (1u << 12) | (1u << 27);
        return textcr < 32 ? static_cast<int>((selected >> textcr) & 1u) : 0;
    }
    // 1 while a sequence is under way.
    int go51_in_progress() const { return level_ != go51_level::ground ? 1 : 0; }
    // Feeds one byte.
    void process_go51_sequence(std::uint8_t textcr);

    // As a terminal emulation: go51_detect selects, go51_in_progress is the
    // sequence under way, process_go51_sequence takes the bytes. A run's
    // bytes outside a sequence that go51_detect does not select go to the
    // console a stretch at a time.
    bool selects(std::uint8_t b) const override { return go51_detect(b) != 0; }
    bool in_sequence() const override { return go51_in_progress() != 0; }
    void feed(std::uint8_t b) override {
        if (in_sequence() || selects(b))
            process_go51_sequence(b);
        else
            con_.cprintf(b);
    }
    void feed_run(std::span<const std::uint8_t> run) override;

    // The window's text moves up one row; the new bottom row is blank.
    void scroll_down();
    // The window's text moves down one row; the new top row is blank.
    void scroll_up();

    go51_level level() const { return level_; }
    std::int16_t new_x() const { return new_x_; }
    std::int16_t new_y() const { return new_y_; }

  private:
    void process_control(std::uint8_t textcr);
    void process_escape(std::uint8_t textcr);
    void cursor_forward(int x, int y);
    void reverse_index(int x, int y);
    void cursor_down(int x, int y);
    void erase_to_end_of_window(int x, int y);
    void reverse_on();
    void reverse_off();

    console& con_;
    text_colours colours_;
    go51_level level_ = go51_level::ground;
    std::int16_t new_x_ = 0;
    std::int16_t new_y_ = 0;
};

} // namespace mk
