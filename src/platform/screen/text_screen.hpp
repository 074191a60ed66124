// The PC's video memory in text mode: width x height cells, each a character
// byte (drawn with the CP437 glyph set, every value has a glyph) and an
// attribute byte (bits 0-3 foreground, 4-6 background, 7 blink).
// Every change bumps generation(), so a front-end can skip unchanged frames.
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
        ++generation_;
    }

    // 0-based column and row; callers keep within the screen.
    cell at(int col, int row) const { return cells_[index(col, row)]; }
    void set(int col, int row, cell c) {
        cells_[index(col, row)] = c;
        ++generation_;
    }
    // Row-major access to one row's cells (width() of them).
    const cell* row(int r) const { return &cells_[index(0, r)]; }
    cell* row_mut(int r) {
        ++generation_;
        return &cells_[index(0, r)];
    }
    void touch() { ++generation_; }
    std::uint64_t generation() const { return generation_; }

private:
    std::size_t index(int col, int row) const {
        return static_cast<std::size_t>(row) * max_width + static_cast<std::size_t>(col);
    }

    int width_ = 80;
    int height_ = 25;
    std::array<cell, max_width * max_height> cells_{};
    std::uint64_t generation_ = 0;
};

} // namespace mk
