// Where a picture goes when a terminal shows it with half-block symbols:
// each cell shows two pixels, one above the other (the upper-half block in
// the top colour over the bottom colour), so the cells form a grid of about
// square pixels. The picture keeps the 4:3 shape a PC monitor gave every
// graphics mode, is scaled to the largest size that fits and is centred.
// Pixels are sampled at the centre of each half cell. Pure arithmetic.
#pragma once

#include "platform/screen/frame_buffer.hpp"

namespace mk {

class block_layout {
  public:
    struct cell_span {
        int col0 = 0, row0 = 0, col1 = 0, row1 = 0; // cells [col0, col1) x [row0, row1)
        bool empty() const { return col1 <= col0 || row1 <= row0; }
    };

    block_layout() = default;
    block_layout(int picture_width, int picture_height, int term_cols, int term_rows);

    // The cells the picture covers, in terminal cells.
    int left() const { return left_; }
    int top() const { return top_; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    bool empty() const { return cols_ <= 0 || rows_ <= 0; }

    // The picture's pixel shown by a cell of the layout (col, row counted
    // from the layout's corner; half 0 the upper, 1 the lower pixel).
    int source_x(int col) const;
    // -1 when that half lies below the picture (the last row's lower half).
    int source_y(int row, int half) const;

    // The layout cells (from its corner) that show any pixel of r.
    cell_span cells_of(pixel_rect r) const;

    bool operator==(const block_layout&) const = default;

  private:
    int picture_w_ = 0, picture_h_ = 0;
    int left_ = 0, top_ = 0, cols_ = 0, rows_ = 0;
    int dots_high_ = 0; // half-cell pixels in height
};

} // namespace mk
