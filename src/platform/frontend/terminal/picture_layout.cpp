/*
 * Fits a 4:3 picture into a grid of terminal cells and maps between picture pixels, image pixels
 * and cells. The constructor does the fitting once, and the other methods scale by the cell counts
 * it leaves, in integer arithmetic. Image pixels map to picture pixels for drawing; damaged
 * picture pixels map back to the cells to redraw.
 */
#include "platform/frontend/terminal/picture_layout.hpp"

#include <algorithm>

namespace mk {

picture_layout::picture_layout(const picture_geometry& g) : g_(g) {
    // Unusable sizes leave zero columns and rows, so empty() holds.
    if (g.picture_w <= 0 || g.picture_h <= 0 || g.term_cols <= 0 || g.term_rows <= 0 ||
        g.cell_px_w <= 0 || g.cell_px_h <= 0 || g.cell_image_w <= 0 || g.cell_image_h <= 0)
        return;
    const int step = std::max(1, g.row_step);
    const long avail_cols = std::min(g.term_cols, g.max_cols);
    const long avail_rows = std::min(g.term_rows, g.max_rows);
    // The largest 4:3 area in screen pixels that fits, then in whole cells.
    long width_px = avail_cols * g.cell_px_w;
    long height_px = avail_rows * g.cell_px_h;
    if (width_px * 3 > height_px * 4)
        width_px = height_px * 4 / 3;
    else
        height_px = width_px * 3 / 4;
    cols_ =
        static_cast<int>(std::clamp((width_px + g.cell_px_w / 2) / g.cell_px_w, 1L, avail_cols));
    long rows = std::clamp((height_px + g.cell_px_h / 2) / g.cell_px_h, 1L, avail_rows);
    // With 80 x 25 cells of 10 x 20 pixels the fit is 67 x 25; a step of 6 cuts it to 24 rows, and
    // 640 pixels of width then give 64 columns.
    if (rows % step != 0) {
        // Whole bands of rows, and the width that keeps the shape with them.
        rows = rows / step * step;
        const long w = rows * g.cell_px_h * 4 / 3;
        cols_ = static_cast<int>(std::clamp((w + g.cell_px_w / 2) / g.cell_px_w, 1L, avail_cols));
    }
    rows_ = static_cast<int>(rows);
    // Fewer rows than one step round down to none: the layout is empty.
    if (rows_ <= 0) {
        cols_ = 0;
        return;
    }
    left_ = (g.term_cols - cols_) / 2;
    top_ = (g.term_rows - rows_) / 2;
}

// The layout must not be empty, or total is zero. Doubling keeps the half-pixel centre in
// integers: with 720 picture pixels over 640, image pixel 639 gives 1279 * 720 / 1280 = 719.
int picture_layout::source_x(int image_x) const {
    const long total = static_cast<long>(cols_) * g_.cell_image_w;
    return static_cast<int>((2L * image_x + 1) * g_.picture_w / (2 * total));
}

int picture_layout::source_y(int image_y) const {
    const long total = static_cast<long>(rows_) * g_.cell_image_h;
    return static_cast<int>((2L * image_y + 1) * g_.picture_h / (2 * total));
}

namespace {

// Rounds outwards, so neighbours may share a pixel: 720 over 640 gives [0, 2), then [1, 3).
picture_layout::source_range range_of(long image_p, long total, int size) {
    const long first = image_p * size / total;
    const long past = ((image_p + 1) * size + total - 1) / total;
    return {static_cast<int>(first), static_cast<int>(std::max(first + 1, past))};
}

} // namespace

picture_layout::source_range picture_layout::source_xs(int image_x) const {
    return range_of(image_x, static_cast<long>(cols_) * g_.cell_image_w, g_.picture_w);
}

picture_layout::source_range picture_layout::source_ys(int image_y) const {
    return range_of(image_y, static_cast<long>(rows_) * g_.cell_image_h, g_.picture_h);
}

cell_span picture_layout::cells_of(pixel_rect r) const {
    if (empty() || r.empty()) return {};
    // A cell samples inside [cell * size / cells, (cell + 1) * size / cells):
    // every cell whose share meets the rectangle may show one of its pixels.
    const auto first = [](int p, int cells, int size) {
        return static_cast<int>(static_cast<long>(p) * cells / size);
    };
    const auto past = [](int p, int cells, int size) {
        return static_cast<int>((static_cast<long>(p) * cells + size - 1) / size);
    };
    const int step = std::max(1, g_.row_step);
    cell_span s;
    s.col0 = std::clamp(first(r.x, cols_, g_.picture_w), 0, cols_);
    s.col1 = std::clamp(past(r.right(), cols_, g_.picture_w), 0, cols_);
    // Rows 7 to 9 with a step of 6 become 6 to 12.
    s.row0 = std::clamp(first(r.y, rows_, g_.picture_h) / step * step, 0, rows_);
    s.row1 = std::clamp((past(r.bottom(), rows_, g_.picture_h) + step - 1) / step * step, 0, rows_);
    return s;
}

} // namespace mk
