// The text console over the text screen: a window (absolute 1-based
// rectangle) in which output, clearing and scrolling happen, a cursor
// relative to the window (1-based), a current attribute and a text mode.
// This is the behaviour the terminal emulations are written against:
//  - cprintf(byte): BEL rings, BS moves left unless at the window's left edge
//    (erasing nothing), LF moves down one row in the same column, CR to the
//    window's left column; every other byte is drawn as its glyph and the
//    cursor moves right, wrapping to the next row; below the bottom row the
//    window scrolls up one row (new row blank in the current attribute).
//  - gotoxy ignores positions outside the window.
//  - window() ignores rectangles that are empty or leave the screen.
//  - textcolor(c): attr = (attr & 0x70) | (c & 0x8F);
//    textbackground(c): attr = (attr & 0x8F) | ((c & 7) << 4).
//  - textmode(m): 1 = 40x25, 3 = 80x25, 64 = 80x50; -1 re-initialises the mode
//    in force. The window becomes the whole screen, the attribute the mode's
//    normal attribute, the screen is cleared.
#pragma once

#include <cstdint>
#include <span>

#include "platform/screen/text_screen.hpp"

namespace mk {

struct text_info {
    std::uint8_t winleft = 0;
    std::uint8_t wintop = 0;
    std::uint8_t winright = 0;
    std::uint8_t winbottom = 0;
    std::uint8_t attribute = 0;
    std::uint8_t normattr = 0;
    std::uint8_t currmode = 0;
    std::uint8_t screenheight = 0;
    std::uint8_t screenwidth = 0;
    std::uint8_t curx = 0;
    std::uint8_t cury = 0;
};

class console {
  public:
    static constexpr int mode_40x25 = 1;
    static constexpr int mode_80x25 = 3;
    static constexpr int mode_80x50 = 64;
    static constexpr std::uint8_t normal_attribute = 0x07;

    explicit console(text_screen& screen);

    void cprintf(std::uint8_t byte);
    // Writes each byte as cprintf would, a stretch of glyphs at a time.
    void cputs(std::span<const std::uint8_t> bytes);
    void gotoxy(int x, int y);
    int wherex() const { return curx_; }
    int wherey() const { return cury_; }
    void window(int left, int top, int right, int bottom);
    void clrscr();
    void clreol();
    void textcolor(int c);
    void textbackground(int c);
    void textattr(int a);
    void textmode(int m);
    void gettextinfo(text_info& info) const;
    text_info info() const;
    // Rectangles in absolute 1-based screen coordinates; 2 bytes a cell
    // (character, attribute), row by row. Return 1 done, 0 for a bad rectangle.
    int gettext(int left, int top, int right, int bottom, std::uint8_t* buffer) const;
    int puttext(int left, int top, int right, int bottom, const std::uint8_t* buffer);
    int movetext(int left, int top, int right, int bottom, int destleft, int desttop);

    int mode() const { return mode_; }
    std::uint8_t attribute() const { return attr_; }
    // Absolute 0-based cursor cell, for the front-end's cursor overlay.
    int cursor_column() const { return left_ - 1 + curx_ - 1; }
    int cursor_row() const { return top_ - 1 + cury_ - 1; }
    // Counts BEL bytes written; the front-end rings once per new count.
    std::uint64_t bell_count() const { return bells_; }
    // Rings as a BEL byte does, for bells that come from elsewhere (the
    // graphics screen's teletype).
    void ring_bell() { ++bells_; }
    const text_screen& screen() const { return screen_; }
    text_screen& screen() { return screen_; }

  private:
    void scroll_window_up();
    void newline();

    text_screen& screen_;
    int mode_ = mode_80x25;
    int left_ = 1, top_ = 1, right_ = 80, bottom_ = 25;
    int curx_ = 1, cury_ = 1;
    std::uint8_t attr_ = normal_attribute;
    std::uint64_t bells_ = 0;
};

} // namespace mk
