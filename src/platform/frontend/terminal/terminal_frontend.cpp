// The terminal front-end: ncursesw set-up, drawing of the damage (text rows,
// picture cells, pointer), the too-small notice, resizes, keys and the mouse.
#include "platform/frontend/terminal/terminal_frontend.hpp"

#include <curses.h>
#include <langinfo.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <cstdlib>
#include <cstring>

#include "platform/frontend/cp437.hpp"
#include "platform/frontend/desktop_text.hpp"
#include "platform/frontend/pc_colours.hpp"
#include "platform/frontend/terminal/terminal_query.hpp"
#include "platform/poll_wait.hpp"

namespace mk {

namespace {

bool utf8_locale() {
    return std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
}

bool starts_with(const std::string& s, const char* prefix) {
    return s.rfind(prefix, 0) == 0;
}

// Whether descriptors a and b are the same terminal device.
bool same_terminal(int a, int b) {
    struct stat sa {
    }, sb{};
    return isatty(a) && isatty(b) && fstat(a, &sa) == 0 && fstat(b, &sb) == 0 &&
           sa.st_rdev == sb.st_rdev;
}

// xterm's "modify other keys" (mode 1): lets keys such as Ctrl+Tab and
// Ctrl+BackSpace arrive as sequences of their own where the terminal offers it.
constexpr const char* other_keys_on = "\033[>4;1m";
constexpr const char* other_keys_off = "\033[>4m";

// Motion tracking: with buttons held (drags, mode 1002) and without (mode
// 1003), so the pointer follows the mouse and a press starts a marking on
// the cell the pointer was seen on; and SGR coordinates (no 223-cell limit).
constexpr const char* drag_tracking_on = "\033[?1002h\033[?1003h";
constexpr const char* drag_tracking_off = "\033[?1003l\033[?1002l";
constexpr const char* sgr_mouse_on = "\033[?1006h";
constexpr const char* sgr_mouse_off = "\033[?1006l";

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

