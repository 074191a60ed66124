/*
 * Turns the display state into 32-bit pixels and reports which rectangles were touched. paint()
 * chooses between the picture and the text painter and forces a whole repaint on its first call or
 * when that choice flips. The text painter compares the screen with a copy of the cells it last
 * painted, gathers one column span per row, then draws the spans cell by cell. The picture painter
 * copies damaged rectangles through a colour table. Both write into one pixel buffer, and the
 * picture painter zeroes the remembered text grid so that the next text paint sets up font, cell
 * size and buffer afresh.
 */
#include "platform/frontend/window/window_raster.hpp"

#include <algorithm>

#include "platform/frontend/pc_colours.hpp"

namespace mk {

namespace {

constexpr std::uint32_t opaque(std::uint32_t rgb) {
    return 0xFF000000u | rgb;
}

} // namespace

window_raster::window_raster(const bitmap_font& font_25, const bitmap_font& font_50)
    : font_25_(font_25), font_50_(font_50), font_(&font_25) {}

// The old pixels are dropped, not rescaled, so both callers repaint everything afterwards. Sizes
// are raised to at least 1, which keeps the buffer from being empty.
void window_raster::resize(int w, int h) {
    width_ = std::max(w, 1);
    height_ = std::max(h, 1);
    pixels_.assign(static_cast<std::size_t>(width_) * static_cast<std::size_t>(height_), opaque(0));
}

std::vector<pixel_rect> window_raster::paint(const display_state& d, blink_phase phase,
                                             bool everything) {
    std::vector<pixel_rect> out;
    // A graphics screen whose frame has no width or height falls back to the text painter.
    const bool picture =
        d.shown() == shown_screen::graphics && d.frame().width() > 0 && d.frame().height() > 0;
    const shown_screen now = picture ? shown_screen::graphics : shown_screen::text;
    // showing_ starts out as text, so painted_ is what forces the first text paint to be whole.
    if (now != showing_ || !painted_) everything = true;
    showing_ = now;
    painted_ = true;
    if (picture)
        paint_picture(d.frame(), everything, out);
    else
        paint_text(d, phase, everything, out);
    return out;
}

// The cell must lie inside the grid, as the pixel address is not checked. The blink phase is read
// from phase_, which paint_text() stores before it draws.
void window_raster::paint_cell(int col, int row, cell c, bool cursor_here) {
    const int fg = c.attr & 0x0F;
    // Bit 7 is blink, so the background has three bits: attribute 0x9E gives foreground 14,
    // background 1, blinking.
    const int bg = (c.attr >> 4) & 0x07;
    const bool glyph_on = (c.attr & 0x80) == 0 || phase_.text_on;
    const std::uint32_t fg_rgb = opaque(pc_palette_rgb[static_cast<std::size_t>(fg)]);
    const std::uint32_t bg_rgb = opaque(pc_palette_rgb[static_cast<std::size_t>(bg)]);
    const int x0 = col * cell_w_;
    const int y0 = row * cell_h_;
    const int glyph_w = font_->width();
    for (int y = 0; y < cell_h_; ++y) {
        std::uint32_t* p =
            &pixels_[static_cast<std::size_t>(y0 + y) * static_cast<std::size_t>(width_) +
                     static_cast<std::size_t>(x0)];
        const std::uint32_t bits = glyph_on ? font_->row_bits(c.ch, y) : 0;
        const bool cursor_line = cursor_here && (y == cell_h_ - 3 || y == cell_h_ - 2);
        for (int x = 0; x < cell_w_; ++x) {
            // With glyphs doubled, x = 14 and 15 both give glyph column 7. The leftmost column is
            // the highest of the glyph's bits, hence the reversed shift.
            const int gx = x / glyph_scale_;
            const bool on =
                cursor_line || (gx < glyph_w && ((bits >> (glyph_w - 1 - gx)) & 1) != 0);
            p[x] = on ? fg_rgb : bg_rgb;
        }
    }
}

void window_raster::paint_text(const display_state& d, blink_phase phase, bool everything,
                               std::vector<pixel_rect>& out) {
    const text_screen& scr = d.text();
    const int cols = scr.width();
    const int rows = scr.height();
    // A new grid size, or the zeroed one left by a picture, rebuilds everything that depends on
    // it. The font comes first because the cell size follows from it, and the buffer size from the
    // cell size.
    if (cols != cols_ || rows != rows_ || width_ == 0) {
        cols_ = cols;
        rows_ = rows;
        font_ = rows > 25 ? &font_50_ : &font_25_;
        glyph_scale_ = cols <= 40 ? 2 : 1;
        cell_w_ = std::max(1, font_->width()) * glyph_scale_;
        cell_h_ = std::max(1, font_->height());
        resize(cols * cell_w_, rows * cell_h_);
        shown_.assign(static_cast<std::size_t>(cols) * static_cast<std::size_t>(rows), cell{});
        everything = true;
    }
    // Must be compared before phase_ is overwritten on the next line.
    const bool blink_turned = phase.text_on != phase_.text_on;
    phase_ = phase;
    const int ccol = d.cursor_column();
    const int crow = d.cursor_row();
    const bool cursor_visible =
        d.cursor_visible() && ccol >= 0 && ccol < cols && crow >= 0 && crow < rows;
    const bool cursor_now = cursor_visible && phase.cursor_on;
    const pointer_state pointer = d.pointer();

    // Which cells to paint, row by row: [first, last] columns.
    std::vector<int> first(static_cast<std::size_t>(rows), cols),
        last(static_cast<std::size_t>(rows), -1);
    // Widens the row's span to take in column c. A row starts as [cols, -1], which counts as
    // empty. The bounds test matters for remembered cursor and pointer cells, which may lie
    // outside a grid that has since shrunk.
    const auto mark = [&](int c, int r) {
        if (c < 0 || r < 0 || c >= cols || r >= rows) return;
        first[static_cast<std::size_t>(r)] = std::min(first[static_cast<std::size_t>(r)], c);
        last[static_cast<std::size_t>(r)] = std::max(last[static_cast<std::size_t>(r)], c);
    };
    const std::uint64_t dirty = everything ? ~std::uint64_t{0} : scr.dirty_rows();
    int blinking = 0;
    for (int r = 0; r < rows; ++r) {
        const cell* src = scr.row(r);
        cell* dst = &shown_[static_cast<std::size_t>(r * cols)];
        const bool row_dirty = ((dirty >> r) & 1) != 0;
        for (int c = 0; c < cols; ++c) {
            // A dirty row is still compared cell by cell, so text rewritten with the same content
            // costs no painting.
            if (row_dirty && (everything || !(src[c] == dst[c]))) {
                dst[c] = src[c];
                mark(c, r);
            }
            if ((dst[c].attr & 0x80) != 0) {
                // Counted over the whole grid, clean rows included, because blinks() needs the
                // total and not just this paint's changes.
                ++blinking;
                if (blink_turned) mark(c, r);
            }
        }
    }
    blinking_cells_ = blinking;
    // The cell left and the cell entered are both marked; a cursor that stays put and stays drawn
    // marks nothing.
    if (cursor_now != cursor_drawn_ ||
        (cursor_now && (ccol != cursor_col_ || crow != cursor_row_))) {
        if (cursor_drawn_) mark(cursor_col_, cursor_row_);
        if (cursor_now) mark(ccol, crow);
    }
    // This one ignores the phase, so blinks() stays true while the cursor is in its dark half.
    cursor_shown_ = cursor_visible;
    cursor_drawn_ = cursor_now;
    cursor_col_ = ccol;
    cursor_row_ = crow;
    // pointer_ is updated here, ahead of the drawing loop, which reads it to find the swapped
    // cell.
    if (!(pointer == pointer_)) {
        if (pointer_.shown) mark(pointer_.col, pointer_.row);
        if (pointer.shown) mark(pointer.col, pointer.row);
        pointer_ = pointer;
    }
    for (int r = 0; r < rows; ++r) {
        const int c0 = first[static_cast<std::size_t>(r)];
        const int c1 = last[static_cast<std::size_t>(r)];
        if (c1 < c0) continue;
        for (int c = c0; c <= c1; ++c) {
            // A copy, so that the pointer's swapped colours never enter shown_ and upset the next
            // comparison. Unchanged cells between two marked ones are redrawn too.
            cell shown = shown_[static_cast<std::size_t>(r * cols + c)];
            if (pointer_.shown && pointer_.col == c && pointer_.row == r)
                shown.attr = pointer_attribute(shown.attr);
            paint_cell(c, r, shown, cursor_now && c == ccol && r == crow);
        }
        // Columns 3 to 10 of row 2 with 8 x 16 cells give the rectangle {24, 32, 64, 16}.
        out.push_back({c0 * cell_w_, r * cell_h_, (c1 - c0 + 1) * cell_w_, cell_h_});
    }
}

void window_raster::paint_picture(const frame_buffer& fb, bool everything,
                                  std::vector<pixel_rect>& out) {
    if (fb.width() != width_ || fb.height() != height_ || fb.geometry_changed()) {
        resize(fb.width(), fb.height());
        everything = true;
    }
    cols_ = rows_ = 0; // the text is painted whole when it comes back
    cursor_shown_ = cursor_drawn_ = false;
    blinking_cells_ = 0;
    // The palette is resolved once per paint, leaving one table lookup for each pixel.
    std::uint32_t rgb[256];
    for (int i = 0; i < 256; ++i)
        rgb[i] = opaque(fb.rgb_of(static_cast<std::uint8_t>(i)));
    // Nothing is clipped here: the rectangle has to lie within the frame, whose size the buffer
    // shares by now.
    const auto copy = [&](pixel_rect r) {
        for (int y = r.y; y < r.bottom(); ++y) {
            const std::uint8_t* src = fb.row(y);
            std::uint32_t* dst =
                &pixels_[static_cast<std::size_t>(y) * static_cast<std::size_t>(width_)];
            for (int x = r.x; x < r.right(); ++x)
                dst[x] = rgb[src[x]];
        }
        out.push_back(r);
    };
    if (everything) {
        copy({0, 0, width_, height_});
        return;
    }
    for (const pixel_rect& r : fb.damage())
        copy(r);
}

} // namespace mk
