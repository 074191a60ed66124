// Console fonts: the CP437 fonts of console-data read as glyphs, and every
// kind of damaged file refused with a reason.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/graphics/bitmap_font.hpp"

namespace mk {
namespace {

using bytes = std::vector<std::uint8_t>;

TEST(bitmap_font, reads_the_console_data_cp437_fonts) {
    for (const int height : {16, 9}) {
        const std::string path = std::string(bitmap_font::console_fonts_dir) + "/default8x" +
                                 std::to_string(height) + ".psf.gz";
        // GTEST_SKIP returns from the whole test, so if the 16-row font is missing the 9-row one
        // is not tried either.
        if (!std::filesystem::exists(path)) GTEST_SKIP() << "console-data is not installed";
        std::string error;
        const auto font = bitmap_font::load(path, error);
        ASSERT_TRUE(font) << error;
        EXPECT_EQ(font->width(), 8);
        EXPECT_EQ(font->height(), height);
        EXPECT_GE(font->glyph_count(), 256);
        // The full block 0xDB is all pixels; the space none; 'A' some.
        int block = 0, space = 0, a = 0;
        // Each pixel that is set adds one to its glyph's total, so the full block must reach 128
        // at height 16 and 72 at height 9.
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < 8; ++x) {
                block += font->pixel(0xDB, x, y);
                space += font->pixel(' ', x, y);
                a += font->pixel('A', x, y);
            }
        EXPECT_EQ(block, 8 * height);
        EXPECT_EQ(space, 0);
        EXPECT_GT(a, 8);
    }
}

TEST(bitmap_font, parses_both_versions_and_reads_rows) {
    // The fourth byte gives two bytes, and so two rows, to a glyph; 256 glyphs then need 512 bytes
    // after the 4-byte header.
    bytes psf1 = {0x36, 0x04, 0x00, 2};
    psf1.resize(4 + 256 * 2, 0);
    // 'x' is 120, so this is byte 244, the glyph's top row; 0x81 sets its leftmost and rightmost
    // pixels.
    psf1[4 + 'x' * 2] = 0x81;
    std::string error;
    const auto f1 = bitmap_font::parse(psf1, error);
    ASSERT_TRUE(f1) << error;
    EXPECT_TRUE(f1->pixel('x', 0, 0));
    EXPECT_TRUE(f1->pixel('x', 7, 0));
    EXPECT_FALSE(f1->pixel('x', 1, 0));
    EXPECT_EQ(f1->row_bits('x', 0), 0x81u);
    EXPECT_FALSE(f1->pixel('x', 8, 0)) << "outside the glyph";
    EXPECT_FALSE(f1->pixel(300, 0, 0)) << "outside the font";

    // PSF2, 10 pixels wide: two bytes a row.
    bytes psf2 = {0x72, 0xB5, 0x4A, 0x86, 0, 0, 0, 0, 32, 0, 0, 0, 0,  0, 0, 0,
                  2,    0,    0,    0,    4, 0, 0, 0, 2,  0, 0, 0, 10, 0, 0, 0};
    // Two glyphs of two rows each. The first row, 0x80 0x40, sets columns 0 and 9; the low six
    // bits of its second byte are padding.
    psf2.insert(psf2.end(), {0x80, 0x40, 0, 0, 0, 0, 0, 0});
    const auto f2 = bitmap_font::parse(psf2, error);
    ASSERT_TRUE(f2) << error;
    EXPECT_EQ(f2->width(), 10);
    EXPECT_TRUE(f2->pixel(0, 0, 0));
    EXPECT_TRUE(f2->pixel(0, 9, 0));
    // The padding is dropped and the last column becomes bit 0: 0x8040 shifted right by six is
    // 0x201.
    EXPECT_EQ(f2->row_bits(0, 0), 0x201u);
}

TEST(bitmap_font, damaged_files_are_refused) {
    // The header promises 16 bytes for each of 256 glyphs, but only three bytes follow.
    bytes psf1_cut = {0x36, 0x04, 0x00, 16, 1, 2, 3};
    bytes psf1_no_rows = {0x36, 0x04, 0x00, 0};
    // Filled out to 600 bytes so that the zero height is the fault under test, not a missing body.
    psf1_no_rows.resize(600, 0);
    // The header claims 99 bytes a glyph where two rows of 8 pixels take two, and no glyph data
    // follows.
    bytes psf2_bad = {0x72, 0xB5, 0x4A, 0x86, 0,  0, 0, 0, 32, 0, 0, 0, 0, 0, 0, 0,
                      1,    0,    0,    0,    99, 0, 0, 0, 2,  0, 0, 0, 8, 0, 0, 0};
    const struct {
        const char* name;
        bytes data;
    } cases[] = {
        {"empty", {}},
        {"not a font", {'h', 'e', 'l', 'l', 'o'}},
        {"PSF1 cut short", psf1_cut},
        {"PSF1 with no rows", psf1_no_rows},
        {"PSF2 with impossible sizes", psf2_bad},
    };
    for (const auto& c : cases) {
        // A fresh string for each case, so a reason left by one cannot satisfy the check for the
        // next.
        std::string error;
        EXPECT_FALSE(bitmap_font::parse(c.data, error)) << c.name;
        EXPECT_FALSE(error.empty()) << c.name;
    }
    std::string error;
    EXPECT_FALSE(bitmap_font::load("/nonexistent/font.psf.gz", error));
    EXPECT_NE(error.find("/nonexistent/font.psf.gz"), std::string::npos) << error;
}

} // namespace
} // namespace mk
