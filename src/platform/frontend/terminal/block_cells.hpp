// Which symbol and which two colours show each terminal cell of the pixel
// screen, so that thin lines survive the shrinking: at 80 x 25 cells a cell
// stands for about 10 x 19 picture pixels, and a one-pixel line must not
// fall between the samples.
//  - A cell's background is the colour most of its picture pixels have; its
//    ink the most common of the others. Both are colours of the picture
//    itself, never blends.
//  - The cell is seen as 8 x 8 sub-pixels, each covering the picture pixels
//    under it (picture_layout::source_xs/ys); a sub-pixel is ink if any of
//    them is not background. So a line of any colour lights the sub-pixels
//    it crosses.
//  - The symbol is the one whose shape differs least from the ink's, among
//    the block elements (eighths, halves, quadrants), the light box lines
//    and the two diagonals, drawn in ink on background or the other way
//    round. A cell with ink never gets a blank or a full block: every cell
//    a line crosses shows its colour.
//  - A cell of one colour is a space in that background.
// Pure arithmetic.
#pragma once

#include <cstdint>
#include <vector>

#include "platform/frontend/terminal/picture_layout.hpp"

namespace mk {

struct block_cell {
    char32_t glyph = U' ';
    std::uint32_t fg = 0; // 0xRRGGBB of the glyph's strokes
    std::uint32_t bg = 0; // 0xRRGGBB of the rest of the cell
    bool operator==(const block_cell&) const = default;
};

// A symbol's shape on the 8 x 8 grid: bit y * 8 + x set where it is ink.
std::uint64_t block_glyph_shape(char32_t glyph);

class block_cells {
  public:
    // The cells of span (layout cells), row by row; the layout's cell image
    // must be 8 x 8.
    const std::vector<block_cell>& compute(const frame_buffer& fb, const picture_layout& layout,
                                           cell_span span);

    // The best symbol for ink shape `ink` (as block_glyph_shape); with
    // swapped set when it is drawn in background on ink. Never a space or
    // full block.
    struct choice {
        char32_t glyph = U' ';
        bool swapped = false;
    };
    static choice best_symbol(std::uint64_t ink);

  private:
    std::vector<block_cell> cells_;
    std::vector<int> counts_ = std::vector<int>(256);
    std::vector<std::uint8_t> used_;
};

} // namespace mk
