// The PC's character set as 8-pixel-wide glyphs of the three heights a PC
// drew text with in graphics modes: 8 rows (CGA and the 200-line modes),
// 14 rows (EGA 350-line and Hercules) and 16 rows (VGA 480-line). They come
// from Debian's console-data fonts, which hold CP437 in CP437 order:
//   16 rows: default8x16 as it is;
//   14 rows: default8x16 without its top and bottom rows. Its glyphs are
//            the EGA 14-row shapes with a blank row added above and below
//            (those two rows are used only by the box-drawing and block
//            glyphs, which reach from edge to edge either way);
//    8 rows: default8x9 without its bottom row. Its first eight rows are
//            the CGA 8x8 shapes; the ninth row is spacing, used only by
//            the box-drawing and block glyphs that join the next row.
// A font file that is missing or damaged leaves its heights empty: text of
// those heights has no glyphs (bios_teletype says what it draws then).
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace mk {

// 256 glyphs of one height, 8 pixels wide; a row's leftmost pixel is bit 7.
class glyph_table {
  public:
    glyph_table() = default;
    glyph_table(int height, std::vector<std::uint8_t> rows)
        : height_(height), rows_(std::move(rows)) {}

    int height() const { return height_; }
    bool empty() const { return rows_.empty(); }
    std::uint8_t row(std::uint8_t ch, int y) const {
        return rows_[static_cast<std::size_t>(ch) * static_cast<std::size_t>(height_) +
                     static_cast<std::size_t>(y)];
    }

  private:
    int height_ = 0;
    std::vector<std::uint8_t> rows_;
};

class cp437_glyphs {
  public:
    static constexpr const char* font_16_rows = "default8x16.psf.gz";
    static constexpr const char* font_9_rows = "default8x9.psf.gz";

    // Reads both fonts from dir (console-data's directory by default). What
    // could not be read is listed in problems().
    static cp437_glyphs load(const std::string& dir);
    static cp437_glyphs load();

    // The glyphs for cells of 8, 14 or 16 rows; an empty table when its font
    // could not be read or for any other height.
    const glyph_table& of_height(int rows) const;
    const std::vector<std::string>& problems() const { return problems_; }

  private:
    glyph_table rows_8_;
    glyph_table rows_14_;
    glyph_table rows_16_;
    glyph_table none_;
    std::vector<std::string> problems_;
};

} // namespace mk
