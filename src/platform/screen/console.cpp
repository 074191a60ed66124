// The text console over the text screen: window, window-relative cursor,
// current attribute and text mode, with the conio-style operations the
// terminal emulations and the window kit are written against.
#include "platform/screen/console.hpp"

#include <cstring>

namespace mk {

namespace {

// Bytes that cprintf carries out instead of drawing: BEL, BS, LF, CR.
constexpr unsigned control_mask = (1u << 7) | (1u << 8) | (1u << 10) | (1u << 13);

bool is_console_control(std::uint8_t byte) {
    return byte <= 13 && ((control_mask >> byte) & 1u) != 0;
}

struct mode_geometry {
    int width;
    int height;
};

// Geometry of a text mode; width 0 for a mode this display does not offer.
mode_geometry geometry_of(int mode) {
    switch (mode) {
    case console::mode_40x25:
        return {40, 25};
    case console::mode_80x25:
        return {80, 25};
    case console::mode_80x50:
        return {80, text_screen::max_height};
    default:
        return {0, 0};
    }
}

} // namespace

console::console(text_screen& screen) : screen_(screen) {
    right_ = screen_.width();
    bottom_ = screen_.height();
    if (screen_.width() <= 40)
        mode_ = mode_40x25;
    else if (screen_.height() > 25)
        mode_ = mode_80x50;
    else
        mode_ = mode_80x25;
}

void console::cprintf(std::uint8_t byte) {
    if (!is_console_control(byte)) [[likely]] {
        screen_.set(left_ + curx_ - 2, top_ + cury_ - 2, cell{byte, attr_});
        if (++curx_ > right_ - left_ + 1) {
            curx_ = 1;
            newline();
        }
        return;
    }
    switch (byte) {
    case 7:
        ring_bell();
        break;
    case 8:
        if (curx_ > 1) --curx_;
        break;
    case 10:
        newline();
        break;
    default: // 13
        curx_ = 1;
        break;
    }
}

void console::cputs(std::span<const std::uint8_t> bytes) {
    const int width = right_ - left_ + 1;
    std::size_t i = 0;
    while (i < bytes.size()) {
        if (is_console_control(bytes[i])) {
            cprintf(bytes[i++]);
            continue;
        }
        // A stretch of glyphs up to the window's right edge goes into the row
        // at once; the cursor then moves as cprintf would have moved it.
        const std::size_t room = static_cast<std::size_t>(width - curx_ + 1);
        std::size_t end = i;
        while (end < bytes.size() && end - i < room && !is_console_control(bytes[end]))
            ++end;
        cell* row = screen_.row_mut(top_ + cury_ - 2) + (left_ + curx_ - 2);
        for (std::size_t k = i; k < end; ++k)
            row[k - i] = cell{bytes[k], attr_};
        curx_ += static_cast<int>(end - i);
        if (curx_ > width) {
            curx_ = 1;
            newline();
        }
        i = end;
    }
}

void console::newline() {
    if (cury_ < bottom_ - top_ + 1)
        ++cury_;
    else
        scroll_window_up();
}

// Moves the window's rows 2..n up one row and blanks the bottom row in the
// current attribute. A window that is the whole screen scrolls by turning
// the screen's ring of rows; any other is moved row by row.
void console::scroll_window_up() {
    const int width = right_ - left_ + 1;
    const int rows = bottom_ - top_ + 1;
    const cell blank{' ', attr_};
    if (left_ == 1 && right_ == screen_.width() && top_ == 1 && bottom_ == screen_.height()) {
        screen_.scroll_up(blank);
        return;
    }
    for (int r = top_ - 1; r < bottom_ - 1 && rows > 1; ++r) {
        cell* dst = screen_.row_mut(r) + (left_ - 1);
        const cell* src = screen_.row(r + 1) + (left_ - 1);
        std::memmove(dst, src, static_cast<std::size_t>(width) * sizeof(cell));
    }
    cell* last = screen_.row_mut(bottom_ - 1) + (left_ - 1);
    for (int c = 0; c < width; ++c)
        last[c] = blank;
}

void console::gotoxy(int x, int y) {
    if (x < 1 || y < 1 || x > right_ - left_ + 1 || y > bottom_ - top_ + 1) return;
    curx_ = x;
    cury_ = y;
}

void console::window(int left, int top, int right, int bottom) {
    if (left < 1 || top < 1 || right > screen_.width() || bottom > screen_.height() ||
        right < left || bottom < top)
        return;
    left_ = left;
    top_ = top;
    right_ = right;
    bottom_ = bottom;
    curx_ = 1;
    cury_ = 1;
}

void console::clrscr() {
    const cell blank{' ', attr_};
    for (int r = top_ - 1; r < bottom_; ++r) {
        cell* row = screen_.row_mut(r);
        for (int c = left_ - 1; c < right_; ++c)
            row[c] = blank;
    }
    curx_ = 1;
    cury_ = 1;
}

void console::clreol() {
    const cell blank{' ', attr_};
    cell* row = screen_.row_mut(top_ + cury_ - 2);
    for (int c = left_ + curx_ - 2; c < right_; ++c)
        row[c] = blank;
}

void console::textcolor(int c) {
    attr_ = static_cast<std::uint8_t>((attr_ & 0x70) | (c & 0x8F));
}

void console::textbackground(int c) {
    attr_ = static_cast<std::uint8_t>((attr_ & 0x8F) | ((c & 7) << 4));
}

void console::textattr(int a) {
    attr_ = static_cast<std::uint8_t>(a & 0xFF);
}

// Modes other than 1, 3, 64 and -1 are not offered and change nothing.
void console::textmode(int m) {
    const int mode = m == -1 ? mode_ : m;
    const mode_geometry g = geometry_of(mode);
    if (g.width == 0) return;
    mode_ = mode;
    screen_.resize(g.width, g.height, cell{' ', normal_attribute});
    left_ = 1;
    top_ = 1;
    right_ = g.width;
    bottom_ = g.height;
    curx_ = 1;
    cury_ = 1;
    attr_ = normal_attribute;
}

void console::gettextinfo(text_info& info) const {
    info.winleft = static_cast<std::uint8_t>(left_);
    info.wintop = static_cast<std::uint8_t>(top_);
    info.winright = static_cast<std::uint8_t>(right_);
    info.winbottom = static_cast<std::uint8_t>(bottom_);
    info.attribute = attr_;
    info.normattr = normal_attribute;
    info.currmode = static_cast<std::uint8_t>(mode_);
    info.screenheight = static_cast<std::uint8_t>(screen_.height());
    info.screenwidth = static_cast<std::uint8_t>(screen_.width());
    info.curx = static_cast<std::uint8_t>(curx_);
    info.cury = static_cast<std::uint8_t>(cury_);
}

text_info console::info() const {
    text_info i;
    gettextinfo(i);
    return i;
}

namespace {

bool rectangle_fits(const text_screen& s, int left, int top, int right, int bottom) {
    return left >= 1 && top >= 1 && right <= s.width() && bottom <= s.height() && left <= right &&
           top <= bottom;
}

} // namespace

int console::gettext(int left, int top, int right, int bottom, std::uint8_t* buffer) const {
    if (buffer == nullptr || !rectangle_fits(screen_, left, top, right, bottom)) return 0;
    for (int r = top - 1; r < bottom; ++r) {
        const cell* row = screen_.row(r);
        for (int c = left - 1; c < right; ++c) {
            *buffer++ = row[c].ch;
            *buffer++ = row[c].attr;
        }
    }
    return 1;
}

int console::puttext(int left, int top, int right, int bottom, const std::uint8_t* buffer) {
    if (buffer == nullptr || !rectangle_fits(screen_, left, top, right, bottom)) return 0;
    for (int r = top - 1; r < bottom; ++r) {
        cell* row = screen_.row_mut(r);
        for (int c = left - 1; c < right; ++c) {
            row[c].ch = *buffer++;
            row[c].attr = *buffer++;
        }
    }
    return 1;
}

int console::movetext(int left, int top, int right, int bottom, int destleft, int desttop) {
    if (!rectangle_fits(screen_, left, top, right, bottom)) return 0;
    const int destright = destleft + (right - left);
    const int destbottom = desttop + (bottom - top);
    if (!rectangle_fits(screen_, destleft, desttop, destright, destbottom)) return 0;
    const std::size_t bytes = static_cast<std::size_t>(right - left + 1) * sizeof(cell);
    const int rows = bottom - top + 1;
    // Copy rows in the order that keeps an overlapping source intact.
    const bool downwards = desttop > top;
    for (int i = 0; i < rows; ++i) {
        const int k = downwards ? rows - 1 - i : i;
        cell* dst = screen_.row_mut(desttop - 1 + k) + (destleft - 1);
        const cell* src = screen_.row(top - 1 + k) + (left - 1);
        std::memmove(dst, src, bytes);
    }
    return 1;
}

} // namespace mk
