// A bitmap font read from a PC screen font file (PSF version 1 or 2, plain
// or gzip-compressed), as Debian's console-data package ships them in
// /usr/share/consolefonts: glyph n of a CP437 font such as default8x16 is
// the glyph of CP437 byte n. Each glyph is height rows of width pixels; a
// row is read as bits with the leftmost pixel in the highest bit.
//
// Layouts read:
//   PSF1  bytes 0-1 0x36 0x04, 2 mode (bit 0: 512 glyphs), 3 height;
//         glyphs follow at offset 4, height bytes each, width 8.
//   PSF2  bytes 0-3 0x72 0xB5 0x4A 0x86, then little-endian 32-bit words:
//         version, header size, flags, glyph count, bytes per glyph,
//         height, width; glyphs follow at the header size.
// A Unicode table after the glyphs is ignored. A file that is short,
// truncated or of another kind is refused with a reason, never half read.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace mk {

class bitmap_font {
  public:
    static constexpr const char* console_fonts_dir = "/usr/share/consolefonts";

    // Reads a .psf or .psf.gz file; nullopt with error set when it cannot.
    static std::optional<bitmap_font> load(const std::string& path, std::string& error);
    // Parses the bytes of an uncompressed PSF file.
    static std::optional<bitmap_font> parse(std::span<const std::uint8_t> bytes,
                                            std::string& error);

    int width() const { return width_; }
    int height() const { return height_; }
    int glyph_count() const { return glyph_count_; }

    // Pixel (x, y) of a glyph; false outside the glyph or the font.
    bool pixel(int glyph, int x, int y) const;
    // A whole row as bits, the leftmost pixel in bit (width - 1).
    std::uint32_t row_bits(int glyph, int y) const;

  private:
    int width_ = 0;
    int height_ = 0;
    int glyph_count_ = 0;
    int row_bytes_ = 0;
    int glyph_bytes_ = 0;
    std::vector<std::uint8_t> glyphs_;
};

} // namespace mk
