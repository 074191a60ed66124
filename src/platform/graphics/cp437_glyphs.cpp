// CP437 glyph tables of 8, 14 and 16 rows cut from console-data's fonts.
#include "platform/graphics/cp437_glyphs.hpp"

#include <optional>

#include "platform/graphics/bitmap_font.hpp"

namespace mk {

namespace {

// Rows first_row .. first_row + rows - 1 of the first 256 glyphs of an
// 8-pixel-wide font; nullopt when the font cannot give them.
std::optional<glyph_table> cut_rows(const bitmap_font& font, int first_row, int rows) {
    // Both sides of the cut are checked through the height: the 14-row cut starts at row 1, so it
    // needs 1 + 14 = 15 rows, and the 8-row cut needs 8.
    if (font.width() != 8 || font.glyph_count() < 256 || font.height() < first_row + rows)
        return std::nullopt;
    std::vector<std::uint8_t> out(256 * static_cast<std::size_t>(rows));
    // The order must match glyph_table::row, which looks up ch * height + y: in the 14-row table,
    // row 3 of glyph 65 is byte 65 * 14 + 3 = 913, taken from font row 4.
    for (int ch = 0; ch < 256; ++ch)
        for (int y = 0; y < rows; ++y)
            out[static_cast<std::size_t>(ch * rows + y)] =
                static_cast<std::uint8_t>(font.row_bits(ch, first_row + y));
    return glyph_table(rows, std::move(out));
}

std::optional<bitmap_font> read_font(const std::string& path, std::vector<std::string>& problems) {
    std::string error;
    auto font = bitmap_font::load(path, error);
    if (!font) problems.push_back(error);
    return font;
}

} // namespace

cp437_glyphs cp437_glyphs::load() {
    return load(bitmap_font::console_fonts_dir);
}

cp437_glyphs cp437_glyphs::load(const std::string& dir) {
    cp437_glyphs g;
    if (const auto tall = read_font(dir + "/" + font_16_rows, g.problems_)) {
        const auto sixteen = cut_rows(*tall, 0, 16);
        const auto fourteen = cut_rows(*tall, 1, 14);
        // Both heights are stored or neither, so one problem entry covers the whole font file. A
        // 15-row font could give the 14-row cut alone, but it is refused too.
        if (sixteen && fourteen) {
            g.rows_16_ = *sixteen;
            g.rows_14_ = *fourteen;
        } else {
            g.problems_.push_back(std::string(font_16_rows) + ": not a 256-glyph 8x16 font");
        }
    }
    if (const auto small = read_font(dir + "/" + font_9_rows, g.problems_)) {
        if (const auto eight = cut_rows(*small, 0, 8))
            g.rows_8_ = *eight;
        else
            g.problems_.push_back(std::string(font_9_rows) + ": not a 256-glyph 8x9 font");
    }
    return g;
}

const glyph_table& cp437_glyphs::of_height(int rows) const {
    switch (rows) {
    case 8:
        return rows_8_;
    case 14:
        return rows_14_;
    case 16:
        return rows_16_;
    default:
        // Nothing assigns none_, so it stays empty. Callers get a reference into this object and
        // must not outlive it.
        return none_;
    }
}

} // namespace mk
