// Teletype cells over the frame buffer: glyphs, cursor, wrap and scroll.
#include "platform/graphics/bios_teletype.hpp"

#include <cstring>

#include "platform/display_state.hpp"
#include "platform/graphics/cp437_glyphs.hpp"

namespace mk {

bios_teletype::bios_teletype(display_state& display, const cp437_glyphs& glyphs)
    : display_(display), frame_(display.frame()), glyphs_(glyphs) {}

int bios_teletype::cell_height_for(int screen_height) {
    if (screen_height <= 200) return 8;
    if (screen_height <= 350) return 14;
    return 16;
}

// Has to run before anything can be drawn, since the grid starts with no cells. A 720 x 348 frame
// gets 90 columns and 24 rows of 14 lines; the 12 lines left over stay outside the text area.
void bios_teletype::start(std::uint8_t colour) {
    colour_ = colour;
    cell_height_ = cell_height_for(frame_.height());
    columns_ = frame_.width() / cell_width;
    rows_ = frame_.height() / cell_height_;
    col_ = 0;
    row_ = 0;
}

void bios_teletype::write(std::uint8_t byte) {
    switch (byte) {
    case 7:
        display_.ring_bell();
        return;
    case 8:
        if (col_ > 0) --col_;
        return;
    case 10:
        line_feed();
        return;
    case 13:
        col_ = 0;
        return;
    default:
        break;
    }
    // The frame buffer may have been resized behind the teletype's back
    // (graphics closed): draw only into the grid that still fits.
    if (columns_ == 0 || rows_ == 0 || frame_.width() < columns_ * cell_width ||
        frame_.height() < rows_ * cell_height_)
        return;
    draw_cell(byte);
    // The wrap happens as soon as the last column is filled, so a full bottom row scrolls at once,
    // not at the next character.
    if (++col_ >= columns_) {
        col_ = 0;
        line_feed();
    }
}

void bios_teletype::draw_cell(std::uint8_t ch) {
    const int x0 = col_ * cell_width;
    const int y0 = row_ * cell_height_;
    const glyph_table& glyphs = glyphs_.of_height(cell_height_);
    // Matters only without a font; otherwise the glyph's own rows decide what a blank looks like.
    const bool blank = ch == 0 || ch == ' ' || ch == 0xFF;
    for (int y = 0; y < cell_height_; ++y) {
        std::uint8_t bits = 0;
        if (!glyphs.empty()) {
            bits = glyphs.row(ch, y);
        } else if (!blank) {
            // No font: the outline of a box, one pixel inside the cell.
            const bool edge = y == 1 || y == cell_height_ - 2;
            bits = edge ? 0x7E : (y > 1 && y < cell_height_ - 2 ? 0x42 : 0x00);
        }
        std::uint8_t* out = frame_.row_mut(y0 + y) + x0;
        for (int x = 0; x < cell_width; ++x)
            out[x] = (bits >> (7 - x) & 1) != 0 ? colour_ : 0;
    }
    frame_.add_damage({x0, y0, cell_width, cell_height_});
}

void bios_teletype::line_feed() {
    // A line feed is handled in write() before the grid check there, so it can arrive with no
    // grid.
    if (rows_ == 0) return;
    if (row_ + 1 < rows_) {
        ++row_;
        return;
    }
    scroll_up();
}

void bios_teletype::scroll_up() {
    const int area_rows = rows_ * cell_height_;
    // Repeats the size check for the same reason: a line feed may scroll after the frame has
    // shrunk.
    if (frame_.height() < area_rows || frame_.width() < columns_ * cell_width) return;
    const auto width = static_cast<std::size_t>(frame_.width());
    // Going from the top down, each line is read before it is overwritten. Whole frame lines move,
    // including pixels right of the last column.
    for (int y = 0; y + cell_height_ < area_rows; ++y)
        std::memcpy(frame_.row_mut(y), frame_.row(y + cell_height_), width);
    for (int y = area_rows - cell_height_; y < area_rows; ++y)
        std::memset(frame_.row_mut(y), 0, width);
    frame_.add_damage({0, 0, frame_.width(), area_rows});
}

} // namespace mk
