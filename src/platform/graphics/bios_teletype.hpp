// Teletype text over the graphics screen, as a PC BIOS wrote it in graphics
// modes: character cells 8 pixels wide and as high as the mode's font (8
// rows up to 200 lines, 14 up to 350 lines (Hercules' 348 too), 16 beyond),
// so 40 or 80 (Hercules 90) columns and 25 rows (Hercules 24, 480 lines 30).
// The cell's glyph is drawn in the text colour over colour 0 (the
// background), covering what the picture had there.
//
//   7  BEL rings the bell
//   8  BS moves one column left, not past the left edge; nothing is erased
//   10 LF moves one row down, same column
//   13 CR moves to the left edge
//   any other byte is drawn as its CP437 glyph (9, 11, 12 included) and the
//   cursor moves right; past the right edge it goes to the start of the next
//   row. Below the bottom row the text area (the rows of whole cells) moves
//   up one cell row, the picture with it, and the new bottom row is colour 0.
// The cursor is not drawn, as the BIOS drew none in graphics modes.
//
// Without glyphs of the cell height (console-data's font missing or
// damaged), each character other than the blanks (0, 32, 255) is drawn as
// the outline of a box inside its cell, so that text still shows where it
// arrives; the blanks clear their cell.
#pragma once

#include <cstdint>

namespace mk {

class cp437_glyphs;
class display_state;
class frame_buffer;

class bios_teletype {
  public:
    bios_teletype(display_state& display, const cp437_glyphs& glyphs);
    bios_teletype(const bios_teletype&) = delete;
    bios_teletype& operator=(const bios_teletype&) = delete;

    // A graphics mode is on: cells fitted to the frame buffer as it now is,
    // the cursor at the top-left, text drawn in colour.
    void start(std::uint8_t colour);
    void write(std::uint8_t byte);

    // Cursor cell, 0-based, and the grid of cells.
    int column() const { return col_; }
    int row() const { return row_; }
    int columns() const { return columns_; }
    int rows() const { return rows_; }
    int cell_height() const { return cell_height_; }

    static constexpr int cell_width = 8;
    // The font height the BIOS used for a screen this many lines high.
    static int cell_height_for(int screen_height);

  private:
    void draw_cell(std::uint8_t ch);
    void line_feed();
    void scroll_up();

    display_state& display_;
    frame_buffer& frame_;
    const cp437_glyphs& glyphs_;
    std::uint8_t colour_ = 0;
    int cell_height_ = 16;
    int columns_ = 0;
    int rows_ = 0;
    int col_ = 0;
    int row_ = 0;
};

} // namespace mk
