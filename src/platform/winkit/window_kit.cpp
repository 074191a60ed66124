// The window library's settings and its window and cell operations.
// An exploding window is a stack of ever larger framed windows, each drawn
// over the one before; once the stack has grown to the full size it is taken
// down in reverse order (which puts back exactly the screen it covered) and
// the real window is opened in its place, all between two presents.
#include "platform/winkit/window_kit.hpp"

#include <algorithm>
#include <vector>

#include "platform/screen/console.hpp"
#include "platform/winkit/key_input.hpp"

namespace mk {

window_kit::window_kit(console& con, key_input& keys) : con_(con), keys_(keys) {}

window_handle window_kit::wframe(int top, int left, int bottom, int right, int fore, int back) {
    return std::make_unique<text_window>(con_, window_rect{top, left, bottom, right},
                                         colour_pair{fore, back}, style_, border_);
}

window_handle window_kit::wexplode(int top, int left, int bottom, int right, int fore, int back) {
    const text_screen& screen = con_.screen();
    const bool fits = left >= 1 && top >= 1 && right <= screen.width() &&
                      bottom <= screen.height() && right - left >= 1 && bottom - top >= 1;
    if (fits) {
        const int width = right - left + 1;
        const int height = bottom - top + 1;
        const int steps = std::max((width - 2) / 2, (height - 2) / 2);
        std::vector<window_handle> growing;
        for (int i = 1; i < steps && !keys_.stop_requested(); ++i) {
            const int w = 2 + (width - 2) * i / steps;
            const int h = 2 + (height - 2) * i / steps;
            const int l = left + (width - w) / 2;
            const int t = top + (height - h) / 2;
            growing.push_back(wframe(t, l, t + h - 1, l + w - 1, fore, back));
            keys_.delay(explode_step_ms);
        }
        while (!growing.empty())
            growing.pop_back();
    }
    return wframe(top, left, bottom, right, fore, back);
}

void window_kit::wpop(window_handle& window) {
    window.reset();
}

void window_kit::wtitle(text_window& window, text_window::title_row row,
                        text_window::title_place place, std::string_view text) const {
    window.title(row, place, text, title_);
}

namespace {

bool on_screen(const text_screen& s, int row, int col) {
    return row >= 1 && col >= 1 && row <= s.height() && col <= s.width();
}

} // namespace

std::uint8_t window_kit::getchr(int row, int col) const {
    const text_screen& s = con_.screen();
    return on_screen(s, row, col) ? s.at(col - 1, row - 1).ch : ' ';
}

std::uint8_t window_kit::getattr(int row, int col) const {
    const text_screen& s = con_.screen();
    return on_screen(s, row, col) ? s.at(col - 1, row - 1).attr : 0;
}

void window_kit::qputchar(int row, int col, int fore, int back, std::uint8_t ch) {
    text_screen& s = con_.screen();
    if (!on_screen(s, row, col)) return;
    s.set(col - 1, row - 1, cell{ch, colour_pair{fore, back}.attribute()});
}

window_handle window_kit::wframe_titled(border_style style, colour_pair border,
                                        colour_pair title_colours, window_rect area,
                                        colour_pair text, std::string_view title) {
    setborder(style);
    bordercolor(border.fore, border.back);
    titlecolor(title_colours.fore, title_colours.back);
    window_handle window =
        wframe(area.top, area.left, area.bottom, area.right, text.fore, text.back);
    if (!title.empty())
        wtitle(*window, text_window::title_row::top, text_window::title_place::centre, title);
    return window;
}

} // namespace mk
