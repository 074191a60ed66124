#include "platform/frontend/terminal/block_layout.hpp"

#include <algorithm>

namespace mk {

block_layout::block_layout(int picture_width, int picture_height, int term_cols, int term_rows)
    : picture_w_(picture_width), picture_h_(picture_height) {
    if (picture_width <= 0 || picture_height <= 0 || term_cols <= 0 || term_rows <= 0) return;
    // Width : height = 4 : 3 in square dots; the height has two dots a cell.
    int dots_wide = std::min(term_cols, term_rows * 2 * 4 / 3);
    int dots_high = dots_wide * 3 / 4;
    if (dots_high < 1) dots_high = 1;
    dots_high_ = dots_high;
    cols_ = dots_wide;
    rows_ = (dots_high + 1) / 2;
    left_ = (term_cols - cols_) / 2;
    top_ = (term_rows - rows_) / 2;
}

int block_layout::source_x(int col) const {
    return static_cast<int>((2L * col + 1) * picture_w_ / (2L * cols_));
}

int block_layout::source_y(int row, int half) const {
    const int dot = row * 2 + half;
    if (dot >= dots_high_) return -1;
    return static_cast<int>((2L * dot + 1) * picture_h_ / (2L * dots_high_));
}

block_layout::cell_span block_layout::cells_of(pixel_rect r) const {
    if (empty() || r.empty()) return {};
    // A cell samples inside [col * w / cols, (col + 1) * w / cols): every cell
    // whose span meets the rectangle may show one of its pixels.
    const auto first = [](int p, int cells, int size) {
        return static_cast<int>(static_cast<long>(p) * cells / size);
    };
    const auto past = [](int p, int cells, int size) {
        return static_cast<int>((static_cast<long>(p) * cells + size - 1) / size);
    };
    cell_span s;
    s.col0 = std::clamp(first(r.x, cols_, picture_w_), 0, cols_);
    s.col1 = std::clamp(past(r.right(), cols_, picture_w_), 0, cols_);
    s.row0 = std::clamp(first(r.y, dots_high_, picture_h_) / 2, 0, rows_);
    s.row1 = std::clamp((past(r.bottom(), dots_high_, picture_h_) + 1) / 2, 0, rows_);
    return s;
}

} // namespace mk
