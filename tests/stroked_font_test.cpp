// Hershey .jhf glyph records: read by their pair count across line ends,
// coordinates relative to the margin and the font's top; damaged files
// refused whole.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/graphics/stroked_font.hpp"

namespace mk {
namespace {

using stroke = stroked_font::stroke;

// Goes through std::uint8_t so that a char such as \xC3, negative where char is signed, reaches
// the parser as byte 0xC3. On refusal the result is empty and the reason is left in error.
std::optional<stroked_font> parse(std::string_view text, std::string& error) {
    const std::vector<std::uint8_t> bytes(text.begin(), text.end());
    return stroked_font::parse(bytes, error);
}

// Plain pairs let a whole stroke be compared with a literal list in one EXPECT_EQ.
std::vector<std::pair<int, int>> points(const stroke& s) {
    std::vector<std::pair<int, int>> out;
    for (const auto& p : s)
        out.emplace_back(p.x, p.y);
    return out;
}

// The same two records in three layouts must give identical glyphs. Their leading numbers, 12345
// and 17, do not choose the character: the first record becomes ' ' and the second '!'.
TEST(stroked_font, records_are_read_by_pair_count) {
    // Glyph 32: margins -5..5, a stroke (0,-12)-(0,2), pen up, (-4,-11)-(4,-11).
    // Glyph 33: margins -2..2, one stroke down to y 4.
    const struct {
        const char* what;
        // A coordinate is its letter's distance from 'R', so MW gives the margins -5 and 5. That
        // pair is included in the count of 6, as is " R", which lifts the pen.
        const char* text;
    } cases[] = {
        {"one record a line", "12345  6MWRFRT RNGVG\n   17  3PTRRRV\n"},
        {"a record over two lines", "12345  6MWRF\nRT RNGVG\r\n   17  3PTRRRV"},
        {"a line end between a pair's characters", "12345  6MWRFR\nT RNGVG\n   17  3PTRRRV\n"},
    };
    for (const auto& c : cases) {
        std::string error;
        const auto f = parse(c.text, error);
        ASSERT_TRUE(f) << c.what << ": " << error;
        // The height spans the whole font: the top comes from ' ' and the bottom from '!'.
        EXPECT_EQ(f->height(), 16) << c.what << ": from y -12 to 4";
        // The advance is the right margin minus the left: 5 - (-5) = 10.
        EXPECT_EQ(f->advance(' '), 10) << c.what;
        EXPECT_EQ(f->advance('!'), 4) << c.what;
        // Must be an ASSERT, since the lines below index both strokes.
        ASSERT_EQ(f->strokes(' ').size(), 2u) << c.what;
        // x counts from the glyph's own left margin and y from the font's top: (0,-12) becomes
        // (0+5, -12+12) = (5,0).
        EXPECT_EQ(points(f->strokes(' ')[0]), (std::vector<std::pair<int, int>>{{5, 0}, {5, 14}}))
            << c.what;
        EXPECT_EQ(points(f->strokes(' ')[1]), (std::vector<std::pair<int, int>>{{1, 1}, {9, 1}}))
            << c.what;
        // '!' starts at y 0 in its record but is shifted by the shared top of -12, giving 12,
        // which keeps the glyphs aligned.
        EXPECT_EQ(points(f->strokes('!')[0]), (std::vector<std::pair<int, int>>{{2, 12}, {2, 16}}))
            << c.what;
        EXPECT_FALSE(f->has_glyph('"')) << c.what << ": past the last record";
        EXPECT_FALSE(f->has_glyph(31)) << c.what;
        // A missing glyph can still be queried: it has zero advance and no strokes.
        EXPECT_EQ(f->advance('"'), 0) << c.what;
        EXPECT_TRUE(f->strokes('"').empty()) << c.what;
    }
}

// Line ends may fall among the pairs but not inside the count. One cut record refuses the file
// even when a good one precedes it.
TEST(stroked_font, damaged_files_are_refused) {
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"empty", ""},
        {"only line ends", "\n\r\n"},
        {"count not a number", "12345 x6MWRFRT RNGVG\n"},
        {"count of zero", "12345  0\n"},
        {"pairs cut short", "12345  6MWRFRT RN\n"},
        {"the file ends in the number", "123"},
        {"a line end inside the count", "12345 \n6MWRFRT RNGVG\n"},
        {"a byte that is not printable", std::string("12345  2MW\x01R\n", 13)},
        {"a byte above ASCII", "12345  2MW\xC3R\n"},
        {"a good record then a cut one", "12345  2MWRR\n12345  4MWRFR"},
    };
    for (const auto& c : cases) {
        std::string error;
        EXPECT_FALSE(parse(c.text, error)) << c.what;
        EXPECT_FALSE(error.empty()) << c.what;
    }
}

TEST(stroked_font, the_triplex_font_of_hershey_fonts_data) {
    std::string error;
    const auto f = stroked_font::load(stroked_font::triplex_path, error);
    ASSERT_TRUE(f) << error;
    for (int ch = 32; ch < 128; ++ch)
        EXPECT_TRUE(f->has_glyph(static_cast<std::uint8_t>(ch))) << ch;
    EXPECT_FALSE(f->has_glyph(128));
    EXPECT_EQ(f->height(), 32);
    EXPECT_EQ(f->advance(' '), 16);
    // Unlike a missing glyph, the space exists and advances 16; it just draws nothing.
    EXPECT_TRUE(f->strokes(' ').empty());
    EXPECT_FALSE(f->strokes('A').empty());
    for (int ch = 33; ch < 127; ++ch)
        for (const auto& s : f->strokes(static_cast<std::uint8_t>(ch)))
            for (const auto& p : s) {
                // y is relative to the font's top, so every point must lie within 0..height.
                EXPECT_GE(p.y, 0) << ch;
                EXPECT_LE(p.y, f->height()) << ch;
            }
}

TEST(stroked_font, missing_file) {
    std::string error;
    EXPECT_FALSE(stroked_font::load("/nonexistent/rowmant.jhf", error));
    // The error must name the path that failed to load.
    EXPECT_NE(error.find("/nonexistent/rowmant.jhf"), std::string::npos);
}

} // namespace
} // namespace mk
