// A framed window over the text screen: opening it saves the cells it
// covers, fills its area with blanks in the window's colours and draws the
// border in one of five styles; closing it (or destroying it) puts the saved
// cells back. Positions are text cells counted from 1; the window's
// rectangle includes its border.
//  - title(): text in the top or bottom border, left, right or centred, in
//    the title colours; only if it fits between the corners.
//  - put(): text at a row and column counted from the window's upper-left
//    corner (so row 1, column 1 is the first cell inside the border), in the
//    window's colours, clipped at the right border (and at the left, where
//    centred text is wider than the window); column 99 centres it (start
//    column = (right - left) / 2 - length / 2).
//  - print() formats as printf does and puts the result; block_write() puts
//    each text on successive rows.
//  - A rectangle that does not fit the screen is not drawn (shown() is
//    false); writes to such a window do nothing.
// The window writes cells directly: the console's window, cursor and
// attribute are left as they are.
//
// The window library's operations on a window are these members: wputs is
// put(), wprintf print(), w_block_write block_write(), set_wnd_attr
// set_colours(), clr_wnd clear(), wpop close() (or the destructor); wtitle is
// title() with the library's title colours (window_kit.hpp).
#pragma once

#include <cstdint>
#include <span>
#include <string_view>
#include <vector>

namespace mk {

class console;

enum class border_style : std::uint8_t {
    double_line = 0,
    single_line = 1,
    double_horizontal = 2, // double horizontal, single vertical lines
    double_vertical = 3,   // single horizontal, double vertical lines
    none = 4,
};

// A PC text colour pair.
struct colour_pair {
    int fore = 7;
    int back = 0;
    // The attribute byte, composed as the console's textcolor/textbackground do.
    std::uint8_t attribute() const {
        return static_cast<std::uint8_t>(((back & 7) << 4) | (fore & 0x8F));
    }
};

struct window_rect {
    int top = 1, left = 1, bottom = 1, right = 1;
};

class text_window {
  public:
    static constexpr int centred = 99;
    enum class title_row : std::uint8_t { top = 0, bottom = 1 };
    enum class title_place : std::uint8_t { left = 0, right = 1, centre = 2 };

    text_window(console& con, window_rect area, colour_pair text, border_style style,
                colour_pair border);
    ~text_window() { close(); }
    text_window(const text_window&) = delete;
    text_window& operator=(const text_window&) = delete;

    bool shown() const { return shown_; }
    const window_rect& area() const { return area_; }

    void title(title_row row, title_place place, std::string_view text, colour_pair colours);
    void put(int row, int col, std::string_view text);
    // put() of the printf-formatted text (at most 255 characters).
    void print(int row, int col, const char* format, ...) __attribute__((format(printf, 4, 5)));
    // put() of each text at col, from row downwards.
    void block_write(int row, int col, std::span<const std::string_view> texts);
    void set_colours(colour_pair text) { text_ = text; }
    colour_pair colours() const { return text_; }
    // Blanks the inside of the window in its colours.
    void clear();
    // Restores the screen under the window; later calls do nothing.
    void close();

    // The CP437 line characters of a style: corners, horizontal, vertical.
    struct border_glyphs {
        std::uint8_t top_left, top_right, bottom_left, bottom_right, horizontal, vertical;
    };
    static border_glyphs glyphs(border_style style);

  private:
    void put_cell(int row, int col, std::uint8_t ch, std::uint8_t attr);
    void draw_border(border_style style, std::uint8_t attr);

    console& con_;
    window_rect area_;
    colour_pair text_;
    std::vector<std::uint8_t> under_;
    bool shown_ = false;
};

} // namespace mk
