// A stroked (vector) font in the Hershey format, as Debian's
// hershey-fonts-data ships it in /usr/share/hershey-fonts: rowmant.jhf is
// the Roman triplex face that the screen saver writes with.
//
// A .jhf file is a run of glyph records, glyph i being character 32 + i:
//   columns 0-4   the glyph's Hershey number (not used)
//   columns 5-7   the number of coordinate pairs that follow, the first
//                 pair included
//   then the pairs, two characters each; each character less 'R' is a
//   coordinate (y grows downwards). The first pair is the glyph's left and
//   right margin; " R" lifts the pen; every other pair continues the stroke.
// A record's pairs may go on over following lines: the line ends inside a
// record are skipped, so records are read by their pair count, not by line.
// A file whose count is not a number, whose record is cut short, or that
// holds characters outside printable ASCII is refused with a reason, never
// half read. Characters without a record (outside 32 to 31 + the record
// count) have no glyph: they are zero wide and draw nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mk {

class stroked_font {
  public:
    static constexpr const char* triplex_path = "/usr/share/hershey-fonts/rowmant.jhf";
    static constexpr int first_char = 32;

    struct point {
        int x = 0; // from the glyph's left margin
        int y = 0; // from the font's top (top())
    };
    // One pen-down stroke through two or more points.
    using stroke = std::vector<point>;

    static std::optional<stroked_font> load(const std::string& path, std::string& error);
    static std::optional<stroked_font> parse(std::span<const std::uint8_t> bytes,
                                             std::string& error);

    bool has_glyph(std::uint8_t ch) const;
    // Advance from margin to margin, in font units.
    int advance(std::uint8_t ch) const;
    std::span<const stroke> strokes(std::uint8_t ch) const;
    // Height of the font in units: from the highest point of any glyph to
    // the lowest, so every glyph fits in it.
    int height() const { return bottom_ - top_; }

  private:
    struct glyph {
        int advance = 0;
        std::vector<stroke> strokes;
    };
    const glyph* glyph_of(std::uint8_t ch) const;

    std::vector<glyph> glyphs_;
    int top_ = 0;
    int bottom_ = 0;
};

} // namespace mk
