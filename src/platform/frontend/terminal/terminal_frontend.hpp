// The terminal front-end (ncursesw): shows the PC text screen from the
// terminal's top-left cell with CP437 glyphs and the PC colours, the cursor,
// the mouse pointer (as a cell in swapped colours) and the bell; shows the
// pixel screen through libchafa (sixel or kitty images, or block symbols in
// colour), scaled to fit with a 4:3 shape; reads the terminal's keys as PC
// key codes and its mouse reports as PC cells.
//  - Only the damage is drawn: the text rows the display state marks, the
//    cells of the picture its rectangles cover, the cells the pointer left
//    and entered. A present without damage writes nothing at all.
//  - The picture is drawn at most picture_frame_ms apart (about 30 frames a
//    second); damage that comes sooner is kept and drawn with the next frame
//    (redraw_pending() says so). Entering graphics, a new picture size and
//    a resized terminal draw the whole picture at once. Leaving graphics
//    removes the picture (kitty images included) and repaints the text.
//  - graphics auto_detect asks the terminal at open (terminal_query, a
//    bounded wait) and picks by its answers and the environment.
//  - 40-column mode gives every PC cell two terminal columns; mode 64 has 50
//    rows. A terminal too small for the text screen shows a centred notice
//    until it is resized large enough.
//  - A resize (KEY_RESIZE, read with the input) asks for a full redraw at
//    the next present (redraw_pending()).
//  - The mouse: ncurses' press and release reports, button-motion tracking
//    (mode 1002) for drags, SGR coordinates where the terminfo entry's kmous
//    says the terminal sends them; all reset at shutdown.
//  - Input is read at most max_inputs_per_read keys and reports a call, so
//    a large paste into the terminal leaves the link, the signals and the
//    screen their turn; the rest waits in the terminal for the next call.
//  - A terminal that hangs up is noticed at the next read (lost()).
// Opening fails with a message (not a terminal, unknown TERM); shutdown()
// gives the terminal back as it was and may be called more than once. It is
// meant as the program's last step: from then on SIGQUIT (the terminal's ^\,
// live again) is ignored, so a ^\ typed just after Quit cannot kill the
// program while it ends.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "platform/frontend/frontend.hpp"
#include "platform/frontend/terminal/chafa_picture.hpp"
#include "platform/frontend/terminal/graphics_choice.hpp"
#include "platform/frontend/terminal/picture_layout.hpp"
#include "platform/frontend/terminal/terminal_keys.hpp"
#include "platform/frontend/terminal/terminal_mouse.hpp"
#include "platform/frontend/terminal/terminal_palette.hpp"
#include "platform/host/clock_source.hpp"

struct screen; // ncurses' SCREEN

namespace mk {

struct terminal_options {
    int in_fd = 0;
    int out_fd = 1;
    std::string term; // terminal type; empty: $TERM
    bool mouse = true;
    // How pictures are drawn; auto_detect asks the terminal.
    graphics_mode graphics = graphics_mode::symbols;
    int query_timeout_ms = 300;
    // Times the picture frames; nullptr: the system's clock.
    const clock_source* clock = nullptr;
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
    // OSC 52: the terminal puts the text on the desktop's clipboard where it
    // accepts the sequence (xterm with its window ops allowed, tmux with
    // set-clipboard on); others ignore it.
    void copy_to_desktop(std::span<const std::uint8_t> text) override;
    bool lost() const override { return lost_; }
    bool covers_stderr() const override { return active_ && !lost_ && covers_stderr_; }
    void shutdown() override;
    // A resize made what the terminal shows unknown: present everything;
    // or picture damage waits for its frame.
    bool redraw_pending() const override {
        return (full_redraw_ && presented_) || picture_pending_;
    }

    static constexpr std::uint64_t picture_frame_ms = 33;
    // Inputs (keys, mouse reports, resizes) taken by one read_input().
    static constexpr int max_inputs_per_read = 1024;
    // How pictures are drawn on this terminal (never auto_detect).
    graphics_mode graphics() const { return picture_->protocol(); }
    picture_colours colours() const { return picture_->colours(); }

    const terminal_palette& palette() const { return palette_; }
    // Notice shown while the terminal is smaller than the PC screen.
    static std::string too_small_notice(int need_cols, int need_rows, int have_cols, int have_rows);

  private:
    struct setup {
        ::screen* scr = nullptr;
        std::FILE* out = nullptr;
        std::FILE* in = nullptr;
        int in_fd = -1;
        std::uint8_t backspace_byte = 0x7F;
        bool other_keys = false;
        graphics_mode graphics = graphics_mode::symbols;
        picture_colours colours = picture_colours::none;
        int cell_px_w = 0, cell_px_h = 0;
        const clock_source* clock = nullptr;
        bool covers_stderr = false; // standard error is the terminal drawn on
    };
    explicit terminal_frontend(const setup& s);
    void set_up_colours();
    void set_up_mouse();
    void bind_terminal_keys();
    void bind_sequence(const char* sequence, pc_key key);
    void bind_capability(const char* capname, pc_key key);
    void read_mouse(input_queue& in);
    void check_hang_up();

    void present_text(const display_state& display);
    void present_picture(const display_state& display);
    void note_picture_damage(const frame_buffer& fb);
    void draw_picture(const frame_buffer& fb);
    void leave_picture();
    void draw_text_cell(int col, int row);
    void draw_cell(int col, int row, cell c);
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
    bool covers_stderr_ = false;
    bool other_keys_ = false; // modifyOtherKeys was switched on at start
    bool mouse_on_ = false;
    terminal_palette palette_{colour_caps{}};
    terminal_key_decoder decoder_;
    terminal_mouse_decoder mouse_;
    int next_key_code_ = 0;
    bool more_input_ = false; // the last read stopped at max_inputs_per_read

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

    // The picture: how it is drawn, where, and what waits for the next frame.
    system_clock_source own_clock_;
    const clock_source* clock_ = nullptr;
    std::unique_ptr<chafa_picture> picture_;
    int cell_px_w_ = 8;
    int cell_px_h_ = 16;
    picture_layout layout_{};
    std::vector<cell_span> pending_;
    bool pending_all_ = false;
    bool picture_pending_ = false;
    std::uint64_t last_picture_ms_ = 0;
};

} // namespace mk
