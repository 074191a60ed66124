// The terminal front-end: ncursesw set-up, drawing of the damage (text rows,
// picture cells, pointer), the too-small notice, resizes, keys and the mouse.
#include "platform/frontend/terminal/terminal_frontend.hpp"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdlib>
#include <cstring>

#include "platform/frontend/cp437.hpp"
#include "platform/poll_wait.hpp"

namespace mk {

namespace {

bool utf8_locale() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// xterm's "modify other keys" (mode 1): lets keys such as Ctrl+Tab and
// Ctrl+BackSpace arrive as sequences of their own where the terminal offers it.
constexpr const char* other_keys_on = "\033[>4;1m";
constexpr const char* other_keys_off = "\033[>4m";

// Button-motion tracking (drags), and SGR coordinates (no 223-cell limit).
constexpr const char* drag_tracking_on = "\033[?1002h";
constexpr const char* drag_tracking_off = "\033[?1002l";
constexpr const char* sgr_mouse_on = "\033[?1006h";
constexpr const char* sgr_mouse_off = "\033[?1006l";

// The upper-half block: top pixel in the foreground, bottom in the background.
constexpr wchar_t upper_half_block = 0x2580;

// Swapped foreground and background: how the pointer's cell is shown.
std::uint8_t pointer_attribute(std::uint8_t a) {
    return static_cast<std::uint8_t>((a & 0x80) | ((a & 0x07) << 4) | ((a >> 4) & 0x07) |
                                     (a & 0x08));
}

// The PC colour nearest to an RGB value: the picture's palettes are PC colours.
std::uint8_t nearest_pc_colour(std::uint32_t rgb) {
    std::uint8_t best = 0;
    long best_d = -1;
    for (std::uint8_t c = 0; c < 16; ++c) {
        const std::uint32_t p = terminal_palette::pc_rgb[c];
        long d = 0;
        for (int shift = 0; shift <= 16; shift += 8) {
            const long e =
                static_cast<long>((rgb >> shift) & 0xFF) - static_cast<long>((p >> shift) & 0xFF);
            d += e * e;
        }
        if (best_d < 0 || d < best_d) {
            best = c;
            best_d = d;
        }
    }
    return best;
}

} // namespace

namespace {

std::string terminal_type(const terminal_options& options) {
    if (!options.term.empty()) return options.term;
    const char* env = std::getenv("TERM");
    return env != nullptr ? env : "";
}

} // namespace

bool terminal_frontend::usable(const terminal_options& options, std::string& error) {
    if (!isatty(options.in_fd) || !isatty(options.out_fd)) {
        error = "the terminal display needs a terminal on standard input and output "
                "(use --ui=headless otherwise)";
        return false;
    }
    const std::string term = terminal_type(options);
    if (term.empty() || term == "dumb") {
        error = "TERM is not set to a terminal type that can show the screen";
        return false;
    }
    return true;
}

std::unique_ptr<terminal_frontend> terminal_frontend::open(const terminal_options& options,
                                                           std::string& error) {
    if (!usable(options, error)) return nullptr;
    const std::string term = terminal_type(options);
    std::setlocale(LC_ALL, "");
    // The glyphs are written as UTF-8; a C locale would drop every non-ASCII one.
    if (!utf8_locale()) std::setlocale(LC_CTYPE, "C.UTF-8");

    const int out_fd = dup(options.out_fd);
    const int in_fd = dup(options.in_fd);
    std::FILE* out = out_fd >= 0 ? fdopen(out_fd, "w") : nullptr;
    std::FILE* in = in_fd >= 0 ? fdopen(in_fd, "r") : nullptr;
    if (out == nullptr || in == nullptr) {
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
    if (kbs != nullptr && kbs != reinterpret_cast<char*>(-1) && kbs[0] == 0x08 && kbs[1] == 0)
        backspace = 0x08;
    const bool other_keys =
        starts_with(term, "xterm") || starts_with(term, "tmux") || starts_with(term, "screen");
    return std::unique_ptr<terminal_frontend>(
        new terminal_frontend(scr, out, in, in_fd, backspace, other_keys));
}

terminal_frontend::terminal_frontend(::screen* scr, std::FILE* out, std::FILE* in, int in_fd,
                                     std::uint8_t backspace_byte, bool other_keys)
    : screen_(scr), out_(out), in_(in), in_fd_(in_fd), active_(true), other_keys_(other_keys),
      decoder_(backspace_byte), shown_(text_screen::max_width * text_screen::max_height) {
    raw();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    meta(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    scrollok(stdscr, FALSE);
    leaveok(stdscr, FALSE);
    set_up_colours();
    bind_terminal_keys();
    set_up_mouse();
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
    active_ = false;
    set_term(screen_);
    if (other_keys_) {
        std::fputs(other_keys_off, out_);
        std::fflush(out_);
    }
    if (mouse_on_) {
        mousemask(0, nullptr);
        std::fputs(drag_tracking_off, out_);
        std::fputs(sgr_mouse_off, out_);
        std::fflush(out_);
        mouse_on_ = false;
    }
    curs_set(1);
    endwin();
    delscreen(screen_);
    screen_ = nullptr;
    std::fclose(out_);
    std::fclose(in_);
    out_ = nullptr;
    in_ = nullptr;
    in_fd_ = -1;
}

void terminal_frontend::set_up_colours() {
    if (!has_colors() || start_color() == ERR) {
        palette_ = terminal_palette(colour_caps{});
        return;
    }
    palette_ = terminal_palette(colour_caps{COLORS, COLOR_PAIRS, can_change_color()});
    if (palette_.depth() == colour_depth::redefined) {
        for (int c = 0; c < 16; ++c) {
            const std::uint32_t rgb = terminal_palette::pc_rgb[static_cast<std::size_t>(c)];
            const auto scale = [](std::uint32_t v) { return static_cast<int>(v * 1000 / 255); };
            init_extended_color(terminal_palette::basic_colour(c), scale(rgb >> 16 & 0xFF),
                                scale(rgb >> 8 & 0xFF), scale(rgb & 0xFF));
        }
    }
    if (palette_.uses_default_pair())
        assume_default_colors(palette_.terminal_colour(7), palette_.terminal_colour(0));
    for (int p = 1; p <= palette_.pair_count(); ++p) {
        const auto def = palette_.pair_colours(p);
        init_extended_pair(p, palette_.terminal_colour(def.fg), palette_.terminal_colour(def.bg));
    }
    // The picture needs every foreground on every background: 256 more pairs
    // where the terminal has them, else the text pairs with dimmed bottoms.
    const int base = palette_.pair_count() + 1;
    if (palette_.pair_count() == 128 && COLOR_PAIRS > base + 256) {
        block_pair_base_ = base;
        for (int top = 0; top < 16; ++top)
            for (int bottom = 0; bottom < 16; ++bottom)
                init_extended_pair(base + top * 16 + bottom, palette_.terminal_colour(top),
                                   palette_.terminal_colour(bottom));
    }
}

void terminal_frontend::set_up_mouse() {
    mouseinterval(0); // presses and releases as they come, no clicks made up
    const mmask_t wanted = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED |
                           REPORT_MOUSE_POSITION;
    if (mousemask(wanted, nullptr) == 0) return;
    mouse_on_ = true;
    // ncurses turns on press and release reports; drags need mode 1002, and
    // SGR coordinates only where terminfo says the terminal sends them.
    std::fputs(drag_tracking_on, out_);
    const char* kmous = tigetstr("kmous");
    if (kmous != nullptr && kmous != reinterpret_cast<char*>(-1) &&
        std::strcmp(kmous, "\033[<") == 0)
        std::fputs(sgr_mouse_on, out_);
    std::fflush(out_);
}

std::string terminal_frontend::too_small_notice(int need_cols, int need_rows, int have_cols,
                                                int have_rows) {
    return "Terminal too small: " + std::to_string(need_cols) + "x" + std::to_string(need_rows) +
           " needed, have " + std::to_string(have_cols) + "x" + std::to_string(have_rows);
}

bool terminal_frontend::fits() const {
    return COLS >= width_ * cell_cols_ && LINES >= height_;
}

void terminal_frontend::draw_cell(int col, int row, cell c) {
    const cell_style st = palette_.style(c.attr);
    attr_t a = A_NORMAL;
    if (st.bold) a |= A_BOLD;
    if (st.blink) a |= A_BLINK;
    if (st.reverse) a |= A_REVERSE;
    const wchar_t glyph[2] = {static_cast<wchar_t>(cp437::glyph(c.ch)), L'\0'};
    cchar_t cc;
    int pair = st.pair;
    setcchar(&cc, glyph, a, static_cast<short>(pair), &pair);
    mvwadd_wch(stdscr, row, col * cell_cols_, &cc);
    if (cell_cols_ == 2) {
        const wchar_t blank[2] = {L' ', L'\0'};
        setcchar(&cc, blank, a, static_cast<short>(pair), &pair);
        mvwadd_wch(stdscr, row, col * 2 + 1, &cc);
    }
}

// A text cell as shown: the pointer's cell in swapped colours.
void terminal_frontend::draw_text_cell(int col, int row) {
    cell c = shown_[static_cast<std::size_t>(row * width_ + col)];
    if (pointer_.shown && pointer_.col == col && pointer_.row == row)
        c.attr = pointer_attribute(c.attr);
    draw_cell(col, row, c);
}

void terminal_frontend::draw_notice() {
    werase(stdscr);
    const std::string text = too_small_notice(width_ * cell_cols_, height_, COLS, LINES);
    const int len = static_cast<int>(text.size());
    const int x = COLS > len ? (COLS - len) / 2 : 0;
    const int y = LINES / 2;
    mvwaddnstr(stdscr, y, x, text.c_str(), COLS);
    if (cursor_visibility_ != 0) cursor_visibility_ = curs_set(0) == ERR ? -1 : 0;
    notice_shown_ = true;
}

void terminal_frontend::place_cursor(const display_state& display) {
    const int col = display.cursor_column();
    const int row = display.cursor_row();
    const bool inside = display.shown() == shown_screen::text && display.cursor_visible() &&
                        col >= 0 && col < width_ && row >= 0 && row < height_;
    if (inside) wmove(stdscr, row, col * cell_cols_);
    const int want = inside ? 1 : 0;
    if (cursor_visibility_ != want) {
        curs_set(want);
        cursor_visibility_ = want;
    }
}

void terminal_frontend::repaint_text() {
    werase(stdscr);
    for (int r = 0; r < height_; ++r)
        for (int c = 0; c < width_; ++c)
            draw_text_cell(c, r);
    notice_shown_ = false;
}

void terminal_frontend::present(const display_state& display) {
    if (!active_) return;
    set_term(screen_);
    if (full_redraw_ && presented_) clearok(curscr, TRUE);
    if (display.shown() == shown_screen::graphics && display.frame().width() > 0)
        present_picture(display);
    else
        present_text(display);
    presented_ = true;
    full_redraw_ = false;
    wnoutrefresh(stdscr);
    doupdate();
    if (display.bell_pending()) beep();
}

void terminal_frontend::present_text(const display_state& display) {
    const text_screen& scr = display.text();
    bool everything = full_redraw_ || picture_shown_ || !presented_;
    picture_shown_ = false;
    if (scr.width() != width_ || scr.height() != height_) {
        width_ = scr.width();
        height_ = scr.height();
        cell_cols_ = width_ <= 40 ? 2 : 1;
        everything = true;
    }
    const pointer_state pointer = display.pointer();
    const bool drawing = fits();
    if (drawing && (everything || notice_shown_)) {
        for (int r = 0; r < height_; ++r)
            std::memcpy(&shown_[static_cast<std::size_t>(r * width_)], scr.row(r),
                        sizeof(cell) * static_cast<std::size_t>(width_));
        pointer_ = pointer;
        repaint_text();
    } else {
        const std::uint64_t rows = everything ? ~std::uint64_t{0} : scr.dirty_rows();
        for (int r = 0; r < height_; ++r) {
            if ((rows >> r & 1) == 0) continue;
            const cell* src = scr.row(r);
            cell* dst = &shown_[static_cast<std::size_t>(r * width_)];
            for (int c = 0; c < width_; ++c) {
                if (src[c] == dst[c]) continue;
                dst[c] = src[c];
                if (drawing) draw_text_cell(c, r);
            }
        }
        if (pointer != pointer_) {
            const pointer_state old = pointer_;
            pointer_ = pointer;
            if (drawing && old.shown && old.col < width_ && old.row < height_)
                draw_text_cell(old.col, old.row);
            if (drawing && pointer.shown && pointer.col < width_ && pointer.row < height_)
                draw_text_cell(pointer.col, pointer.row);
        }
    }
    if (drawing)
        place_cursor(display);
    else
        draw_notice();
}

int terminal_frontend::block_pair(std::uint8_t top, std::uint8_t bottom) {
    if (block_pair_base_ != 0) return block_pair_base_ + top * 16 + bottom;
    return palette_.style(static_cast<std::uint8_t>(((bottom & 7) << 4) | top)).pair;
}

void terminal_frontend::draw_block(int term_col, int term_row, std::uint8_t top,
                                   std::uint8_t bottom) {
    const wchar_t glyph[2] = {top == bottom ? L' ' : upper_half_block, L'\0'};
    attr_t a = A_NORMAL;
    if (block_pair_base_ == 0 && palette_.style(top).bold) a |= A_BOLD;
    int pair = top == bottom ? block_pair(bottom, bottom) : block_pair(top, bottom);
    cchar_t cc;
    setcchar(&cc, glyph, a, static_cast<short>(pair), &pair);
    mvwadd_wch(stdscr, term_row, term_col, &cc);
}

void terminal_frontend::present_picture(const display_state& display) {
    const frame_buffer& fb = display.frame();
    const block_layout layout(fb.width(), fb.height(), COLS, LINES);
    const bool everything = full_redraw_ || !picture_shown_ || !presented_ ||
                            fb.geometry_changed() || !(layout == layout_);
    if (everything) werase(stdscr);
    picture_shown_ = true;
    notice_shown_ = false;
    layout_ = layout;
    std::array<std::uint8_t, 256> colour{};
    for (std::size_t i = 0; i < colour.size(); ++i)
        colour[i] = nearest_pc_colour(fb.rgb_of(static_cast<std::uint8_t>(i)));
    const auto draw_span = [&](block_layout::cell_span s) {
        for (int r = s.row0; r < s.row1; ++r) {
            const int y0 = layout.source_y(r, 0);
            const int y1 = layout.source_y(r, 1);
            for (int c = s.col0; c < s.col1; ++c) {
                const int x = layout.source_x(c);
                const std::uint8_t top = colour[fb.pixel(x, y0)];
                const std::uint8_t bottom = y1 < 0 ? 0 : colour[fb.pixel(x, y1)];
                draw_block(layout.left() + c, layout.top() + r, top, bottom);
            }
        }
    };
    if (everything)
        draw_span({0, 0, layout.cols(), layout.rows()});
    else
        for (const pixel_rect& r : fb.damage())
            draw_span(layout.cells_of(r));
    if (cursor_visibility_ != 0) cursor_visibility_ = curs_set(0) == ERR ? -1 : 0;
}

void terminal_frontend::read_mouse(input_queue& in) {
    MEVENT ev;
    if (getmouse(&ev) != OK) return;
    terminal_mouse_input m;
    m.x = ev.x;
    m.y = ev.y;
    m.left_press = (ev.bstate & BUTTON1_PRESSED) != 0;
    m.left_release = (ev.bstate & BUTTON1_RELEASED) != 0;
    m.right_press = (ev.bstate & BUTTON3_PRESSED) != 0;
    m.right_release = (ev.bstate & BUTTON3_RELEASED) != 0;
    m.position = (ev.bstate & REPORT_MOUSE_POSITION) != 0;
    const int cols = width_ > 0 ? width_ : 80;
    const int rows = height_ > 0 ? height_ : 25;
    if (const auto report = mouse_.decode(m, cols, rows, cell_cols_)) in.push(*report);
}

void terminal_frontend::check_hang_up() {
    pollfd p{in_fd_, POLLIN, 0};
    if (::poll(&p, 1, 0) == 1 && (p.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0) lost_ = true;
}

void terminal_frontend::read_input(input_queue& in) {
    if (!active_) return;
    set_term(screen_);
    in.mouse_available = mouse_on_;
    wint_t ch = 0;
    int r = 0;
    while ((r = wget_wch(stdscr, &ch)) != ERR) {
        const int v = static_cast<int>(ch);
        if (r == KEY_CODE_YES) {
            if (v == KEY_RESIZE) {
                full_redraw_ = true; // ncurses has resized stdscr; redraw at the next present
                continue;
            }
            if (v == KEY_MOUSE) {
                read_mouse(in);
                continue;
            }
            decoder_.feed(terminal_input::key(v), in.keys);
        } else {
            decoder_.feed(terminal_input::character(v), in.keys);
        }
    }
    decoder_.end_of_input(in.keys);
    check_hang_up();
}

void terminal_frontend::wait(std::span<const int> fds, int timeout_ms) {
    if (!active_ || lost_) {
        poll_wait(fds, -1, timeout_ms);
        return;
    }
    poll_wait(fds, in_fd_, timeout_ms);
}

} // namespace mk
