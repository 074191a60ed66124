// The window library over the text screen: the border style, border colours
// and title colours that windows opened afterwards take (each caller sets
// what it needs before it opens a window, as the library keeps them between
// calls), the opening of framed windows, plain or exploding, their titles,
// and direct reads and writes of single screen cells.
//
//  - wframe: saves the cells under the rectangle, fills it with blanks in the
//    given colours and draws the border (text_window.hpp). A rectangle that
//    does not fit the screen gives a window that is not drawn (shown() is
//    false); its callers go on as if it were there.
//  - wexplode: the same window, drawn first as frames growing from the
//    centre out to the full rectangle, one step about every 5 ms; the pump
//    keeps the program live and presents the steps meanwhile.
//  - wtitle: title() in the current title colours.
//  - getchr/getattr/qputchar: 1-based row and column of the whole screen;
//    cells outside the screen read as a blank in attribute 0 and are never
//    written.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "platform/winkit/text_window.hpp"

namespace mk {

class console;
class key_input;

using window_handle = std::unique_ptr<text_window>;

class window_kit {
  public:
    static constexpr int explode_step_ms = 5;

    window_kit(console& con, key_input& keys);

    void setborder(border_style style) { style_ = style; }
    void bordercolor(int fore, int back) { border_ = {fore, back}; }
    void titlecolor(int fore, int back) { title_ = {fore, back}; }
    border_style border() const { return style_; }

    window_handle wframe(int top, int left, int bottom, int right, int fore, int back);
    window_handle wexplode(int top, int left, int bottom, int right, int fore, int back);
    // A framed window in its own style and colours (which become the kit's
    // current ones, as setborder/bordercolor/titlecolor would make them),
    // with a title centred in its top border unless the title is empty: how
    // the menus open theirs.
    window_handle wframe_titled(border_style style, colour_pair border, colour_pair title_colours,
                                window_rect area, colour_pair text, std::string_view title);
    // Removes the window (the screen under it comes back); null does nothing.
    static void wpop(window_handle& window);
    void wtitle(text_window& window, text_window::title_row row, text_window::title_place place,
                std::string_view text) const;

    std::uint8_t getchr(int row, int col) const;
    std::uint8_t getattr(int row, int col) const;
    void qputchar(int row, int col, int fore, int back, std::uint8_t ch);

    console& text_console() { return con_; }

  private:
    console& con_;
    key_input& keys_;
    border_style style_ = border_style::double_line;
    colour_pair border_{15, 1};
    colour_pair title_{4, 7};
};

} // namespace mk
