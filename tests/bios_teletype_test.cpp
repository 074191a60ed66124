// Teletype text over the graphics screen: glyph heights per mode, the
// control bytes, wrapping and scrolling, and what is drawn without fonts.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "graphics_rig.hpp"
#include "platform/graphics/bios_teletype.hpp"
#include "platform/graphics/bitmap_font.hpp"
#include "platform/graphics/cp437_glyphs.hpp"

namespace mk {
namespace {

// A graphics screen with teletype text on it, already in the wanted mode. The members are declared
// in the order they depend on each other: the console needs the screen, the display needs the
// console, and both g and tty draw on the display.
struct teletype_fixture {
    text_screen screen;
    console con{screen};
    display_state display{con};
    graphics_library g;
    bios_teletype tty;

    explicit teletype_fixture(int driver, int mode,
                              const cp437_glyphs& glyphs = test::console_glyphs())
        : g(display, glyphs), tty(display, glyphs) {
        // The mode must be set first: getmaxcolor depends on it, and its value becomes the text
        // colour.
        g.initgraph(driver, mode);
        tty.start(static_cast<std::uint8_t>(g.getmaxcolor()));
    }
    void write(std::string_view s) {
        for (char c : s)
            tty.write(static_cast<std::uint8_t>(c));
    }
    // Row y of the cell at col, row as bits, leftmost pixel in bit 7.
    int cell_row(int col, int row, int y) const {
        // Any colour but 0 counts as a lit pixel, so the result can be compared with a font's row
        // bits. With pixels 1 to 6 lit it is 0x7E.
        int bits = 0;
        for (int x = 0; x < 8; ++x)
            bits =
                bits << 1 | (display.frame().pixel(col * 8 + x, row * tty.cell_height() + y) != 0);
        return bits;
    }
};

TEST(bios_teletype, cells_fit_each_mode) {
    struct c_t {
        const char* what;
        int driver, mode, cell_height, columns, rows;
    };
    // Columns are the width over 8, rows the height over the cell height, rounded down. Hercules
    // gives 348 / 14 = 24 rows and leaves 12 lines over; the EGA's 350 lines make exactly 25 rows.
    const c_t cases[] = {
        {"CGA 320x200", 1, 0, 8, 40, 25},  {"CGA 640x200", 1, 4, 8, 80, 25},
        {"EGA 640x350", 3, 1, 14, 80, 25}, {"Hercules 720x348", 7, 0, 14, 90, 24},
        {"VGA 640x480", 9, 2, 16, 80, 30}, {"MCGA 640x480", 2, 5, 16, 80, 30},
    };
    for (const auto& c : cases) {
        teletype_fixture f(c.driver, c.mode);
        EXPECT_EQ(f.tty.cell_height(), c.cell_height) << c.what;
        EXPECT_EQ(f.tty.columns(), c.columns) << c.what;
        EXPECT_EQ(f.tty.rows(), c.rows) << c.what;
    }
}

// The glyphs are console-data's: 16 rows as they are, 14 rows without the
// 8x16 font's top and bottom rows, 8 rows the first eight of the 8x9 font.
TEST(bios_teletype, glyphs_come_from_the_console_fonts) {
    std::string error;
    const auto tall = bitmap_font::load(
        std::string(bitmap_font::console_fonts_dir) + "/" + cp437_glyphs::font_16_rows, error);
    const auto small = bitmap_font::load(
        std::string(bitmap_font::console_fonts_dir) + "/" + cp437_glyphs::font_9_rows, error);
    // The test needs the console fonts installed on the machine and stops here, with the loader's
    // message, when either is missing.
    ASSERT_TRUE(tall && small) << error;
    struct c_t {
        int driver, mode;
        const bitmap_font* font;
        int first_row;
    };
    const c_t cases[] = {{9, 2, &*tall, 0}, {3, 1, &*tall, 1}, {1, 4, &*small, 0}};
    for (const auto& c : cases) {
        // 0x01 and 0x09 lie in the control range but must be drawn as glyphs. A new fixture for
        // each byte keeps the glyph in the top left cell.
        for (std::uint8_t ch : {std::uint8_t{'A'}, std::uint8_t{'g'}, std::uint8_t{0xC5},
                                std::uint8_t{0x01}, std::uint8_t{0x09}}) {
            teletype_fixture f(c.driver, c.mode);
            f.tty.write(ch);
            for (int y = 0; y < f.tty.cell_height(); ++y)
                ASSERT_EQ(f.cell_row(0, 0, y),
                          static_cast<int>(c.font->row_bits(ch, c.first_row + y)))
                    << "mode " << c.driver << "/" << c.mode << ", glyph " << int(ch) << ", row "
                    << y;
        }
    }
}

TEST(bios_teletype, control_bytes_and_cursor) {
    struct c_t {
        const char* what;
        std::string text;
        int col, row, bells;
    };
    // The wrap comes with the 80th character itself, not with the one after it: 80 of them already
    // leave the cursor at column 0 of row 1.
    const c_t cases[] = {
        {"printable bytes move right", "abc", 3, 0, 0},
        {"CR to the left edge", "abc\r", 0, 0, 0},
        {"LF down, same column", "ab\n", 2, 1, 0},
        {"BS one left", "abc\b", 2, 0, 0},
        {"BS stops at the left edge", "a\b\b\b", 0, 0, 0},
        {"BEL rings and does not move", "ab\a", 2, 0, 1},
        {"TAB is a glyph", "\t", 1, 0, 0},
        {"wrap after the last column", std::string(80, 'x'), 0, 1, 0},
        {"the next row after a wrap", std::string(81, 'x'), 1, 1, 0},
    };
    for (const auto& c : cases) {
        teletype_fixture f(9, 2);
        // Bells are counted from here, so that any rung while the mode was set do not matter.
        const auto bells = f.con.bell_count();
        f.write(c.text);
        EXPECT_EQ(f.tty.column(), c.col) << c.what;
        EXPECT_EQ(f.tty.row(), c.row) << c.what;
        EXPECT_EQ(f.con.bell_count() - bells, static_cast<std::uint64_t>(c.bells)) << c.what;
    }
    teletype_fixture f(9, 2);
    // 0xDB is the full block, lit in all 8 columns. The second backspace finds the cursor at
    // column 0 already, so the next text starts over the first block.
    f.write("\xDB\b\b");
    EXPECT_EQ(f.cell_row(0, 0, 5), 0xFF) << "BS erases nothing";
    // Two blocks fill columns 0 and 1, the backspace returns to column 1, and the blank is drawn
    // over the second block.
    f.write("\xDB\xDB\x08 ");
    EXPECT_EQ(f.cell_row(1, 0, 5), 0x00) << "a blank over a glyph clears the cell";
}

TEST(bios_teletype, glyph_covers_the_picture_in_its_cell) {
    teletype_fixture f(9, 2);
    f.g.setfillstyle(1, 4);
    // The bar reaches past the first cell in both directions, so its colour shows whether a glyph
    // stays within its own 8 by 16 pixels.
    f.g.bar(0, 0, 30, 30);
    f.write(" ");
    EXPECT_EQ(f.display.frame().pixel(3, 3), 0) << "the cell's background is colour 0";
    EXPECT_EQ(f.display.frame().pixel(8, 3), 4) << "the next cell is untouched";
    // The blank moved the cursor to column 1, so this block covers pixels 8 to 15, among them the
    // one just seen in the bar's colour.
    f.write("\xDB");
    EXPECT_EQ(f.display.frame().pixel(9, 3), 15) << "text in the mode's highest colour";
}

TEST(bios_teletype, scrolls_the_picture_up_at_the_bottom) {
    struct c_t {
        const char* what;
        int driver, mode;
    };
    const c_t cases[] = {{"VGA 480 lines", 9, 2}, {"Hercules 348 lines", 7, 0}, {"CGA", 1, 1}};
    for (const auto& c : cases) {
        teletype_fixture f(c.driver, c.mode);
        const int h = f.tty.cell_height();
        const int area = f.tty.rows() * h;
        const int last = f.g.getmaxy();
        f.g.putpixel(5, h + 3, 1);
        f.g.putpixel(5, last, 1); // below the text area when the cells leave a strip
        // One line feed fewer than there are rows: the cursor reaches the bottom row and nothing
        // has scrolled yet.
        for (int r = 1; r < f.tty.rows(); ++r)
            f.write("\n");
        ASSERT_EQ(f.tty.row(), f.tty.rows() - 1) << c.what;
        // The block is drawn on the bottom row, then the line feed causes the single scroll that
        // the checks below expect.
        f.write("\xDB\n");
        EXPECT_EQ(f.tty.row(), f.tty.rows() - 1) << c.what << ": stays on the bottom row";
        EXPECT_EQ(f.display.frame().pixel(5, 3), 1) << c.what << ": the picture moved up";
        EXPECT_EQ(f.display.frame().pixel(5, h + 3), 0) << c.what;
        EXPECT_EQ(f.display.frame().pixel(3, area - 2 * h + 2), f.g.getmaxcolor())
            << c.what << ": the glyph moved up with it";
        for (int y = area - h; y < area; ++y)
            EXPECT_EQ(f.display.frame().pixel(3, y), 0) << c.what << ": new bottom row blank";
        // Lines left over below the last text row take no part in the scroll, so the mark there
        // must still be in place. Without such a strip the mark lay in the bottom row and is not
        // checked.
        if (area <= last) {
            EXPECT_EQ(f.display.frame().pixel(5, last), 1) << c.what;
        }
    }
}

TEST(bios_teletype, lf_arrives_as_cr_lf_through_terminal_output) {
    test::graphics_rig rig;
    rig.send(test::mode(20));
    rig.text("ab\n\xDB");
    // The block went to column 0 and moved the cursor to 1. A line feed alone would have kept
    // column 2 and ended at 3.
    EXPECT_EQ(rig.teletype.column(), 1);
    EXPECT_EQ(rig.teletype.row(), 1);
    EXPECT_EQ(rig.frame_pixel(3, 16 + 5), 15) << "the block at the start of row 1";
}

// Without the console fonts the text still shows, as boxes.
TEST(bios_teletype, missing_or_damaged_fonts) {
    // The process id keeps test runs going on at the same time out of each other's directory.
    const std::string dir =
        testing::TempDir() + "bios_teletype_fonts_" + std::to_string(::getpid());
    std::filesystem::create_directories(dir);
    {
        // Both streams close at the end of this block, so their bytes are in the files before the
        // fonts are loaded.
        std::ofstream damaged(dir + "/" + cp437_glyphs::font_16_rows, std::ios::binary);
        damaged << "\x1f\x8b\x08\x00garbage";
        std::ofstream cut(dir + "/" + cp437_glyphs::font_9_rows, std::ios::binary);
        // The length is given because the four bytes contain a zero, which would otherwise end the
        // string early.
        cut << std::string("\x36\x04\x00\x09", 4) << "short";
    }
    struct c_t {
        const char* what;
        std::string dir;
    };
    const c_t cases[] = {{"no fonts at all", dir + "/missing"}, {"damaged fonts", dir}};
    for (const auto& c : cases) {
        const cp437_glyphs none = cp437_glyphs::load(c.dir);
        // Neither font can be used in either case, and a problem is expected for both.
        EXPECT_EQ(none.problems().size(), 2u) << c.what;
        for (int height : {8, 14, 16})
            EXPECT_TRUE(none.of_height(height).empty()) << c.what;
        // One mode with 16-line cells and one with 8-line cells, to see the box fit both heights.
        for (const auto& [driver, mode] : {std::pair{9, 2}, {1, 0}}) {
            teletype_fixture f(driver, mode, none);
            f.write("A \n");
            const int h = f.tty.cell_height();
            EXPECT_EQ(f.cell_row(0, 0, 0), 0x00) << c.what;
            EXPECT_EQ(f.cell_row(0, 0, 1), 0x7E) << c.what << ": a box's top";
            EXPECT_EQ(f.cell_row(0, 0, h / 2), 0x42) << c.what << ": its sides";
            EXPECT_EQ(f.cell_row(0, 0, h - 2), 0x7E) << c.what << ": its bottom";
            for (int y = 0; y < h; ++y)
                EXPECT_EQ(f.cell_row(1, 0, y), 0) << c.what << ": a blank stays blank";
            // The line feed still works without any font.
            EXPECT_EQ(f.tty.row(), 1) << c.what;
        }
    }
    std::filesystem::remove_all(dir);
}

} // namespace
} // namespace mk
