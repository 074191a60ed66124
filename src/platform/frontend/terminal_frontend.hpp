// The terminal front-end (ncursesw): shows the PC text screen from the
// terminal's top-left cell with CP437 glyphs and the PC colours, the cursor
// and the bell, and reads the terminal's keys as PC key codes.
//  - Only cells that changed since the last present are drawn; a present with
//    the same screen generation, cursor and bell count does nothing at all.
//  - 40-column mode gives every PC cell two terminal columns; mode 64 has 50
//    rows. A terminal too small for the screen shows a centred notice until
//    it is resized large enough.
//  - A resize (KEY_RESIZE, read with the input) redraws everything at once.
// Opening fails with a message (not a terminal, unknown TERM); shutdown()
// gives the terminal back as it was and may be called more than once.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend/frontend.hpp"
#include "platform/frontend/terminal_keys.hpp"
#include "platform/frontend/terminal_palette.hpp"

struct screen; // ncurses' SCREEN

namespace mk {

struct terminal_options {
    int in_fd = 0;
    int out_fd = 1;
    std::string term; // terminal type; empty: $TERM
};

class terminal_frontend final : public frontend {
  public:
    // The front-end on the given terminal, or nullptr with error set.
    static std::unique_ptr<terminal_frontend> open(const terminal_options& options,
                                                   std::string& error);
    ~terminal_frontend() override;
    terminal_frontend(const terminal_frontend&) = delete;
    terminal_frontend& operator=(const terminal_frontend&) = delete;

    void read_input(key_queue& keys) override;
    void present(const console& con) override;
    int input_fd() const override { return in_fd_; }
    void shutdown() override;

    const terminal_palette& palette() const { return palette_; }
    // Notice shown while the terminal is smaller than the PC screen.
    static std::string too_small_notice(int need_cols, int need_rows, int have_cols, int have_rows);

  private:
    terminal_frontend(::screen* scr, std::FILE* out, std::FILE* in, int in_fd,
                      std::uint8_t backspace_byte, bool other_keys);
    void set_up_colours();
    void bind_terminal_keys();
    void bind_sequence(const char* sequence, pc_key key);
    void bind_capability(const char* capname, pc_key key);
    void draw_cell(int col, int row, cell c);
    void draw_notice();
    void place_cursor();
    bool fits() const;
    void repaint_all();
    void handle_resize();

    ::screen* screen_ = nullptr;
    std::FILE* out_ = nullptr;
    std::FILE* in_ = nullptr;
    int in_fd_ = -1;
    bool active_ = false;
    bool other_keys_ = false; // modifyOtherKeys was switched on at start
    terminal_palette palette_{colour_caps{}};
    terminal_key_decoder decoder_;
    int next_key_code_ = 0;

    // What the terminal shows: the PC screen as last presented.
    std::vector<cell> shown_;
    int width_ = 0;
    int height_ = 0;
    int cell_cols_ = 1; // terminal columns per PC cell
    int cursor_col_ = -1;
    int cursor_row_ = -1;
    int cursor_visibility_ = -1;
    std::uint64_t generation_ = 0;
    std::uint64_t bells_ = 0;
    bool presented_ = false;
    bool full_redraw_ = true;
    bool notice_shown_ = false;
};

} // namespace mk
