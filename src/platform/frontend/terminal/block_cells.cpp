/*
 * Reduces each terminal cell of a palette-indexed picture to one symbol and two colours. The
 * shapes of the symbols are 64-bit masks, so comparing a cell with a symbol is an XOR and a bit
 * count, or for thin ink a sum of distances from maps built at compile time. compute counts the
 * colours under a cell, picks background and ink, builds the cell's mask and hands it to
 * best_symbol, whose answer decides which colour becomes the foreground. The cell list and the
 * counting buffers are members reused from call to call, so one object serves one computation at a
 * time.
 */
#include "platform/frontend/terminal/block_cells.hpp"

#include <algorithm>
#include <array>
#include <bit>

namespace mk {

namespace {

constexpr int grid = 8;

// Half-open range: rows(3, 5) sets bits 24 to 39. past may be at most 8, because y = 8 would shift
// a 64-bit value by 64, which is undefined.
constexpr std::uint64_t rows(int first, int past) {
    std::uint64_t m = 0;
    for (int y = first; y < past; ++y)
        m |= std::uint64_t{0xFF} << (y * grid);
    return m;
}

// Bit 0 of each row byte is the leftmost column, so cols(3, 5) puts 0x18 in all eight bytes.
constexpr std::uint64_t cols(int first, int past) {
    std::uint64_t m = 0;
    for (int y = 0; y < grid; ++y)
        for (int x = first; x < past; ++x)
            m |= std::uint64_t{1} << (y * grid + x);
    return m;
}

// Rising runs from bit 7 (top right) to bit 56 (bottom left); falling runs from bit 0 to bit 63.
constexpr std::uint64_t diagonal(bool rising) {
    std::uint64_t m = 0;
    for (int y = 0; y < grid; ++y)
        m |= std::uint64_t{1} << (y * grid + (rising ? grid - 1 - y : y));
    return m;
}

constexpr std::uint64_t upper_left = rows(0, 4) & cols(0, 4);
constexpr std::uint64_t upper_right = rows(0, 4) & cols(4, 8);
constexpr std::uint64_t lower_left = rows(4, 8) & cols(0, 4);
constexpr std::uint64_t lower_right = rows(4, 8) & cols(4, 8);

struct glyph_shape {
    char32_t glyph;
    std::uint64_t shape;
};

// In the order ties are settled: halves, eighths, quadrants, box lines.
constexpr std::array<glyph_shape, 30> glyph_shapes = {{
    {U'\u2580', rows(0, 4)}, // upper half
    {U'\u258C', cols(0, 4)}, // left half
    {U'\u2581', rows(7, 8)}, // lower eighths
    {U'\u2582', rows(6, 8)},
    {U'\u2583', rows(5, 8)},
    {U'\u2585', rows(3, 8)},
    {U'\u2586', rows(2, 8)},
    {U'\u2587', rows(1, 8)},
    {U'\u2594', rows(0, 1)}, // upper eighth
    {U'\u258F', cols(0, 1)}, // left eighths
    {U'\u258E', cols(0, 2)},
    {U'\u258D', cols(0, 3)},
    {U'\u258B', cols(0, 5)},
    {U'\u258A', cols(0, 6)},
    {U'\u2589', cols(0, 7)},
    {U'\u2595', cols(7, 8)}, // right eighth
    {U'\u2598', upper_left}, // quadrants
    {U'\u259D', upper_right},
    {U'\u2596', lower_left},
    {U'\u2597', lower_right},
    {U'\u259A', upper_left | lower_right},
    {U'\u259E', upper_right | lower_left},
    {U'\u259B', upper_left | upper_right | lower_left},
    {U'\u259C', upper_left | upper_right | lower_right},
    {U'\u2599', upper_left | lower_left | lower_right},
    {U'\u259F', upper_right | lower_left | lower_right},
    {U'\u2500', rows(3, 5)}, // light horizontal and vertical
    {U'\u2502', cols(3, 5)},
    {U'\u2572', diagonal(false)}, // from the top left down to the bottom right
    {U'\u2571', diagonal(true)},
}};

// Thin shapes (a line or a point) are drawn with the thin symbols: the
// eighths at the edges, the box lines in the middle, the diagonals; the
// one nearest to the ink wins, so a line's cells show a steady trace.
constexpr int thin_most = 20;

using distance_map = std::array<int, grid * grid>;

// Squared distances from each sub-pixel to the nearest one of shape.
constexpr distance_map distances_to(std::uint64_t shape) {
    distance_map d{};
    for (int p = 0; p < grid * grid; ++p) {
        int best = 1 << 20;
        // m &= m - 1 clears the lowest set bit, so the loop runs once per set bit. An empty shape
        // would leave 1 << 20 everywhere, while real squared distances stay at or below 98 (7 * 7
        // + 7 * 7).
        for (std::uint64_t m = shape; m != 0; m &= m - 1) {
            const int q = std::countr_zero(m);
            const int dx = p % grid - q % grid, dy = p / grid - q / grid;
            best = std::min(best, dx * dx + dy * dy);
        }
        d[static_cast<std::size_t>(p)] = best;
    }
    return d;
}

struct thin_shape {
    char32_t glyph;
    std::uint64_t shape;
    distance_map distances;
};

constexpr thin_shape thin(char32_t glyph, std::uint64_t shape) {
    return {glyph, shape, distances_to(shape)};
}

// The order settles ties here too: a single point at the top left corner costs 140 with both the
// upper and the left eighth, and the upper eighth is taken because it comes first.
constexpr std::array<thin_shape, 8> thin_shapes = {{
    thin(U'\u2594', rows(0, 1)),
    thin(U'\u2500', rows(3, 5)),
    thin(U'\u2581', rows(7, 8)),
    thin(U'\u258F', cols(0, 1)),
    thin(U'\u2502', cols(3, 5)),
    thin(U'\u2595', cols(7, 8)),
    thin(U'\u2572', diagonal(false)),
    thin(U'\u2571', diagonal(true)),
}};

int sum_over(std::uint64_t shape, const distance_map& d) {
    int sum = 0;
    for (std::uint64_t m = shape; m != 0; m &= m - 1)
        sum += d[static_cast<std::size_t>(std::countr_zero(m))];
    return sum;
}

} // namespace

// The full block, lower half and right half are answered here because best_symbol must not pick
// the first and gets the other two by swapping the upper and left halves. Unknown glyphs give 0,
// the same as a space.
std::uint64_t block_glyph_shape(char32_t glyph) {
    if (glyph == U'\u2588') return ~std::uint64_t{0};
    if (glyph == U'\u2584') return rows(4, 8);
    if (glyph == U'\u2590') return cols(4, 8);
    for (const glyph_shape& g : glyph_shapes)
        if (g.glyph == glyph) return g.shape;
    return 0;
}

block_cells::choice block_cells::best_symbol(std::uint64_t ink) {
    // Counting differing bits would treat a line one row off like one five rows off, so thin ink
    // is judged by distance instead. Ink filling row 2 costs 32 + 32 = 64 with the upper eighth
    // but 8 + 40 = 48 with the light horizontal, which wins.
    if (ink != 0 && std::popcount(ink) <= thin_most) {
        // How far the ink lies from the symbol and the symbol from the ink.
        const auto to_ink = distances_to(ink);
        choice best{thin_shapes[0].glyph, false};
        int best_cost = 1 << 30;
        for (const thin_shape& t : thin_shapes) {
            // Both directions are needed: a lone point lying on a diagonal is at distance 0 from
            // it, and only the way back from symbol to ink charges for the strokes that reach far
            // from the point.
            const int cost = sum_over(ink, t.distances) + sum_over(t.shape, to_ink);
            if (cost < best_cost) {
                best = {t.glyph, false};
                best_cost = cost;
            }
        }
        return best;
    }
    choice best{glyph_shapes[0].glyph, false};
    // One more than the largest possible error, so the first shape always replaces the initial
    // choice. Full ink ends at the lower eighth, swapped, with error 8: a symbol is found even
    // where none matches.
    int best_error = grid * grid + 1;
    for (const glyph_shape& g : glyph_shapes) {
        const int plain = std::popcount(g.shape ^ ink);
        // This equals 64 - plain, so the better of the two is at most 32. The strict comparisons
        // keep the earlier shape on a tie, and the plain form before the swapped one.
        const int swapped = std::popcount(~g.shape ^ ink);
        if (plain < best_error) {
            best = {g.glyph, false};
            best_error = plain;
        }
        if (swapped < best_error) {
            best = {g.glyph, true};
            best_error = swapped;
        }
    }
    return best;
}

// The returned reference is to cells_, which the next call clears and refills; copy the cells to
// keep them longer.
const std::vector<block_cell>& block_cells::compute(const frame_buffer& fb,
                                                    const picture_layout& layout, cell_span span) {
    cells_.clear();
    if (span.empty() || fb.width() <= 0 || fb.height() <= 0) return cells_;
    cells_.reserve(static_cast<std::size_t>(span.cols()) * static_cast<std::size_t>(span.rows()));
    std::array<std::uint32_t, 256> rgb{};
    for (std::size_t i = 0; i < rgb.size(); ++i)
        rgb[i] = fb.rgb_of(static_cast<std::uint8_t>(i));
    // Each sub-pixel keeps at least one picture pixel after this, even when the layout's range is
    // empty or reaches past the edge. size must be at least 1, which the early return ensures,
    // since std::clamp needs its lower bound not above its upper.
    const auto clamp_range = [](picture_layout::source_range r, int size) {
        r.first = std::clamp(r.first, 0, size - 1);
        r.past = std::clamp(r.past, r.first + 1, size);
        return r;
    };
    std::array<picture_layout::source_range, grid> xs{}, ys{};
    for (int row = span.row0; row < span.row1; ++row) {
        for (int j = 0; j < grid; ++j)
            ys[static_cast<std::size_t>(j)] =
                clamp_range(layout.source_ys(row * grid + j), fb.height());
        for (int col = span.col0; col < span.col1; ++col) {
            for (int i = 0; i < grid; ++i)
                xs[static_cast<std::size_t>(i)] =
                    clamp_range(layout.source_xs(col * grid + i), fb.width());
            // The colours of the cell's pixels, by how many have each.
            used_.clear();
            // counts_ must be all zero here. A colour enters used_ only when its count leaves
            // zero, so used_ holds each index once and the later loops visit just the colours
            // present.
            for (int y = ys[0].first; y < ys[grid - 1].past; ++y) {
                const std::uint8_t* p = fb.row(y);
                for (int x = xs[0].first; x < xs[grid - 1].past; ++x)
                    if (counts_[p[x]]++ == 0) used_.push_back(p[x]);
            }
            // front() needs at least one counted pixel. Equal counts go to the lower palette
            // index, so the result does not depend on the order in which the pixels were met.
            std::uint8_t back = used_.front();
            for (std::uint8_t c : used_)
                if (counts_[c] > counts_[back] || (counts_[c] == counts_[back] && c < back))
                    back = c;
            const std::uint32_t back_rgb = rgb[back];
            // -1 means no ink yet. Candidates are compared by RGB, not index, so a second palette
            // entry with the background's colour cannot become ink and leave the symbol invisible.
            int ink = -1;
            for (std::uint8_t c : used_)
                if (rgb[c] != back_rgb &&
                    (ink < 0 || counts_[c] > counts_[static_cast<std::size_t>(ink)] ||
                     (counts_[c] == counts_[static_cast<std::size_t>(ink)] && c < ink)))
                    ink = c;
            // Clears only the touched entries, and does so before the one-colour shortcut below,
            // which would otherwise carry counts into the next cell.
            for (std::uint8_t c : used_)
                counts_[c] = 0;
            if (ink < 0) {
                cells_.push_back({U' ', back_rgb, back_rgb});
                continue;
            }
            // Ink wherever a sub-pixel covers anything but the background.
            std::uint64_t shape = 0;
            for (int j = 0; j < grid; ++j) {
                const auto yr = ys[static_cast<std::size_t>(j)];
                for (int i = 0; i < grid; ++i) {
                    const auto xr = xs[static_cast<std::size_t>(i)];
                    bool lit = false;
                    for (int y = yr.first; y < yr.past && !lit; ++y) {
                        const std::uint8_t* p = fb.row(y);
                        for (int x = xr.first; x < xr.past && !lit; ++x)
                            lit = rgb[p[x]] != back_rgb;
                    }
                    // The bit order must match rows() and cols(), or the comparison with the
                    // symbols' masks breaks.
                    if (lit) shape |= std::uint64_t{1} << (j * grid + i);
                }
            }
            const std::uint32_t ink_rgb = rgb[static_cast<std::size_t>(ink)];
            const choice c = best_symbol(shape);
            // A swapped symbol has its strokes where the ink is not, so the strokes take the
            // background colour and the rest of the cell takes the ink's.
            cells_.push_back(c.swapped ? block_cell{c.glyph, back_rgb, ink_rgb}
                                       : block_cell{c.glyph, ink_rgb, back_rgb});
        }
    }
    return cells_;
}

} // namespace mk
