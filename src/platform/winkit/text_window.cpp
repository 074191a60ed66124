/*
 * Draws a framed window straight into the console's screen cells and puts back what it covered
 * when it closes. The constructor checks the rectangle, saves the covered cells in under_, sets
 * shown_, and only then fills and frames the area. print() and block_write() go through put(),
 * which clips, while title() makes its own fit test; both write by put_cell(), which turns window
 * positions into screen positions. Windows that overlap must be closed in reverse order of
 * opening, since each restores the cells as they were when it opened.
 */
#include "platform/winkit/text_window.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "platform/screen/console.hpp"

namespace mk {

text_window::border_glyphs text_window::glyphs(border_style style) {
    switch (style) {
    case border_style::double_line:
        return {0xC9, 0xBB, 0xC8, 0xBC, 0xCD, 0xBA};
    case border_style::single_line:
        return {0xDA, 0xBF, 0xC0, 0xD9, 0xC4, 0xB3};
    case border_style::double_horizontal:
        return {0xD5, 0xB8, 0xD4, 0xBE, 0xCD, 0xB3};
    case border_style::double_vertical:
        return {0xD6, 0xB7, 0xD3, 0xBD, 0xC4, 0xBA};
    case border_style::none:
        break;
    }
    // A window without a border still gets its edge cells written, as blanks in the border
    // colours, so rows and columns mean the same in each style.
    return {' ', ' ', ' ', ' ', ' ', ' '};
}

text_window::text_window(console& con, window_rect area, colour_pair text, border_style style,
                         colour_pair border)
    : con_(con), area_(area), text_(text) {
    const text_screen& screen = con_.screen();
    // The rectangle must lie on the screen and be at least two cells each way, room for the four
    // corners. Otherwise shown_ stays false and under_ empty, which the writes and close() test
    // for.
    if (area.left < 1 || area.top < 1 || area.right > screen.width() ||
        area.bottom > screen.height() || area.right - area.left < 1 || area.bottom - area.top < 1)
        return;
    const int width = area.right - area.left + 1;
    const int height = area.bottom - area.top + 1;
    // Two bytes a cell, character and attribute: a window 20 wide and 5 high saves 200 bytes.
    under_.resize(static_cast<std::size_t>(width * height * 2));
    con_.gettext(area.left, area.top, area.right, area.bottom, under_.data());
    shown_ = true;
    const std::uint8_t fill = text.attribute();
    for (int r = 0; r < height; ++r)
        for (int c = 0; c < width; ++c)
            put_cell(r, c, ' ', fill);
    draw_border(style, border.attribute());
}

void text_window::put_cell(int row, int col, std::uint8_t ch, std::uint8_t attr) {
    // Screen cells count from 0 but area_ from 1: with left at 5, column 0 is cell 4. Nothing is
    // clipped here, so callers must keep row and col inside the window.
    con_.screen().set(area_.left - 1 + col, area_.top - 1 + row, cell{ch, attr});
}

void text_window::draw_border(border_style style, std::uint8_t attr) {
    const border_glyphs g = glyphs(style);
    const int last_col = area_.right - area_.left;
    const int last_row = area_.bottom - area_.top;
    for (int c = 1; c < last_col; ++c) {
        put_cell(0, c, g.horizontal, attr);
        put_cell(last_row, c, g.horizontal, attr);
    }
    for (int r = 1; r < last_row; ++r) {
        put_cell(r, 0, g.vertical, attr);
        put_cell(r, last_col, g.vertical, attr);
    }
    put_cell(0, 0, g.top_left, attr);
    put_cell(0, last_col, g.top_right, attr);
    put_cell(last_row, 0, g.bottom_left, attr);
    put_cell(last_row, last_col, g.bottom_right, attr);
}

void text_window::title(title_row row, title_place place, std::string_view text,
                        colour_pair colours) {
    if (!shown_) return;
    const int width = area_.right - area_.left + 1;
    const int len = static_cast<int>(text.size());
    if (len > width - 2) return;
    // In a window 20 wide, a title of 5 characters starts at 7 when centred, at 1 on the left and
    // at 14 on the right, where it ends at 18, just before the corner at 19.
    int col = (width - len) / 2;
    if (place == title_place::left) col = 1;
    if (place == title_place::right) col = width - 1 - len;
    const int r = row == title_row::top ? 0 : area_.bottom - area_.top;
    const std::uint8_t attr = colours.attribute();
    for (int i = 0; i < len; ++i)
        put_cell(r, col + i, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), attr);
}

void text_window::put(int row, int col, std::string_view text) {
    if (!shown_) return;
    const int last_row = area_.bottom - area_.top;
    const int last_col = area_.right - area_.left;
    if (row < 0 || row > last_row) return;
    const int len = static_cast<int>(text.size());
    // With right - left = 19 and 5 characters this gives 9 - 2 = 7. Text wider than the window can
    // give a negative column; the loop then skips its first characters.
    if (col == centred) col = (area_.right - area_.left) / 2 - len / 2;
    const std::uint8_t attr = text_.attribute();
    for (int i = 0; i < len; ++i) {
        const int c = col + i;
        if (c >= last_col) break; // clipped at the right border
        if (c < 1) continue;      // and at the left (centred text too wide)
        put_cell(row, c, static_cast<std::uint8_t>(text[static_cast<std::size_t>(i)]), attr);
    }
}

void text_window::print(int row, int col, const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the full length even when it had to cut the text, so the view is limited
    // to the 255 characters stored.
    put(row, col,
        std::string_view(text,
                         std::min<std::size_t>(static_cast<std::size_t>(n), sizeof text - 1)));
}

void text_window::block_write(int row, int col, std::span<const std::string_view> texts) {
    for (std::string_view text : texts)
        put(row++, col, text);
}

void text_window::clear() {
    if (!shown_) return;
    const std::uint8_t fill = text_.attribute();
    for (int r = 1; r < area_.bottom - area_.top; ++r)
        for (int c = 1; c < area_.right - area_.left; ++c)
            put_cell(r, c, ' ', fill);
}

void text_window::close() {
    if (!shown_) return;
    // Keeps the destructor from restoring a second time, over whatever was drawn after an explicit
    // close().
    shown_ = false;
    con_.puttext(area_.left, area_.top, area_.right, area_.bottom, under_.data());
    under_.clear();
}

} // namespace mk
