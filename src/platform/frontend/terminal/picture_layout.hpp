// Where the pixel screen goes on a terminal, in cells: the picture keeps the
// 4:3 shape a PC monitor gave every graphics mode, is scaled to the largest
// size that fits the terminal and is centred. Each cell is drawn from an
// image of cell_image_w x cell_image_h pixels (what the renderer is handed
// per cell: 8 x 8 for symbols, the terminal's cell size in pixels for sixel
// and kitty images); each image pixel samples the picture's pixel under its
// centre. Sixel images are drawn in bands of six pixels, so a renderer may
// ask for a row step: the picture's rows and every redrawn span of rows then
// start and end on multiples of it, and a span's image is whole bands.
// Pure arithmetic.
#pragma once

#include "platform/screen/frame_buffer.hpp"

namespace mk {

struct cell_span {
    int col0 = 0, row0 = 0, col1 = 0, row1 = 0; // cells [col0, col1) x [row0, row1)
    bool empty() const { return col1 <= col0 || row1 <= row0; }
    int cols() const { return col1 - col0; }
    int rows() const { return row1 - row0; }
    bool operator==(const cell_span&) const = default;
};

struct picture_geometry {
    int picture_w = 0, picture_h = 0;  // the frame buffer
    int term_cols = 0, term_rows = 0;  // cells the picture may use
    int cell_px_w = 8, cell_px_h = 16; // the terminal's cell shape, in screen pixels
    int cell_image_w = 8, cell_image_h = 8;
    int row_step = 1;
    // The most cells used across and down (bigger terminals get a centred picture).
    int max_cols = 320, max_rows = 160;
    bool operator==(const picture_geometry&) const = default;
};

class picture_layout {
  public:
    picture_layout() = default;
    explicit picture_layout(const picture_geometry& g);

    const picture_geometry& geometry() const { return g_; }
    // The cells the picture covers, in terminal cells.
    int left() const { return left_; }
    int top() const { return top_; }
    int cols() const { return cols_; }
    int rows() const { return rows_; }
    bool empty() const { return cols_ <= 0 || rows_ <= 0; }
    cell_span all() const { return {0, 0, cols_, rows_}; }

    // The picture's pixel that image pixel x (or y) of the whole layout shows.
    int source_x(int image_x) const;
    int source_y(int image_y) const;
    // The picture's pixels [first, past) that image pixel x (or y) covers:
    // at least one, and every pixel any part of which falls under it (so a
    // picture shrunk to the image leaves no pixel out).
    struct source_range {
        int first = 0, past = 0;
    };
    source_range source_xs(int image_x) const;
    source_range source_ys(int image_y) const;

    // The layout cells (from its corner) that show any pixel of r, rows
    // widened to the row step.
    cell_span cells_of(pixel_rect r) const;

    bool operator==(const picture_layout&) const = default;

  private:
    picture_geometry g_{};
    int left_ = 0, top_ = 0, cols_ = 0, rows_ = 0;
};

} // namespace mk
