// The terminal front-end (ncursesw): shows the PC text screen from the
// terminal's top-left cell with CP437 glyphs and the PC colours, the cursor,
// the mouse pointer (as a cell in swapped colours) and the bell; shows the
// pixel screen with half-block symbols, scaled to fit with a 4:3 shape; reads
// the terminal's keys as PC key codes and its mouse reports as PC cells.
//  - Only the damage is drawn: the text rows the display state marks, the
//    cells of the picture its rectangles cover, the cells the pointer left
//    and entered. A present without damage writes nothing at all.
//  - 40-column mode gives every PC cell two terminal columns; mode 64 has 50
//    rows. A terminal too small for the text screen shows a centred notice
//    until it is resized large enough.
//  - A resize (KEY_RESIZE, read with the input) asks for a full redraw at
//    the next present (redraw_pending()).
//  - The mouse: ncurses' press and release reports, button-motion tracking
//    (mode 1002) for drags, SGR coordinates where the terminfo entry's kmous
//    says the terminal sends them; all reset at shutdown.
//  - A terminal that hangs up is noticed at the next read (lost()).
// Opening fails with a message (not a terminal, unknown TERM); shutdown()
// gives the terminal back as it was and may be called more than once.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend/frontend.hpp"
#include "platform/frontend/terminal/block_layout.hpp"
#include "platform/frontend/terminal/terminal_keys.hpp"
#include "platform/frontend/terminal/terminal_mouse.hpp"
#include "platform/frontend/terminal/terminal_palette.hpp"

struct screen; // ncurses' SCREEN

namespace mk {

struct terminal_options {
    int in_fd = 0;
    int out_fd = 1;
    std::string term; // terminal type; empty: $TERM
    bool mouse = true;
};

class terminal_frontend final : public frontend {
  public:
    // The front-end on the given terminal, or nullptr with error set.
    static std::unique_ptr<terminal_frontend> open(const terminal_options& options,
                                                   std::string& error);
    // Whether open() could take the terminal (terminals on both descriptors,
    // a terminal type set), without taking it; error says why not.
    static bool usable(const terminal_options& options, std::string& error);
    ~terminal_frontend() override;
    terminal_frontend(const terminal_frontend&) = delete;
    terminal_frontend& operator=(const terminal_frontend&) = delete;

    void read_input(input_queue& in) override;
    void present(const display_state& display) override;
    void wait(std::span<const int> fds, int timeout_ms) override;
    bool has_mouse() const override { return mouse_on_; }
    bool lost() const override { return lost_; }
    void shutdown() override;
    // A resize made what the terminal shows unknown: present everything.
    bool redraw_pending() const override { return full_redraw_ && presented_; }

    const terminal_palette& palette() const { return palette_; }
    // Notice shown while the terminal is smaller than the PC screen.
    static std::string too_small_notice(int need_cols, int need_rows, int have_cols, int have_rows);

  private:
    terminal_frontend(::screen* scr, std::FILE* out, std::FILE* in, int in_fd,
                      std::uint8_t backspace_byte, bool other_keys);
    void set_up_colours();
    void set_up_mouse();
    void bind_terminal_keys();
    void bind_sequence(const char* sequence, pc_key key);
    void bind_capability(const char* capname, pc_key key);
    void read_mouse(input_queue& in);
    void check_hang_up();

    void present_text(const display_state& display);
    void present_picture(const display_state& display);
    void draw_text_cell(int col, int row);
    void draw_cell(int col, int row, cell c);
    void draw_block(int term_col, int term_row, std::uint8_t top, std::uint8_t bottom);
    int block_pair(std::uint8_t top, std::uint8_t bottom);
    void draw_notice();
    void place_cursor(const display_state& display);
    bool fits() const;
    void repaint_text();

    ::screen* screen_ = nullptr;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    int in_fd_ = -1;
    bool active_ = false;
    bool lost_ = false;
    bool other_keys_ = false; // modifyOtherKeys was switched on at start
    bool mouse_on_ = false;
    terminal_palette palette_{colour_caps{}};
    int block_pair_base_ = 0; // first of 256 pairs for picture colours; 0: none
    terminal_key_decoder decoder_;
    terminal_mouse_decoder mouse_;
    int next_key_code_ = 0;

    // What the terminal shows: the PC text screen as last presented.
    std::vector<cell> shown_;
    int width_ = 0;
    int height_ = 0;
    int cell_cols_ = 1; // terminal columns per PC cell
    pointer_state pointer_{};
    int cursor_visibility_ = -1;
    bool presented_ = false;
    bool full_redraw_ = true;
    bool notice_shown_ = false;
    bool picture_shown_ = false;
    block_layout layout_{};
};

} // namespace mk
