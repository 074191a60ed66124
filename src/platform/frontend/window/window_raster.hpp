// The PC screen as the desktop window shows it, painted into pixels before
// any scaling: the text screen with CP437 bitmap fonts (8 x 16 glyphs for
// 25 rows, 8 x 9 for 50 rows; the 40-column mode doubles every glyph pixel
// across, so 80 x 25 and 40 x 25 are 640 x 400 and 80 x 50 is 640 x 450), or
// the frame buffer pixel for pixel. Pixels are 0xAARRGGBB with alpha 0xFF.
//  - Text: a cell is its background, its glyph in its foreground; with the
//    blink bit set the glyph is drawn only while the blink phase is on. The
//    cursor is two scan lines near the bottom of its cell in the cell's
//    foreground, drawn while the cursor phase is on. The pointer's cell is
//    drawn with foreground and background swapped (pc_colours).
//  - Only what changed is painted: cells that differ from what was painted,
//    blinking cells when the blink phase turns, the cells the cursor and
//    the pointer left and entered, the frame buffer's damage rectangles.
//    paint() returns the painted areas (at most one rectangle per text row).
// Pure computation over the display state, no window system.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/display_state.hpp"
#include "platform/graphics/bitmap_font.hpp"

namespace mk {

struct blink_phase {
    bool text_on = true;   // blinking glyphs shown
    bool cursor_on = true; // cursor shown
};

class window_raster {
  public:
    // font_25: the glyphs for 25 rows (8 x 16); font_50: for 50 rows (8 x 9).
    window_raster(const bitmap_font& font_25, const bitmap_font& font_50);

    // Paints the damage of the shown screen (everything when asked, or when
    // the screen, its mode or the picture's size changed).
    std::vector<pixel_rect> paint(const display_state& d, blink_phase phase, bool everything);

    int width() const { return width_; }
    int height() const { return height_; }
    const std::uint32_t* pixels() const { return pixels_.data(); }
    std::uint32_t pixel(int x, int y) const {
        return x >= 0 && y >= 0 && x < width_ && y < height_
                   ? pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_) +
                             static_cast<std::size_t>(x)]
                   : 0;
    }
    // Whether what is painted changes with the blink phase (blinking cells
    // or a visible cursor on the text screen).
    bool blinks() const { return blinking_cells_ > 0 || cursor_shown_; }

    // Text geometry: pixels of one cell, and the cell under a raster pixel.
    int cell_width() const { return cell_w_; }
    int cell_height() const { return cell_h_; }
    shown_screen showing() const { return showing_; }

  private:
    void resize(int w, int h);
    void paint_cell(int col, int row, cell c, bool cursor_here);
    void paint_text(const display_state& d, blink_phase phase, bool everything,
                    std::vector<pixel_rect>& out);
    void paint_picture(const frame_buffer& fb, bool everything, std::vector<pixel_rect>& out);

    const bitmap_font& font_25_;
    const bitmap_font& font_50_;
    const bitmap_font* font_ = nullptr;
    int width_ = 0;
    int height_ = 0;
    std::vector<std::uint32_t> pixels_;
    shown_screen showing_ = shown_screen::text;
    bool painted_ = false;

    // Text as painted.
    int cols_ = 0, rows_ = 0;
    int cell_w_ = 8, cell_h_ = 16, glyph_scale_ = 1;
    std::vector<cell> shown_;
    int blinking_cells_ = 0;
    blink_phase phase_{};
    bool cursor_shown_ = false; // visible (it blinks)
    bool cursor_drawn_ = false; // painted in the current phase
    int cursor_col_ = -1, cursor_row_ = -1;
    pointer_state pointer_{};
};

} // namespace mk
