// The start-up screen's framed boxes, drawn cell by cell on the console.
#include "ui/startup_box.hpp"

#include <algorithm>

namespace mk {
namespace {

// PC text colours of the frame and the title.
constexpr int blue = 1, red = 4, light_grey = 7, white = 15;

// CP437 double-line frame.
constexpr std::uint8_t top_left = 0xC9, top_right = 0xBB, bottom_left = 0xC8, bottom_right = 0xBC,
                       horizontal = 0xCD, vertical = 0xBA;

// Attribute byte of a colour pair, as the console composes it.
std::uint8_t attribute_of(console& con, int fore, int back) {
    // The console composes the byte itself; the former attribute is then put back, so the caller's
    // colours are unchanged.
    const std::uint8_t saved = con.attribute();
    con.textcolor(fore);
    con.textbackground(back);
    const std::uint8_t a = con.attribute();
    con.textattr(saved);
    return a;
}

} // namespace

startup_box::startup_box(console& con, const style& box, const std::string& title,
                         const std::vector<std::pair<int, std::string>>& lines)
    : con_(con), style_(box), saved_info_(con.info()) {
    const text_info& s = saved_info_;
    // At least three columns and three rows are needed, so that one cell stays inside the border:
    // left 10 with right 12 passes, with right 11 it does not.
    if (box.left < 1 || box.top < 1 || box.right > s.screenwidth || box.bottom > s.screenheight ||
        box.right - box.left < 2 || box.bottom - box.top < 2)
        return; // does not fit this text mode: nothing is drawn
    const int width = box.right - box.left + 1;
    const int height = box.bottom - box.top + 1;
    // Two bytes a cell, character then attribute: a box of 61 by 10 cells takes 1220 bytes.
    under_.resize(static_cast<std::size_t>(width * height * 2));
    con_.gettext(box.left, box.top, box.right, box.bottom, under_.data());
    shown_ = true;

    const std::uint8_t border = attribute_of(con_, white, blue);
    const std::uint8_t title_attr = attribute_of(con_, red, light_grey);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(width * 2));
    auto cell = [&](int x, std::uint8_t ch, std::uint8_t attr) {
        row[static_cast<std::size_t>(x * 2)] = ch;
        row[static_cast<std::size_t>(x * 2 + 1)] = attr;
    };
    for (int x = 0; x < width; ++x)
        cell(x, horizontal, border);
    cell(0, top_left, border);
    cell(width - 1, top_right, border);
    // A long title is cut so that both corners survive. With width 20 and a title of 5 characters
    // it starts at cell 7, leaving 7 cells before it and 8 after.
    const int title_len = std::min<int>(static_cast<int>(title.size()), width - 2);
    const int title_x = (width - title_len) / 2;
    for (int i = 0; i < title_len; ++i)
        cell(title_x + i, static_cast<std::uint8_t>(title[static_cast<std::size_t>(i)]),
             title_attr);
    con_.puttext(box.left, box.top, box.right, box.top, row.data());
    // The same buffer serves the bottom edge, so the whole row is refilled to wipe out the title.
    for (int x = 0; x < width; ++x)
        cell(x, horizontal, border);
    cell(0, bottom_left, border);
    cell(width - 1, bottom_right, border);
    con_.puttext(box.left, box.bottom, box.right, box.bottom, row.data());
    const std::uint8_t side[2] = {vertical, border};
    for (int y = box.top + 1; y < box.bottom; ++y) {
        con_.puttext(box.left, y, box.left, y, side);
        con_.puttext(box.right, y, box.right, y, side);
    }

    // From here on positions count inside the border. The colours are set before clrscr so that
    // the interior is cleared in them.
    con_.window(box.left + 1, box.top + 1, box.right - 1, box.bottom - 1);
    con_.textcolor(box.text_fore);
    con_.textbackground(box.text_back);
    con_.clrscr();
    const int inner = width - 2;
    for (const auto& [window_row, text] : lines) {
        // One column is kept free so that the text does not reach the last one and wrap. With 20
        // inner columns, 5 characters start at column 8.
        const std::string shown = text.substr(0, static_cast<std::size_t>(inner - 1));
        con_.gotoxy((inner - static_cast<int>(shown.size())) / 2 + 1, window_row);
        for (char c : shown)
            con_.cprintf(static_cast<std::uint8_t>(c));
    }
}

// The console's state is put back even when no box was drawn, the saved cells only if they were
// taken. The window comes before the cursor, whose position counts from the window's corner.
startup_box::~startup_box() {
    if (shown_) con_.puttext(style_.left, style_.top, style_.right, style_.bottom, under_.data());
    const text_info& s = saved_info_;
    con_.window(s.winleft, s.wintop, s.winright, s.winbottom);
    con_.textattr(s.attribute);
    con_.gotoxy(s.curx, s.cury);
}

} // namespace mk