    graphics_environment env;
    env.term = term;
    env.in_tmux = std::getenv("TMUX") != nullptr;
    env.in_multiplexer = env.in_tmux || std::getenv("STY") != nullptr;
    env.kitty_window = std::getenv("KITTY_WINDOW_ID") != nullptr;
    // sixel or kitty by hand under a multiplexer: symbols, and a line why
    // (before the screen is taken, so it stays to be read).
    if (const std::string notice = graphics_fallback_notice(options.graphics, env); !notice.empty())
        std::fprintf(stderr, "%s: %s\n", program_invocation_short_name, notice.c_str());
    const char* colorterm = std::getenv("COLORTERM");
    colour_environment colour_env;
    colour_env.colorterm_24 = colorterm != nullptr && (std::strcmp(colorterm, "truecolor") == 0 ||
                                                       std::strcmp(colorterm, "24bit") == 0);
    setup s;
    s.clock = options.clock;
    s.covers_stderr = same_terminal(STDERR_FILENO, options.out_fd);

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
    // Asked before ncurses reads the terminal, so the answers are not keys.
    colour_env.terminfo_colours = std::max(0, tigetnum("colors"));
    terminal_answers answers;
    if (terminal_worth_asking(options.graphics, colour_env))
        answers = query_terminal(options.in_fd, options.out_fd, options.query_timeout_ms);
    s.graphics = choose_graphics(options.graphics, answers, env);
    s.colours = choose_picture_colours(s.graphics, answers, colour_env);
    terminal_cell_pixels(options.out_fd, s.cell_px_w, s.cell_px_h);
    if (s.cell_px_w == 0) {
        s.cell_px_w = answers.cell_px_w;
        s.cell_px_h = answers.cell_px_h;
    }
    // BackSpace sends kbs; the other of 0x08 and 0x7F is then Ctrl+BackSpace.
    const char* kbs = tigetstr("kbs");
    std::uint8_t backspace = 0x7F;
    if (kbs != nullptr && kbs != reinterpret_cast<char*>(-1) && kbs[0] == 0x08 && kbs[1] == 0)
        backspace = 0x08;
    s.other_keys =
        starts_with(term, "xterm") || starts_with(term, "tmux") || starts_with(term, "screen");
    s.scr = scr;
    s.out = out;
    s.in = in;
    s.in_fd = in_fd;
    s.backspace_byte = backspace;
    return std::unique_ptr<terminal_frontend>(new terminal_frontend(s));
}

terminal_frontend::terminal_frontend(const setup& s)
    : screen_(s.scr), out_(s.out), in_(s.in), in_fd_(s.in_fd), active_(true),
      covers_stderr_(s.covers_stderr), other_keys_(s.other_keys), decoder_(s.backspace_byte),
      shown_(text_screen::max_width * text_screen::max_height),
      clock_(s.clock != nullptr ? s.clock : &own_clock_) {
    if (s.cell_px_w > 0 && s.cell_px_h > 0) {
        cell_px_w_ = s.cell_px_w;
        cell_px_h_ = s.cell_px_h;
    } else if (s.graphics != graphics_mode::symbols) {
        // Images need a size in pixels; a common terminal cell when not told.
        cell_px_w_ = 10;
        cell_px_h_ = 20;
    }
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
    picture_ = std::make_unique<chafa_picture>(s.graphics, s.colours);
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
    if (picture_shown_) {
        std::fputs(picture_->clear_images().c_str(), out_);
        clearok(curscr, TRUE);
        werase(stdscr);
        wrefresh(stdscr);
        picture_shown_ = false;
    }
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
    // The terminal's ^\ sends SIGQUIT again from here on. Giving the
    // terminal back is the program's last step: a SIGQUIT now could only cut
    // its end short (a core dump instead of status 0), so it is ignored.
    std::signal(SIGQUIT, SIG_IGN);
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
}

void terminal_frontend::set_up_mouse() {
    mouseinterval(0); // presses and releases as they come, no clicks made up
    const mmask_t wanted = BUTTON1_PRESSED | BUTTON1_RELEASED | BUTTON3_PRESSED | BUTTON3_RELEASED |
                           REPORT_MOUSE_POSITION;
    if (mousemask(wanted, nullptr) == 0) return;
    mouse_on_ = true;
    // ncurses turns on press and release reports; moves need modes 1002 and 1003, and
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
    if (display.shown() == shown_screen::graphics && display.frame().width() > 0 &&
        display.frame().height() > 0) {
        present_picture(display);
    } else {
        if (picture_shown_) leave_picture();
        present_text(display);
        wnoutrefresh(stdscr);
        doupdate();
    }
    presented_ = true;
    full_redraw_ = false;
    if (display.bell_pending()) beep();
}

void terminal_frontend::present_text(const display_state& display) {
    const text_screen& scr = display.text();
    bool everything = full_redraw_ || !presented_;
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

void terminal_frontend::leave_picture() {
    // What ncurses knows of the screen is not what it shows: repaint it all.
    // ncurses writes past this stream's buffer: flush around the bytes, or
    // they would wait there until the next picture.
    const std::string clear = picture_->clear_images();
    if (!clear.empty()) {
        std::fflush(out_);
        std::fputs(clear.c_str(), out_);
        std::fflush(out_);
    }
    clearok(curscr, TRUE);
    full_redraw_ = true;
    picture_shown_ = false;
    picture_pending_ = false;
    pending_.clear();
    pending_all_ = false;
}

void terminal_frontend::note_picture_damage(const frame_buffer& fb) {
    if (pending_all_) return;
    for (const pixel_rect& r : fb.damage()) {
        const cell_span s = layout_.cells_of(r);
        if (s.empty()) continue;
        // Spans that touch or overlap become one; a long list becomes its bounds.
        bool merged = false;
        for (cell_span& p : pending_) {
            if (s.col0 <= p.col1 && p.col0 <= s.col1 && s.row0 <= p.row1 && p.row0 <= s.row1) {
                p = {std::min(p.col0, s.col0), std::min(p.row0, s.row0), std::max(p.col1, s.col1),
                     std::max(p.row1, s.row1)};
                merged = true;
                break;
            }
        }
        if (!merged) pending_.push_back(s);
    }
    if (pending_.size() > frame_buffer::max_damage_rects) {
        cell_span all = pending_.front();
        for (const cell_span& p : pending_)
            all = {std::min(all.col0, p.col0), std::min(all.row0, p.row0),
                   std::max(all.col1, p.col1), std::max(all.row1, p.row1)};
        pending_.assign(1, all);
    }
}

void terminal_frontend::present_picture(const display_state& display) {
    const frame_buffer& fb = display.frame();
    if (full_redraw_) {
        // A resize may come with a new font size.
        int w = 0, h = 0;
        terminal_cell_pixels(fileno(out_), w, h);
        if (w > 0 && h > 0) {
            cell_px_w_ = w;
            cell_px_h_ = h;
        }
    }
    picture_geometry g;
    g.picture_w = fb.width();
    g.picture_h = fb.height();
    g.term_cols = COLS;
    // Images keep off the last row: drawing one there would scroll the screen.
    g.term_rows = graphics() == graphics_mode::symbols ? LINES : LINES - 1;
    g.cell_px_w = cell_px_w_;
    g.cell_px_h = cell_px_h_;
    picture_->fill_geometry(g);
    const picture_layout layout(g);
    const bool everything = full_redraw_ || !picture_shown_ || !presented_ ||
                            fb.geometry_changed() || !(layout == layout_);
    layout_ = layout;
    if (everything) {
        pending_all_ = true;
        pending_.clear();
    } else {
        note_picture_damage(fb);
    }
    const std::uint64_t now = clock_->now_ms();
    const bool due = everything || now - last_picture_ms_ >= picture_frame_ms;
    picture_pending_ = !due && (pending_all_ || !pending_.empty());
    if (!due) return;
    draw_picture(fb);
    last_picture_ms_ = now;
}

void terminal_frontend::draw_picture(const frame_buffer& fb) {
    if (pending_all_) {
        // ncurses clears the terminal (and forgets the text it showed).
        if (picture_shown_) {
            const std::string clear = picture_->clear_images();
            if (!clear.empty()) std::fputs(clear.c_str(), out_);
        }
        clearok(curscr, TRUE);
        werase(stdscr);
    }
    if (cursor_visibility_ != 0) cursor_visibility_ = curs_set(0) == ERR ? -1 : 0;
    wnoutrefresh(stdscr);
    doupdate();
    picture_shown_ = true;
    notice_shown_ = false;
    std::string out;
    if (pending_all_)
        picture_->render(fb, layout_, layout_.all(), out);
    else
        for (const cell_span& s : pending_)
            picture_->render(fb, layout_, s, out);
    pending_.clear();
    pending_all_ = false;
    picture_pending_ = false;
    if (out.empty()) return;
    // ncurses moves the cursor relative to where it left it: put it back.
    int y = 0, x = 0;
    getyx(curscr, y, x);
    char home[32];
    std::snprintf(home, sizeof home, "\033[%d;%dH", y + 1, x + 1);
    out += home;
    std::fflush(out_);
    std::fwrite(out.data(), 1, out.size(), out_);
    std::fflush(out_);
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
    // At most max_inputs_per_read inputs a call: a terminal can send input
    // for as long as a paste of megabytes lasts, and reading until it has
    // nothing more would keep the main loop from the link, the signals and
    // the screen all that time. What is left is read at the next call.
    more_input_ = false;
    wint_t ch = 0;
    int r = 0;
    for (int n = 0;; ++n) {
        if (n == max_inputs_per_read) {
            more_input_ = true;
            break;
        }
        if ((r = wget_wch(stdscr, &ch)) == ERR) break;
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
    // An ESC is a lone Esc only when nothing follows it at once.
    if (!more_input_) decoder_.end_of_input(in.keys);
    check_hang_up();
}

void terminal_frontend::copy_to_desktop(std::span<const std::uint8_t> text) {
    if (!active_ || lost_) return;
    const std::string sequence = "\033]52;c;" + base64(cp437_to_utf8_text(text)) + "\a";
    std::fputs(sequence.c_str(), out_);
    std::fflush(out_);
}

void terminal_frontend::wait(std::span<const int> fds, int timeout_ms) {
    if (!active_ || lost_) {
        poll_wait(fds, -1, timeout_ms);
        return;
    }
    // Input left unread by the last read (ncurses may hold it already, so
    // the terminal's descriptor need not say so) ends the wait at once.
    poll_wait(fds, in_fd_, more_input_ ? 0 : timeout_ms);
}

} // namespace mk
