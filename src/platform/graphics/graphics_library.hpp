// A graphics library of the classic BGI kind over the display state's frame
// buffer: the frame buffer is the picture and front-ends only present it,
// so every operation works the same in every front-end, headless included.
//
// initgraph(driver, mode) switches a mode of graphics_modes.hpp on (driver
// 0 detects: VGA 640x480, 16 colours): the frame buffer takes the mode's
// size and palette and is shown instead of the text screen, and the
// library's defaults hold: screen clear (colour 0), current position 0, 0,
// drawing and fill colour the mode's highest, solid fill, background 0,
// the default font at size 1, user character size 1:1. A mode the library
// does not have is refused: graphresult() reports it, the driver argument
// is set to the error, and graphics is closed (the text screen is shown).
// There are no driver files, so initgraph takes no path. closegraph() shows
// the text screen again; the text screen's cells are left as they were.
//
// Colours: a pixel holds colour & (colours - 1), as the display adapter's bit
// planes kept it; getcolor() returns the colour as set. Colour 0 is the
// background: setbkcolor(c) shows colour 0 as PC colour c & 15 (a change of
// palette entry 0, as on the EGA and VGA; nothing changes on the monochrome
// modes), so pixels read back 0 wherever the background shows.
//
// Every drawing operation clips to the screen: points outside are not drawn,
// whatever int they are; reads outside answer 0. Before initgraph, and after
// closegraph, drawing does nothing and getmaxx/getmaxy answer -1.
//
// Text: font 0 is the CP437 8x8 bitmap font (cp437_glyphs.hpp), drawn
// charsize times larger; font 1 is the stroked triplex font once
// registerbgifont has been given one, drawn at charsize / 4 of its own size
// (4 is its own size). charsize 0 takes the factors of setusercharsize (for
// the bitmap font rounded to a whole factor from 1 to 64). settextstyle of a
// font that is not registered reports font_not_found and keeps the font
// (its direction and size still apply). Text is drawn left to right from
// (x, y) as its top-left corner whatever the direction; outtextxy draws the
// glyphs' strokes or dots in the drawing colour and leaves what lies between
// them; textheight is the font's height, whatever the text.
//
// Images: imagesize / getimage / putimage use this library's own layout:
// bytes 0-1 the width, 2-3 the height (little-endian), then one byte per
// pixel, row by row. imagesize answers 0 for a rectangle more than 65535
// pixels wide or high; getimage writes nothing into a buffer too small for
// it, and putimage draws nothing from a buffer shorter than its header says.
// Fill styles: 0 (empty: the background, colour 0) and 1 (solid, in the fill
// colour); other patterns report an error and change nothing.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "platform/graphics/graphics_modes.hpp"

namespace mk {

class cp437_glyphs;
class display_state;
class frame_buffer;
class stroked_font;

// graphresult() values, as the BGI numbered them.
namespace graphics_result {
inline constexpr int ok = 0;
inline constexpr int not_initialised = -1;
inline constexpr int not_detected = -2; // no such driver (display adapter)
inline constexpr int font_not_found = -8;
inline constexpr int invalid_mode = -10;
inline constexpr int error = -11;
} // namespace graphics_result

namespace text_font {
inline constexpr int default_font = 0;
inline constexpr int triplex = 1;
} // namespace text_font
inline constexpr int user_char_size = 0;

namespace fill_style {
inline constexpr int empty = 0;
inline constexpr int solid = 1;
} // namespace fill_style

namespace put_op {
inline constexpr int copy = 0;
inline constexpr int xor_put = 1;
inline constexpr int or_put = 2;
inline constexpr int and_put = 3;
inline constexpr int not_put = 4; // the image's pixels inverted
} // namespace put_op

class graphics_library {
  public:
    static constexpr std::size_t image_header_bytes = 4;

    graphics_library(display_state& display, const cp437_glyphs& glyphs);
    graphics_library(const graphics_library&) = delete;
    graphics_library& operator=(const graphics_library&) = delete;

    void initgraph(int& graphdriver, int& graphmode);
    // The result of the last operation that reports one; reading it resets
    // it to ok.
    int graphresult();
    void closegraph();
    // The mode in force; nullptr while graphics is closed.
    const graphics_mode_info* mode() const { return mode_; }

    int getmaxx() const;
    int getmaxy() const;
    int getmaxcolor() const;
    int getx() const { return x_; }
    int gety() const { return y_; }
    void moveto(int x, int y);

    void setcolor(int colour) { colour_ = colour; }
    int getcolor() const { return colour_; }
    void setbkcolor(int colour);
    int getbkcolor() const { return bk_colour_; }

    void putpixel(int x, int y, int colour);
    unsigned getpixel(int x, int y) const;
    // In the drawing colour; the current position does not move.
    void line(int x1, int y1, int x2, int y2);
    // In the drawing colour, y radius scaled by the mode's aspect.
    void circle(int x, int y, int radius);
    // Fills the screen with the background (colour 0); position to 0, 0.
    void clearviewport();

    void setfillstyle(int pattern, int colour);
    // A filled rectangle (corners included, either order), no outline.
    void bar(int left, int top, int right, int bottom);

    // The stroked font for font 1 (nullptr takes it away). Returns the font
    // number. The font must outlive its registration.
    int registerbgifont(const stroked_font* font);
    void settextstyle(int font, int direction, int charsize);
    void setusercharsize(int multx, int divx, int multy, int divy);
    int textheight(std::string_view text) const;
    int textwidth(std::string_view text) const;
    void outtextxy(int x, int y, std::string_view text);

    std::size_t imagesize(int left, int top, int right, int bottom) const;
    // False (nothing written) when bitmap is smaller than imagesize.
    bool getimage(int left, int top, int right, int bottom, std::span<std::uint8_t> bitmap) const;
    void putimage(int left, int top, std::span<const std::uint8_t> bitmap, int op);

  private:
    struct scale {
        int mult = 1;
        int div = 1;
        int apply(long long units) const;
    };
    std::uint8_t pixel_value(int colour) const;
    scale text_scale_x() const;
    scale text_scale_y() const;
    void draw_stroked_char(int x, int y, long long pen_units, std::uint8_t ch);
    void draw_bitmap_char(int x, int y, std::uint8_t ch);
    void reset_defaults();

    display_state& display_;
    frame_buffer& frame_;
    const cp437_glyphs& glyphs_;
    const stroked_font* triplex_ = nullptr;
    const graphics_mode_info* mode_ = nullptr;
    std::array<std::uint32_t, 16> palette_{};
    int result_ = graphics_result::ok;
    int x_ = 0;
    int y_ = 0;
    int colour_ = 0;
    int bk_colour_ = 0;
    int fill_pattern_ = fill_style::solid;
    int fill_colour_ = 0;
    int font_ = text_font::default_font;
    int direction_ = 0;
    int char_size_ = 1;
    scale user_x_{};
    scale user_y_{};
};

} // namespace mk
