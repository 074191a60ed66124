// The terminal front-end: ncursesw set-up, drawing of the text screen by
// changed cells, the too-small notice, resizes and key input.
#include "platform/frontend/terminal_frontend.hpp"

#include <curses.h>
#include <langinfo.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/frontend/cp437.hpp"

namespace mk {

namespace {

bool utf8_locale() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

// rfind() with start position 0 can match only at the beginning, so the rest of the string is not
// searched.
bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// xterm's "modify other keys" (mode 1): lets keys such as Ctrl+Tab and
// Ctrl+BackSpace arrive as sequences of their own where the terminal offers it.
constexpr const char* other_keys_on = "\033[>4;1m";
constexpr const char* other_keys_off = "\033[>4m";

} // namespace

std::unique_ptr<terminal_frontend> terminal_frontend::open(const terminal_options& options,
                                                           std::string& error) {
    if (!isatty(options.in_fd) || !isatty(options.out_fd)) {
        error = "the terminal display needs a terminal on standard input and output "
                "(use --ui=headless otherwise)";
        return nullptr;
    }
    std::string term = options.term;
    if (term.empty()) {
        const char* env = std::getenv("TERM");
        term = env != nullptr ? env : "";
    }
    if (term.empty() || term == "dumb") {
        error = "TERM is not set to a terminal type that can show the screen";
        return nullptr;
    }
    // Must come before newterm(), as ncurses takes the character encoding from the locale in
    // force.
    std::setlocale(LC_ALL, "");
    // The glyphs are written as UTF-8; a C locale would drop every non-ASCII one.
    if (!utf8_locale()) std::setlocale(LC_CTYPE, "C.UTF-8");

    // The streams get duplicates, so that closing them in shutdown() leaves the caller's
    // descriptors open.
    const int out_fd = dup(options.out_fd);
    const int in_fd = dup(options.in_fd);
    std::FILE* out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
    std::FILE* in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (out == nullptr || in == nullptr) {
        // A stream owns its descriptor once fdopen() has succeeded, so each side is closed either
        // through the stream or directly, not both.
        if (out != nullptr)
            std::fclose(out);
        else if (out_fd >= 0)
            close(out_fd);
        if (in != nullptr)
            std::fclose(in);
        else if (in_fd >= 0)
            close(in_fd);
        error = "cannot open the terminal: " + std::string(std::strerror(errno));
        return nullptr;
    }
    ::screen* scr = newterm(term.c_str(), out, in);
    if (scr == nullptr) {
        std::fclose(out);
        std::fclose(in);
        error = "unknown terminal type \"" + term + "\" (no terminfo entry)";
        return nullptr;
    }
    set_term(scr);
    // BackSpace sends kbs; the other of 0x08 and 0x7F is then Ctrl+BackSpace.
    const char* kbs = tigetstr("kbs");
    std::uint8_t backspace = 0x7F;
    // tigetstr() returns null for a capability that is absent and (char*)-1 for a name that is not
    // a string capability; neither may be dereferenced.
    if (kbs != nullptr && kbs != reinterpret_cast<char*>(-1) && kbs[0] == 0x08 && kbs[1] == 0)
        backspace = 0x08;
    const bool other_keys =
        starts_with(term, "xterm") || starts_with(term, "tmux") || starts_with(term, "screen");
    // From here the object owns the ncurses screen and both streams, and shutdown() releases them.
    return std::unique_ptr<terminal_frontend>(
        new terminal_frontend(scr, out, in, in_fd, backspace, other_keys));
}

terminal_frontend::terminal_frontend(::screen* scr, std::FILE* out, std::FILE* in, int in_fd,
                                     std::uint8_t backspace_byte, bool other_keys)
    : screen_(scr), out_(out), in_(in), in_fd_(in_fd), active_(true), other_keys_(other_keys),
      decoder_(backspace_byte), shown_(text_screen::max_width * text_screen::max_height) {
    // Raw mode delivers Ctrl+C, Ctrl+Z and the like as input instead of turning them into signals.
    raw();
    noecho();
    // Keeps Enter as a carriage return, so that it can be told from Ctrl+J.
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    // Makes wget_wch() return ERR when no input is waiting, which is what ends the loop in
    // read_input().
    nodelay(stdscr, TRUE);
    // With keypad on, ncurses holds an Esc back to see whether a key sequence follows; 25 ms keeps
    // a lone Esc from feeling slow.
    set_escdelay(25);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    set_up_colours();
    bind_terminal_keys();
    if (other_keys_) {
        std::fputs(other_keys_on, out_);
        std::fflush(out_);
    }
}

terminal_frontend::~terminal_frontend() {
    shutdown();
}

void terminal_frontend::shutdown() {
    if (!active_) return;
    // Cleared before anything is released, so a second call, such as the destructor's after an
    // explicit shutdown(), returns at once.
    active_ = false;
    set_term(screen_);
    if (other_keys_) {
        // Has to go out while the stream is still open, or the terminal would keep the changed key
        // mode after the program has left.
        std::fputs(other_keys_off, out_);
        std::fflush(out_);
    }
    curs_set(1);
    endwin();
    // The ncurses screen writes through these streams, so it is deleted before they are closed.
    delscreen(screen_);
    screen_ = nullptr;
    std::fclose(out_);
    std::fclose(in_);
    out_ = nullptr;
    in_ = nullptr;
    in_fd_ = -1;
}

void terminal_frontend::set_up_colours() {
    // start_color() has to succeed before COLORS and COLOR_PAIRS are read below, because it sets
    // them. Empty capabilities select the mode without colours.
    if (!has_colors() || start_color() == ERR) {
        palette_ = terminal_palette(colour_caps{});
        return;
    }
    palette_ = terminal_palette(colour_caps{COLORS, COLOR_PAIRS, can_change_color()});
    if (palette_.depth() == colour_depth::redefined) {
        for (int c = 0; c < 16; ++c) {
            const std::uint32_t rgb = terminal_palette::pc_rgb[static_cast<std::size_t>(c)];
            // ncurses takes colour components from 0 to 1000: 255 becomes 1000 and 170 becomes
            // 666.
            const auto scale = [](std::uint32_t v) { return static_cast<int>(v * 1000 / 255); };
            init_extended_color(terminal_palette::basic_colour(c), scale(rgb >> 16 & 0xFF),
                                scale(rgb >> 8 & 0xFF), scale(rgb & 0xFF));
        }
    }
    // Pair 0 is not set with the pair calls below; ncurses changes it through its default colours.
    if (palette_.uses_default_pair())
        assume_default_colors(palette_.terminal_colour(7), palette_.terminal_colour(0));
    for (int p = 1; p <= palette_.pair_count(); ++p) {
        const auto def = palette_.pair_colours(p);
        init_extended_pair(p, palette_.terminal_colour(def.fg), palette_.terminal_colour(def.bg));
    }
}

std::string terminal_frontend::too_small_notice(int need_cols, int need_rows, int have_cols,
                                                int have_rows) {
    return "Terminal too small: " + std::to_string(need_cols) + "x" + std::to_string(need_rows) +
           " needed, have " + std::to_string(have_cols) + "x" + std::to_string(have_rows);
}

bool terminal_frontend::fits() const {
    // In 40-column mode the test asks for 40 * 2 = 80 terminal columns.
    return COLS >= width_ * cell_cols_ && LINES >= height_;
}

// Writes into the ncurses window only; the callers send the result to the terminal with
// wnoutrefresh() and doupdate().
void terminal_frontend::draw_cell(int col, int row, cell c) {
    const cell_style st = palette_.style(c.attr);
    attr_t a = A_NORMAL;
    if (st.bold) a |= A_BOLD;
    if (st.blink) a |= A_BLINK;
    if (st.reverse) a |= A_REVERSE;
    const wchar_t glyph[2] = {static_cast<wchar_t>(cp437::glyph(c.ch)), L'\0'};
    cchar_t cc;
    int pair = st.pair;
    // The pair number is also passed through the last argument, where ncurses accepts an int and
    // so is not bound to the range of short.
    setcchar(&cc, glyph, a, static_cast<short>(pair), &pair);
    mvwadd_wch(stdscr, row, col * cell_cols_, &cc);
    // The second column gets a blank with the same attributes, so that the background colour fills
    // the whole double-width cell.
    if (cell_cols_ == 2) {
        const wchar_t blank[2] = {L' ', L'\0'};
        setcchar(&cc, blank, a, static_cast<short>(pair), &pair);
        mvwadd_wch(stdscr, row, col * 2 + 1, &cc);
    }
}

void terminal_frontend::draw_notice() {
    werase(stdscr);
    const std::string text = too_small_notice(width_ * cell_cols_, height_, COLS, LINES);
    const int len = static_cast<int>(text.size());
    // A notice longer than the line starts at column 0, and the COLS limit below cuts it off.
    const int x = COLS > len ? (COLS - len) / 2 : 0;
    const int y = LINES / 2;
    mvwaddnstr(stdscr, y, x, text.c_str(), COLS);
    // -1 stands for an unknown cursor state, so after a failure place_cursor() sets the visibility
    // again whichever way it wants it.
    if (cursor_visibility_ != 0) cursor_visibility_ = curs_set(0) == ERR ? -1 : 0;
    notice_shown_ = true;
}

void terminal_frontend::place_cursor() {
    // A cursor position outside the PC screen hides the cursor instead of moving it.
    const bool inside =
        cursor_col_ >= 0 && cursor_col_ < width_ && cursor_row_ >= 0 && cursor_row_ < height_;
    if (inside) wmove(stdscr, cursor_row_, cursor_col_ * cell_cols_);
    const int want = inside ? 1 : 0;
    if (cursor_visibility_ != want) {
        curs_set(want);
        cursor_visibility_ = want;
    }
}

// Draws from shown_, not from the console, so a resize can be handled without one. present() has
// to bring shown_ up to date first.
void terminal_frontend::repaint_all() {
    werase(stdscr);
    for (int r = 0; r < height_; ++r)
        for (int c = 0; c < width_; ++c)
            draw_cell(c, r, shown_[static_cast<std::size_t>(r * width_ + c)]);
    notice_shown_ = false;
    full_redraw_ = false;
}

void terminal_frontend::present(const console& con) {
    if (!active_) return;
    const text_screen& scr = con.screen();
    const bool geometry_changed = scr.width() != width_ || scr.height() != height_;
    const bool bell = con.bell_count() != bells_;
    // Nothing may be skipped before the first present or while a full redraw is due, even if the
    // counters happen to agree.
    if (presented_ && !geometry_changed && !full_redraw_ && !bell &&
        scr.generation() == generation_ && con.cursor_column() == cursor_col_ &&
        con.cursor_row() == cursor_row_)
        return;
    // Makes this object's screen current, because stdscr, COLS and LINES refer to the current one.
    set_term(screen_);
    presented_ = true;
    generation_ = scr.generation();
    bells_ = con.bell_count();
    cursor_col_ = con.cursor_column();
    cursor_row_ = con.cursor_row();
    if (geometry_changed) {
        width_ = scr.width();
        height_ = scr.height();
        // Set before fits() is called, because the width needed depends on it.
        cell_cols_ = width_ <= 40 ? 2 : 1;
        full_redraw_ = true;
    }
    const bool drawing = fits();
    // After a notice the window holds the notice's text, so comparing cells with shown_ would
    // leave parts of it standing.
    if (drawing && (full_redraw_ || notice_shown_)) {
        for (int r = 0; r < height_; ++r)
            std::memcpy(&shown_[static_cast<std::size_t>(r * width_)], scr.row(r),
                        sizeof(cell) * static_cast<std::size_t>(width_));
        repaint_all();
    } else {
        for (int r = 0; r < height_; ++r) {
            const cell* src = scr.row(r);
            cell* dst = &shown_[static_cast<std::size_t>(r * width_)];
            for (int c = 0; c < width_; ++c) {
                // shown_ is brought up to date even when the terminal is too small;
                // handle_resize() can then paint the current screen as soon as there is room.
                if (src[c] == dst[c]) continue;
                dst[c] = src[c];
                if (drawing) draw_cell(c, r, src[c]);
            }
        }
    }
    // Drawing cells moves the ncurses cursor, so it is placed last.
    if (drawing)
        place_cursor();
    else
        draw_notice();
    wnoutrefresh(stdscr);
    doupdate();
    if (bell) beep();
}

void terminal_frontend::handle_resize() {
    // ncurses has resized stdscr already; what the terminal holds now is
    // unknown, so clear it and draw everything again.
    full_redraw_ = true;
    // Before the first present there is no screen to repaint; the flag set above makes that
    // present draw in full.
    if (!presented_) return;
    // Clearing curscr makes the next refresh rewrite the whole terminal instead of sending only
    // what ncurses believes has changed.
    clearok(curscr, TRUE);
    if (fits()) {
        repaint_all();
        place_cursor();
    } else {
        draw_notice();
    }
    wnoutrefresh(stdscr);
    doupdate();
}

void terminal_frontend::read_input(key_queue& keys) {
    if (!active_) return;
    set_term(screen_);
    wint_t ch = 0;
    int r = 0;
    while ((r = wget_wch(stdscr, &ch)) != ERR) {
        const int v = static_cast<int>(ch);
        // The return value tells function keys from characters, whose numbers can overlap; the
        // value in ch alone would be ambiguous.
        if (r == KEY_CODE_YES) {
            if (v == KEY_RESIZE) {
                handle_resize();
                continue;
            }
            if (v == KEY_MOUSE) {
                MEVENT ev;
                // Takes the event off ncurses' mouse queue; it is then dropped and not passed to
                // the key decoder.
                getmouse(&ev);
                continue;
            }
            decoder_.feed(terminal_input::key(v), keys);
        } else {
            decoder_.feed(terminal_input::character(v), keys);
        }
    }
    // Runs once for each call, even when no key was waiting.
    decoder_.end_of_input(keys);
}

} // namespace mk
