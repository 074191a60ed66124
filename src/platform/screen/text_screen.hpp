// The PC's video memory in text mode: width x height cells, each a character
// byte (drawn with the CP437 glyph set, every value has a glyph) and an
// attribute byte (bits 0-3 foreground, 4-6 background, 7 blink).
// Every change marks its row as damaged; a front-end draws the damaged rows
// and the presenter clears the damage, so an unchanged screen costs nothing
// and a one-cell change costs one row.
// The rows are kept in a ring: scrolling the whole screen up a row
// (scroll_up) moves where row 0 starts instead of moving every cell, so
// constant scrolling costs one row's blanking. Each row's cells lie side by
// side; rows do not follow each other in memory.
#pragma once

#include <array>
#include <cstdint>

namespace mk {

struct cell {
    std::uint8_t ch = ' ';
    std::uint8_t attr = 0x07;
    bool operator==(const cell&) const = default;
};

class text_screen {
  public:
    static constexpr int max_width = 80;
    static constexpr int max_height = 50;

    text_screen() { resize(80, 25, cell{}); }

    int width() const { return width_; }
    int height() const { return height_; }

    // Changes the geometry; every cell becomes fill.
    void resize(int width, int height, cell fill) {
        width_ = width < 1 ? 1 : (width > max_width ? max_width : width);
        height_ = height < 1 ? 1 : (height > max_height ? max_height : height);
        cells_.fill(fill);
        origin_ = 0;
        geometry_changed_ = true;
        dirty_rows_ = all_rows;
    }

    // Moves every row up one (row 0 is lost) and fills the new bottom row.
    void scroll_up(cell fill) {
        origin_ = origin_ + 1 == height_ ? 0 : origin_ + 1;
        cell* last = &cells_[index(0, height_ - 1)];
        for (int c = 0; c < max_width; ++c)
            last[c] = fill;
        dirty_rows_ = all_rows;
    }

    // 0-based column and row; callers keep within the screen.
    cell at(int col, int row) const { return cells_[index(col, row)]; }
    void set(int col, int row, cell c) {
        cells_[index(col, row)] = c;
        dirty_rows_ |= row_bit(row);
    }
    // One row's cells (width() of them), side by side.
    const cell* row(int r) const { return &cells_[index(0, r)]; }
    cell* row_mut(int r) {
        dirty_rows_ |= row_bit(r);
        return &cells_[index(0, r)];
    }
    void touch() { dirty_rows_ = all_rows; }

    // Damage since clear_damage(): bit r set when row r changed, and whether
    // the geometry changed (every row is then damaged too).
    std::uint64_t dirty_rows() const { return dirty_rows_ & (all_rows >> (max_height - height_)); }
    bool geometry_changed() const { return geometry_changed_; }
    bool damaged() const { return dirty_rows() != 0; }
    void clear_damage() {
        dirty_rows_ = 0;
        geometry_changed_ = false;
    }

  private:
    static_assert(max_height <= 64, "one damage bit per row");
    static constexpr std::uint64_t all_rows = ~std::uint64_t{0} >> (64 - max_height);
    static std::uint64_t row_bit(int r) { return std::uint64_t{1} << r; }

    std::size_t index(int col, int row) const {
        int physical = row + origin_;
        if (physical >= height_) physical -= height_;
        return static_cast<std::size_t>(physical) * max_width + static_cast<std::size_t>(col);
    }

    int width_ = 80;
    int height_ = 25;
    int origin_ = 0; // the physical row that holds row 0
    std::array<cell, max_width * max_height> cells_{};
    std::uint64_t dirty_rows_ = all_rows;
    bool geometry_changed_ = true;
};

} // namespace mk
