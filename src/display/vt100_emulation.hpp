// DEC VT100 emulation: a byte-at-a-time parser over the Dragon's terminal
// text that drives the console only through its operations. It acts on
// cursor movement and addressing, erasing, attributes shown as colours, a
// scrolling region, tab stops, cursor save/restore and reset; the rest of the
// VT100 repertoire is consumed and ignored. It never answers the Dragon.
//
// Quirks the Dragon-side software sees and that are kept on purpose:
//  - ESC [ n A / B / C / D compute their target from the 1-based cursor and
//    add 1: B and C move n + 1 cells, A and D move n - 1 cells (n = 0 moves
//    one cell the "wrong" way). A target outside the window does not move
//    the cursor at all.
//  - ESC [ r ; c H takes both numbers 0-based.
//  - Tab stops start every 9 columns (1-based columns 9, 18, ..., 72).
//  - ESC [ J compares window rows with the window's absolute bottom row, so
//    with the whole 25-row screen as window row 25 is never erased.
//  - ESC [ a ; b r makes the window rows a to b + 1 at 80 columns.
//  - ESC D / ESC M grow the region last recorded in win_info by one row at
//    the top / bottom.
//  - Colours are read from the configuration at the moment a sequence runs.
//
// Parameters: only five are held (numeric_param[0..4]). A ';' after the
// fifth parameter keeps param_count at 4, and digits of the sixth and later
// parameters are ignored, so they never change a stored value. A value
// saturates at 32767 instead of wrapping.
//
// ESC 8 with nothing saved by ESC 7 restores the configured colours (the
// cursor stays) rather than the all-zero attribute of an empty save, which
// would make following text black on black.
#pragma once

#include <array>
#include <cstdint>
#include <span>

#include "config/text_colours.hpp"
#include "display/terminal_emulation.hpp"
#include "platform/screen/console.hpp"

namespace mk {

// Parser states; the values are the documented levels.
enum class VT100_level : std::int16_t {
    ground = 0,         // no sequence under way
    escape = 1,         // ESC received
    csi_entry = 2,      // ESC [ received, nothing after it yet
    csi_param = 3,      // inside ESC [ (parameters being read)
    csi_question = 4,   // inside ESC [ ?
    charset = 5,        // ESC ( or ESC ): one designator byte follows
    hash = 6,           // ESC #: one byte follows
    one_byte_escape = 7 // a one-byte ESC sequence being carried out
};

class vt100_emulation final : public terminal_emulation {
  public:
    static constexpr int param_slots = 5;
    static constexpr int tab_columns = 80;
    static constexpr std::int16_t param_limit = 32767;

    vt100_emulation(console& con, text_colours colours);

    // 1 for the bytes that go to the emulation even outside a sequence:
    // 7, 8, 9, 11, 12, 15 and 27.
    int vt_detect(std::uint8_t textcr) const {
        constexpr unsigned selected =
            (1u << 7) | (1u << 8) | (1u << 9) | (1u << 11) | (1u << 12) | (1u << 15) | (1u << 27);
        return textcr < 32 ? static_cast<int>((selected >> textcr) & 1u) : 0;
    }
    // 1 while a sequence is under way.
    int vt_in_progress() const { return level_ != VT100_level::ground ? 1 : 0; }
    // Feeds one byte.
    void process_vt_sequence(std::uint8_t textcr);

    // As a terminal emulation: vt_detect selects, vt_in_progress is the
    // sequence under way, process_vt_sequence takes the bytes. A run's bytes
    // outside a sequence that vt_detect does not select go to the console a
    // stretch at a time.
    bool selects(std::uint8_t b) const override { return vt_detect(b) != 0; }
    bool in_sequence() const override { return vt_in_progress() != 0; }
    void feed(std::uint8_t b) override {
        if (in_sequence() || selects(b))
            process_vt_sequence(b);
        else
            con_.cprintf(b);
    }
    void feed_run(std::span<const std::uint8_t> run) override;

    VT100_level level() const { return level_; }
    bool tab_stop(int column0) const;
    std::int16_t tcolor() const { return tcolor_; }

  private:
    bool carry_out_control(std::uint8_t textcr);
    void init_numeric_param();
    void process_numeric_param(std::uint8_t digit);
    void process_sqr_bracket_sequence(std::uint8_t textcr);
    void process_question_mark_sequence(std::uint8_t textcr);
    void process_round_bracket_seq(std::uint8_t textcr);
    void process_hash_sequence(std::uint8_t textcr);
    void process_misc_sequence(std::uint8_t textcr);

    // Handlers of the final bytes.
    void horizontal_tab();
    void cursor_up(int x, int y, int n);
    void cursor_down(int x, int y, int n);
    void cursor_forward(int x, int y, int n);
    void cursor_backward(int x, int y, int n);
    void cursor_position(int row0, int column0);
    void erase_in_display(int x, int y, int how);
    void erase_in_line(int x, int y, int how);
    void tab_clear(int x, int how);
    void select_graphic_rendition();
    void set_scrolling_region(int top, int bottom);
    void reverse_colours();
    void normal_colours();
    void save_cursor();
    void restore_cursor();
    void grow_region_top(int x, int y);
    void grow_region_bottom(int x, int y);
    void reset_terminal();
    void blanks(int count);

    console& con_;
    text_colours colours_;
    VT100_level level_ = VT100_level::ground;
    std::array<std::int16_t, param_slots> numeric_param_{};
    std::int16_t param_count_ = 0;
    bool beyond_last_param_ = false;
    std::int16_t tcolor_ = 15;
    text_info saved_info_{};
    bool saved_ = false;
    text_info win_info_{};
    std::array<std::int16_t, tab_columns> tab_array_{};
};

} // namespace mk
