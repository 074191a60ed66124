// Pictures in block symbols keep their thin lines and their own colours:
// a one-pixel line, a circle or a point on a dark background shows its
// colour in every cell it crosses at 80 x 25; the symbols chosen for ink
// shapes are never blank; and the bytes written for the terminal, read
// back cell by cell, carry the PC palette's colours themselves.
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "platform/frontend/terminal/block_cells.hpp"
#include "platform/frontend/terminal/chafa_picture.hpp"
#include "platform/frontend/terminal/terminal_palette.hpp"
#include "platform/screen/frame_buffer.hpp"

namespace mk {
namespace {

// Turns 640 x 480 test pictures into cells of block symbols and checks which colours a viewer
// would see in them. The drawing helpers paint palette indexes into a frame_buffer,
// block_cells::compute makes the cells, and cells_crossed tells from the same layout where a
// colour must turn up; visible reduces a cell to the colours it shows, so the two sides can be
// compared. The choice of symbols is also tested by itself, on 64-bit ink masks. The last test
// renders through chafa_picture, reads the bytes back with read_cells and holds the result against
// a fresh block_cells run.
constexpr std::uint8_t blue = 1, yellow = 14;

// A 640 x 480 picture on a blue background, as mode 20 gives it.
frame_buffer blue_picture() {
    frame_buffer fb;
    fb.resize(640, 480);
    // Pixels hold palette indexes and cells hold RGB values: the tests look for index 14 in the
    // frame but for pc_rgb[14] in a cell.
    fb.set_palette(terminal_palette::pc_rgb);
    fb.fill(blue);
    return fb;
}

// The symbols layout of an 80 x 25 terminal with 8 x 16 pixel cells.
picture_layout layout_80x25(const frame_buffer& fb) {
    // 80 x 25 cells of 8 x 16 pixels make 640 x 400, less than the picture's 480 rows, so a line
    // one pixel thick can't simply be copied pixel for pixel.
    picture_geometry g{fb.width(), fb.height(), 80, 25, 8, 16};
    return picture_layout(g);
}

// Takes one step per pixel of the longer axis, so the line has no gaps, and gets the other
// coordinate by integer division. From (0,200) to (639,260) n is 639, and step 320 lands on x =
// 320, y = 200 + 60 * 320 / 639 = 230. Both ends are drawn; max(n, 1) keeps a line of one point
// from dividing by zero.
void plot_line(frame_buffer& fb, int x1, int y1, int x2, int y2, std::uint8_t c) {
    const int n = std::max(std::abs(x2 - x1), std::abs(y2 - y1));
    for (int i = 0; i <= n; ++i)
        fb.set_pixel(x1 + (x2 - x1) * i / std::max(n, 1), y1 + (y2 - y1) * i / std::max(n, 1), c);
}

// Steps by a tenth of a degree. At radius 150, the largest used here, that is about 0.26 pixel, so
// the outline stays closed; many steps hit the same pixel again, which changes nothing.
void plot_circle(frame_buffer& fb, int cx, int cy, int r, std::uint8_t c) {
    for (int a = 0; a < 3600; ++a) {
        const double t = a * 3.14159265358979 / 1800;
        fb.set_pixel(cx + static_cast<int>(std::lround(r * std::cos(t))),
                     cy + static_cast<int>(std::lround(r * std::sin(t))), c);
    }
}

// The colours a cell lets be seen: a blank shows only its background.
std::set<std::uint32_t> visible(const block_cell& c) {
    if (c.glyph == U' ') return {c.bg};
    // The full block covers its background, so a colour that is only in bg doesn't count as shown.
    if (c.glyph == U'\u2588') return {c.fg};
    // As a set, this is the same for a symbol and for its complement with the two colours
    // exchanged, and it shrinks to one entry when both are equal.
    return {c.fg, c.bg};
}

// Every cell whose share of the picture holds a pixel of colour c.
std::set<std::pair<int, int>> cells_crossed(const frame_buffer& fb, const picture_layout& layout,
                                            std::uint8_t c) {
    std::set<std::pair<int, int>> out;
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) {
            // The expected cells come from the picture's own pixels, not from the drawing formula,
            // so pixels painted over later by another colour don't count.
            if (fb.pixel(x, y) != c) continue;
            // The pixel is asked about as a 1 x 1 rectangle. The span's row1 and col1 are past the
            // end, and a pixel that the layout gives to several cells puts them all in the set.
            const cell_span s = layout.cells_of({x, y, 1, 1});
            for (int row = s.row0; row < s.row1; ++row)
                for (int col = s.col0; col < s.col1; ++col)
                    out.insert({col, row});
        }
    return out;
}

struct thin_case {
    const char* name;
    // A plain function pointer, so the lambdas in the table can't capture anything.
    void (*draw)(frame_buffer&);
};

const thin_case thin_cases[] = {
    {"horizontal line", [](frame_buffer& fb) { plot_line(fb, 0, 101, 639, 101, yellow); }},
    {"vertical line", [](frame_buffer& fb) { plot_line(fb, 333, 0, 333, 479, yellow); }},
    {"corner diagonal", [](frame_buffer& fb) { plot_line(fb, 0, 0, 639, 479, yellow); }},
    {"other diagonal", [](frame_buffer& fb) { plot_line(fb, 0, 479, 639, 0, yellow); }},
    {"shallow line", [](frame_buffer& fb) { plot_line(fb, 0, 200, 639, 260, yellow); }},
    {"steep line", [](frame_buffer& fb) { plot_line(fb, 300, 0, 380, 479, yellow); }},
    {"small circle", [](frame_buffer& fb) { plot_circle(fb, 320, 240, 50, yellow); }},
    {"large circle", [](frame_buffer& fb) { plot_circle(fb, 320, 240, 150, yellow); }},
    {"single points",
     [](frame_buffer& fb) {
         // Fifteen lone pixels, ten apart, with no neighbours of their colour to add weight to a
         // cell.
         for (int x = 250; x <= 390; x += 10)
             fb.set_pixel(x, 431, yellow);
     }},
};

TEST(block_cells, a_one_pixel_line_shows_its_colour_in_every_cell_it_crosses) {
    const std::uint32_t line = terminal_palette::pc_rgb[yellow];
    for (const auto& c : thin_cases) {
        frame_buffer fb = blue_picture();
        c.draw(fb);
        const picture_layout layout = layout_80x25(fb);
        ASSERT_FALSE(layout.empty());
        // A new object for each case, so no cells of the picture before can stand in for this
        // one's.
        block_cells blocks;
        const auto& cells = blocks.compute(fb, layout, layout.all());
        // Cells come row by row: column col of row row is at row * cols + col. The size check
        // guards that indexing below.
        ASSERT_EQ(cells.size(), static_cast<std::size_t>(layout.cols() * layout.rows()));
        const auto crossed = cells_crossed(fb, layout, yellow);
        // With no crossed cells the loop below would check nothing and still pass.
        ASSERT_FALSE(crossed.empty()) << c.name;
        int missing = 0;
        for (const auto& [col, row] : crossed) {
            const block_cell& cell = cells[static_cast<std::size_t>(row * layout.cols() + col)];
            // The line may be the symbol's ink or its background; either way its colour is seen.
            if (visible(cell).count(line) == 0) {
                ++missing;
                // Doesn't end the test, so a failing run lists the whole set of cells that lost
                // the line. std::hex stays in force after the glyph, so both colours print in hex
                // too.
                ADD_FAILURE() << c.name << ": cell " << col << "," << row << " glyph U+" << std::hex
                              << static_cast<unsigned>(cell.glyph) << " fg " << cell.fg << " bg "
                              << cell.bg;
            }
        }
        EXPECT_EQ(missing, 0) << c.name << " of " << crossed.size() << " cells";
        // The cells nothing crosses stay plain background.
        for (int row = 0; row < layout.rows(); ++row)
            for (int col = 0; col < layout.cols(); ++col)
                if (crossed.count({col, row}) == 0) {
                    const block_cell& cell =
                        cells[static_cast<std::size_t>(row * layout.cols() + col)];
                    // The other direction of the check: colour must not spill into neighbouring
                    // cells. Comparing visible colours lets a plain cell be a blank or a full
                    // block.
                    EXPECT_EQ(visible(cell),
                              std::set<std::uint32_t>{terminal_palette::pc_rgb[blue]})
                        << c.name << ": cell " << col << "," << row;
                }
    }
}

TEST(block_cells, areas_keep_their_colours_and_their_edges) {
    // Bars 40 pixels wide in the sixteen colours: every cell shows only
    // palette colours, a cell inside a bar only that bar's.
    frame_buffer fb;
    fb.resize(640, 480);
    fb.set_palette(terminal_palette::pc_rgb);
    // Sixteen bars of 40 pixels fill the 640 columns exactly, so no pixel keeps an unset colour.
    for (int c = 0; c < 16; ++c)
        fb.fill_rect({c * 40, 0, 40, 480}, static_cast<std::uint8_t>(c));
    const picture_layout layout = layout_80x25(fb);
    block_cells blocks;
    const auto& cells = blocks.compute(fb, layout, layout.all());
    const std::set<std::uint32_t> palette(terminal_palette::pc_rgb.begin(),
                                          terminal_palette::pc_rgb.end());
    std::set<std::uint32_t> shown;
    for (const block_cell& cell : cells)
        for (std::uint32_t rgb : visible(cell)) {
            // A cell on the border of two bars must pick from their colours; an average of the two
            // would not be in the palette.
            EXPECT_EQ(palette.count(rgb), 1u) << std::hex << rgb << " is a blend";
            shown.insert(rgb);
        }
    // Equality also demands that none of the sixteen colours got lost on the way.
    EXPECT_EQ(shown, palette);
    // Cell 12 of row 10 lies wholly inside bar 1 or 2: uniform.
    for (int col = 0; col < layout.cols(); ++col) {
        // The source columns under the first and the last of the cell's eight pixel columns; past
        // is one beyond the end, hence the - 1 below.
        const auto xs0 = layout.source_xs(col * 8), xs1 = layout.source_xs(col * 8 + 7);
        // Skips cells that straddle two bars. Source columns 36 to 44 would give bars 0 and 1 and
        // be skipped; 40 to 47 give 1 both times and are checked.
        if (xs0.first / 40 != (xs1.past - 1) / 40) continue;
        // One row is enough, since the bars run the full height of the picture.
        const block_cell& cell = cells[static_cast<std::size_t>(10 * layout.cols() + col)];
        EXPECT_EQ(visible(cell),
                  std::set<std::uint32_t>{
                      terminal_palette::pc_rgb[static_cast<std::size_t>(xs0.first / 40)]})
            << "cell " << col;
    }
}

TEST(block_cells, symbols_for_ink_are_never_blank_and_fit_simple_shapes) {
    // Whole halves and eighths are drawn with the symbol of that shape.
    EXPECT_EQ(block_cells::best_symbol(block_glyph_shape(U'\u2580')).glyph, U'\u2580');
    // The lower half is the upper half with ink and paper exchanged, so one symbol serves both;
    // swapped tells the caller to exchange the colours.
    EXPECT_EQ(block_cells::best_symbol(block_glyph_shape(U'\u2584')).glyph, U'\u2580');
    EXPECT_TRUE(block_cells::best_symbol(block_glyph_shape(U'\u2584')).swapped);
    EXPECT_EQ(block_cells::best_symbol(block_glyph_shape(U'\u259A')).glyph, U'\u259A');
    // A thin line at the top, middle or bottom of a cell.
    EXPECT_EQ(block_cells::best_symbol(0xFFull).glyph, U'\u2594');
    // A shape is 8 x 8 bits with one byte per row, the lowest byte on top: 0xFF is the top row,
    // shifted by 32 it is row 4, near the middle, and shifted by 56 it is row 7, the bottom.
    EXPECT_EQ(block_cells::best_symbol(0xFFull << 32).glyph, U'\u2500');
    EXPECT_EQ(block_cells::best_symbol(0xFFull << 56).glyph, U'\u2581');
    EXPECT_EQ(block_cells::best_symbol(block_glyph_shape(U'\u2572')).glyph, U'\u2572');
    // Any ink at all gets a symbol that shows both colours.
    std::mt19937_64 random(7);
    // The generator's fixed seed gives the same shapes on each run, so a failure can be repeated.
    std::vector<std::uint64_t> shapes;
    for (int bit = 0; bit < 64; ++bit)
        shapes.push_back(std::uint64_t{1} << bit);
    // A bit survives the AND of two random words one time in four, which gives sparse shapes of
    // about 16 set bits, nearer to thin lines than an even mix.
    for (int i = 0; i < 2000; ++i)
        shapes.push_back(random() & random());
    // Even solid ink must get a symbol that leaves some paper to be seen.
    shapes.push_back(~std::uint64_t{0});
    for (std::uint64_t ink : shapes) {
        // The AND above could come out as zero, and without ink a blank would be right.
        if (ink == 0) continue;
        const auto c = block_cells::best_symbol(ink);
        EXPECT_NE(c.glyph, U' ') << std::hex << ink;
        EXPECT_NE(c.glyph, U'\u2588') << std::hex << ink;
        EXPECT_NE(block_glyph_shape(c.glyph), 0u) << std::hex << ink;
    }
}

// The cells as the terminal would show them, from symbols output in 24-bit
// colour: each cell's glyph and the colours it is drawn in.
std::map<std::pair<int, int>, block_cell> read_cells(const std::string& out) {
    // A small terminal: it follows cursor placement, repeats and colours, and notes what ends up
    // in each cell. Keys are column then row, counted from zero; a cell written twice keeps the
    // later content.
    std::map<std::pair<int, int>, block_cell> cells;
    int row = 0, col = 0;
    std::uint32_t fg = 0xAAAAAA, bg = 0;
    bool inverse = false;
    char32_t last = U' ';
    const auto put = [&](char32_t g) {
        // Inverse video is resolved here, so the stored colours are those seen. The column just
        // goes on past the right edge; nothing wraps.
        cells[{col, row}] = {g, inverse ? bg : fg, inverse ? fg : bg};
        ++col;
        last = g;
    };
    std::size_t i = 0;
    while (i < out.size()) {
        const auto ch = static_cast<unsigned char>(out[i]);
        if (ch == 0x1B && i + 1 < out.size() && out[i + 1] == '[') {
            std::size_t j = i + 2;
            while (j < out.size() && (std::isdigit(static_cast<unsigned char>(out[j])) ||
                                      out[j] == ';' || out[j] == ':'))
                ++j;
            // A sequence cut off at the end of the output has no final byte and is dropped.
            if (j >= out.size()) break;
            std::vector<int> p;
            // -1 means that no digit has been read yet, so an empty parameter can be told apart
            // and stored as 0.
            int n = -1;
            for (std::size_t k = i + 2; k < j; ++k) {
                if (std::isdigit(static_cast<unsigned char>(out[k]))) {
                    n = (n < 0 ? 0 : n * 10) + (out[k] - '0');
                } else {
                    p.push_back(n < 0 ? 0 : n);
                    n = -1;
                }
            }
            // The last number has no separator behind it and is added here. This also means p is
            // never empty, so p[0] below is valid, and a bare "m" reads as 0, the reset.
            p.push_back(n < 0 ? 0 : n);
            if (out[j] == 'H') {
                // The terminal counts from one: "6;11H" sets row 5, column 10.
                row = p[0] - 1;
                col = p.size() > 1 ? p[1] - 1 : 0;
            } else if (out[j] == 'b') {
                // Repeats the last character so many more times: a blank followed by "7b" fills
                // eight cells.
                for (int k = 0; k < p[0]; ++k)
                    put(last);
            } else if (out[j] == 'm') {
                for (std::size_t k = 0; k < p.size(); ++k) {
                    if (p[k] == 0) {
                        fg = 0xAAAAAA, bg = 0, inverse = false;
                    } else if (p[k] == 7) {
                        inverse = true;
                    } else if (p[k] == 27) {
                        inverse = false;
                    } else if ((p[k] == 38 || p[k] == 48) && k + 4 < p.size() && p[k + 1] == 2) {
                        const auto rgb =
                            static_cast<std::uint32_t>(p[k + 2] << 16 | p[k + 3] << 8 | p[k + 4]);
                        (p[k] == 38 ? fg : bg) = rgb;
                        // Steps over the 2 and the three colour values; otherwise a red of 0 or 7
                        // would be taken for a reset or for inverse.
                        k += 4;
                    }
                }
            }
            i = j + 1;
            continue;
        }
        // One UTF-8 character.
        char32_t g = ch;
        // The lead byte tells how many bytes follow and how many of its own bits count. For E2 96
        // 80 two follow, the mask 0x3F >> 2 leaves 2, and adding six bits at a time gives 0x96,
        // then 0x2580, the upper half block.
        int more = ch >= 0xF0 ? 3 : ch >= 0xE0 ? 2 : ch >= 0xC0 ? 1 : 0;
        if (more > 0) g = ch & (0x3F >> more);
        for (++i; more > 0 && i < out.size(); --more, ++i)
            g = g << 6 | (static_cast<unsigned char>(out[i]) & 0x3F);
        put(g);
    }
    return cells;
}

TEST(block_cells, the_terminal_gets_the_lines_in_the_palette_colours) {
    frame_buffer fb = blue_picture();
    plot_line(fb, 0, 0, 639, 479, yellow);
    plot_circle(fb, 320, 240, 100, 12);
    for (const picture_colours colours :
         {picture_colours::direct_rgb, picture_colours::indexed_240}) {
        chafa_picture picture(graphics_mode::symbols, colours);
        picture_geometry g{640, 480, 80, 25, 8, 16};
        // Comes before the layout, which is then built from the geometry as the picture leaves it.
        picture.fill_geometry(g);
        const picture_layout layout(g);
        std::string out;
        picture.render(fb, layout, layout.all(), out);
        if (colours == picture_colours::indexed_240) {
            // Only xterm-256 entries above the basic sixteen: the nearest ones.
            for (const std::uint8_t c : {blue, yellow, std::uint8_t{12}}) {
                const int index = terminal_palette::nearest_xterm_256(
                    terminal_palette::pc_rgb[static_cast<std::size_t>(c)]);
                // "5;" and the index end both the foreground and the background form, so the
                // colour may be used as either.
                EXPECT_NE(out.find("5;" + std::to_string(index)), std::string::npos) << int(c);
            }
            EXPECT_EQ(out.find("38;2;"), std::string::npos);
            // read_cells understands 24-bit colours only, so the indexed output is not read back.
            continue;
        }
        const auto cells = read_cells(out);
        // What the terminal shows has the line wherever the line goes
        // (where it crosses the circle, one of the two).
        const auto circle = cells_crossed(fb, layout, 12);
        for (const auto& [col, row] : cells_crossed(fb, layout, yellow)) {
            // Layout cells count from the picture's corner and read_cells from the terminal's, so
            // left and top are added.
            const auto at = cells.find({layout.left() + col, layout.top() + row});
            ASSERT_NE(at, cells.end()) << col << "," << row;
            const auto shown = visible(at->second);
            const bool line_shown =
                shown.count(terminal_palette::pc_rgb[yellow]) == 1 ||
                (circle.count({col, row}) == 1 && shown.count(terminal_palette::pc_rgb[12]) == 1);
            EXPECT_TRUE(line_shown) << "the diagonal in cell " << col << "," << row;
        }
        block_cells blocks;
        const auto& expected = blocks.compute(fb, layout, layout.all());
        // Equal counts, with every expected cell found below, mean that nothing was written
        // outside the picture.
        ASSERT_EQ(cells.size(), expected.size());
        for (int row = 0; row < layout.rows(); ++row)
            for (int col = 0; col < layout.cols(); ++col) {
                const auto at = cells.find({layout.left() + col, layout.top() + row});
                ASSERT_NE(at, cells.end()) << col << "," << row;
                const block_cell& want =
                    expected[static_cast<std::size_t>(row * layout.cols() + col)];
                EXPECT_EQ(at->second.glyph, want.glyph) << col << "," << row;
                // Only what is seen has to agree: the foreground left behind a blank makes no
                // difference on the terminal.
                EXPECT_EQ(visible(at->second), visible(want)) << col << "," << row;
            }
    }
}

} // namespace
} // namespace mk
