// The screen saver's timer, opening, steps and closing.
#include "display/idle_screen_saver.hpp"

#include <cmath>
#include <new>

#include "display/terminal_output.hpp"
#include "platform/graphics/graphics_library.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/idle_waiter.hpp"

namespace mk {

namespace {

constexpr std::uint8_t blank = 0x20;
constexpr std::uint8_t text_end = 0x1A; // Ctrl-Z ends a text file
constexpr std::uint8_t carriage_return = 0x0D;
constexpr std::uint8_t end_marker = 0xFF;
// Added to the text height in open_saver, so the moving strip is taller than the letters.
constexpr int strip_margin = 24;

} // namespace

idle_screen_saver::idle_screen_saver(terminal_output& terminal, graphics_library& graphics,
                                     const clock_source& clock, idle_waiter& idle, files paths)
    : terminal_(terminal), graphics_(graphics), clock_(clock), idle_(idle),
      files_(std::move(paths)), start_ms_(clock.now_ms()) {}

// Counts from construction, the same origin as the initial time_to_save_, so the two compare
// directly.
double idle_screen_saver::now_seconds() const {
    return static_cast<double>(clock_.now_ms() - start_ms_) / 1000.0;
}

void idle_screen_saver::screen_saver(int event_pending) {
    const double now = now_seconds();
    if (event_pending != 0) {
        if (saver_active_ == 1) {
            close_saver();
            saver_active_ = 0;
        }
        // Truncation drops the fraction: activity at 12.7 s gives 612, and the strict test below
        // lets the saver open once the clock has passed 612.0.
        time_to_save_ = static_cast<std::int32_t>(std::trunc(now + save_interval));
        return;
    }
    if (saver_active_ == 1)
        update_saver();
    else if (time_to_save_ < now)
        saver_active_ = open_saver();
}

// The library is given a pointer into triplex_, which this object owns; a failed load leaves it
// empty, so the next opening reads the file again.
void idle_screen_saver::register_font() {
    if (!triplex_) {
        std::string error;
        triplex_ = stroked_font::load(files_.triplex_font, error);
    }
    graphics_.registerbgifont(triplex_ ? &*triplex_ : nullptr);
}

std::int16_t idle_screen_saver::open_saver() {
    // The text screen is saved before initgraph replaces it. A refusal here leaves nothing to
    // undo; each later failure gives back what was taken so far.
    if (terminal_.save_screen() == 0) return 0;
    const auto path = files_.saver_text ? files_.saver_text() : std::nullopt;
    if (!path || !save_file_.open(*path, "rb")) {
        terminal_.release_saved_screen();
        return 0;
    }
    register_font();
    int driver = 0;
    int mode = 0;
    graphics_.initgraph(driver, mode);
    if (graphics_.graphresult() != graphics_result::ok) {
        save_file_.close();
        terminal_.release_saved_screen();
        return 0;
    }
    screen_width_ = static_cast<std::int16_t>(graphics_.getmaxx());
    screen_height_ = static_cast<std::int16_t>(graphics_.getmaxy());
    graphics_.settextstyle(text_font::triplex, 0, user_char_size);
    graphics_.setusercharsize(3, 1, 3, 1);
    graphics_.graphresult(); // a missing triplex font leaves the default font: no matter
    // "bg" has both an ascender and a descender, so the strip holds either. With a text height of
    // 40 the strip is 64 high, and on a screen whose getmaxy is 479 its top row is 239 - 32 = 207.
    height_ = static_cast<std::int16_t>(graphics_.textheight("bg") + strip_margin);
    top_y_ = static_cast<std::int16_t>(screen_height_ / 2 - height_ / 2);
    // Sized for the full width, the widest copy update_saver can ask for, so one buffer serves
    // every step.
    const std::size_t size = graphics_.imagesize(0, top_y_, screen_width_, top_y_ + height_);
    bool allocated = size != 0;
    if (allocated) {
        try {
            save_bfr_.assign(size, 0);
        } catch (const std::bad_alloc&) {
            allocated = false;
        }
    }
    if (!allocated) {
        // Graphics mode is already on here, so it is closed before the text screen is put back;
        // restore_screen also frees the saved copy.
        graphics_.closegraph();
        save_file_.close();
        terminal_.restore_screen();
        return 0;
    }
    // Due at once: the next idle pass draws the first character.
    next_step_ms_ = clock_.now_ms();
    return 1;
}

std::optional<std::uint8_t> idle_screen_saver::next_text_byte() {
    std::uint8_t c = 0;
    do {
        if (save_file_.read(&c, 1) != 1) return std::nullopt;
    } while (c == carriage_return);
    // Reported like the real end of the file, so the caller rewinds and bytes after it are never
    // shown.
    if (c == text_end) return std::nullopt;
    return c;
}

void idle_screen_saver::update_saver() {
    const std::uint64_t now_ms = clock_.now_ms();
    if (now_ms < next_step_ms_) {
        idle_.wake_by(next_step_ms_);
        return;
    }
    // Counted from now, not from the missed due time, so a late pass causes no burst of steps: due
    // at 1000 but run at 1030, the next is due at 1130.
    next_step_ms_ = now_ms + step_ms;
    idle_.wake_by(next_step_ms_);

    auto next = next_text_byte();
    if (!next || *next == end_marker) {
        save_file_.seek(0);
        return;
    }
    std::uint8_t c = *next;
    // A CR LF line end comes out as a single blank, since the CR was skipped already.
    if (c < blank || c >= 0x80) c = blank;
    if (c == blank) {
        ++c_colour_;
        graphics_.setcolor(c_colour_);
        if (c_colour_ == 15) c_colour_ = 1;
    }
    const std::string text(1, static_cast<char>(c));
    const int w = graphics_.textwidth(text);
    const int bottom = top_y_ + height_;
    // Copying from column w to column 0 shifts the strip left by w: with w = 30 and a right edge
    // of 639, columns 30 to 639 land on 0 to 609, and the bar then clears 609 to 639.
    if (graphics_.getimage(w, top_y_, screen_width_, bottom, save_bfr_))
        graphics_.putimage(0, top_y_, save_bfr_, put_op::copy);
    graphics_.setfillstyle(fill_style::empty, 4);
    graphics_.bar(screen_width_ - w, top_y_, screen_width_, bottom);
    graphics_.outtextxy(screen_width_ - w, top_y_, text);
}

// Leaves saver_active_ to screen_saver, which clears it after this call. Graphics closes first,
// because restore_screen sets a text mode and rewrites its cells.
void idle_screen_saver::close_saver() {
    save_file_.close();
    save_bfr_.clear();
    save_bfr_.shrink_to_fit();
    graphics_.closegraph();
    terminal_.restore_screen();
}

} // namespace mk
