/*
 * Reads PSF console fonts, plain or gzip-compressed, and hands out glyph rows as bit patterns.
 * load() unpacks the file into memory and passes it to parse(), which recognises either header
 * version, checks the sizes and keeps just the glyph bytes. row_bits() then serves single rows
 * from that copy, and pixel() is built on it.
 */
#include "platform/graphics/bitmap_font.hpp"

#include <zlib.h>

#include <cerrno>
#include <cstring>

namespace mk {

namespace {

constexpr std::size_t max_file_bytes = 4 * 1024 * 1024;

// The lowest byte comes first: 20 00 00 00 in hex reads as 32. The caller makes sure that four
// bytes are there.
std::uint32_t le32(std::span<const std::uint8_t> b, std::size_t at) {
    return static_cast<std::uint32_t>(b[at]) | static_cast<std::uint32_t>(b[at + 1]) << 8 |
           static_cast<std::uint32_t>(b[at + 2]) << 16 |
           static_cast<std::uint32_t>(b[at + 3]) << 24;
}

} // namespace

std::optional<bitmap_font> bitmap_font::load(const std::string& path, std::string& error) {
    // gzread reads plain files as they are, so one path serves both kinds.
    gzFile in = gzopen(path.c_str(), "rb");
    if (in == nullptr) {
        error = path + ": " + (errno != 0 ? std::strerror(errno) : "cannot open");
        return std::nullopt;
    }
    std::vector<std::uint8_t> bytes;
    std::uint8_t buf[16384];
    int n = 0;
    while ((n = gzread(in, buf, sizeof buf)) > 0) {
        bytes.insert(bytes.end(), buf, buf + n);
        // Checked while reading, because a small compressed file can unpack to far more. The limit
        // is overshot by at most one buffer.
        if (bytes.size() > max_file_bytes) break;
    }
    const bool failed = n < 0;
    // Closed before the results are judged, so both error returns below leave no open file.
    gzclose(in);
    if (failed) {
        error = path + ": not a readable font file (damaged compression)";
        return std::nullopt;
    }
    if (bytes.size() > max_file_bytes) {
        error = path + ": too large for a console font";
        return std::nullopt;
    }
    auto font = parse(bytes, error);
    if (!font) error = path + ": " + error;
    return font;
}

std::optional<bitmap_font> bitmap_font::parse(std::span<const std::uint8_t> bytes,
                                              std::string& error) {
    bitmap_font f;
    std::size_t offset = 0;
    // The older format has a four-byte header and a fixed width of 8, so a row is one byte and a
    // glyph has as many bytes as rows.
    if (bytes.size() >= 4 && bytes[0] == 0x36 && bytes[1] == 0x04) {
        f.width_ = 8;
        f.height_ = bytes[3];
        f.glyph_count_ = (bytes[2] & 0x01) != 0 ? 512 : 256;
        f.row_bytes_ = 1;
        f.glyph_bytes_ = f.height_;
        offset = 4;
    } else if (bytes.size() >= 32 && bytes[0] == 0x72 && bytes[1] == 0xB5 && bytes[2] == 0x4A &&
               bytes[3] == 0x86) {
        const std::uint32_t header = le32(bytes, 8);
        const std::uint32_t count = le32(bytes, 16);
        const std::uint32_t glyph_bytes = le32(bytes, 20);
        const std::uint32_t height = le32(bytes, 24);
        const std::uint32_t width = le32(bytes, 28);
        // A width of up to 32 lets a row fit the 32-bit result of row_bits(), and the other limits
        // keep the total size within an int. Rows are padded to whole bytes: a 9 x 16 glyph must
        // state 2 * 16 = 32 bytes.
        if (header < 32 || count == 0 || count > 65536 || width == 0 || width > 32 || height == 0 ||
            height > 64 || glyph_bytes != (width + 7) / 8 * height) {
            error = "a PSF2 header with impossible values";
            return std::nullopt;
        }
        f.width_ = static_cast<int>(width);
        f.height_ = static_cast<int>(height);
        f.glyph_count_ = static_cast<int>(count);
        f.row_bytes_ = static_cast<int>((width + 7) / 8);
        f.glyph_bytes_ = static_cast<int>(glyph_bytes);
        offset = header;
    } else {
        error = "not a PC screen font (PSF)";
        return std::nullopt;
    }
    // Reached with zero only from the older header, as the newer one was checked above.
    if (f.height_ == 0) {
        error = "a font whose glyphs have no rows";
        return std::nullopt;
    }
    const std::size_t need = static_cast<std::size_t>(f.glyph_count_) * f.glyph_bytes_;
    // The offset is tested first so that the subtraction cannot wrap around.
    if (offset > bytes.size() || bytes.size() - offset < need) {
        error = "the font file is cut short";
        return std::nullopt;
    }
    // Whatever follows the glyphs in the file is ignored.
    f.glyphs_.assign(bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                     bytes.begin() + static_cast<std::ptrdiff_t>(offset + need));
    return f;
}

// A glyph or row out of range reads as blank. The result is right-aligned, with the leftmost pixel
// in bit width - 1.
std::uint32_t bitmap_font::row_bits(int glyph, int y) const {
    if (glyph < 0 || glyph >= glyph_count_ || y < 0 || y >= height_) return 0;
    const std::size_t at =
        static_cast<std::size_t>(glyph) * glyph_bytes_ + static_cast<std::size_t>(y) * row_bytes_;
    std::uint32_t bits = 0;
    for (int i = 0; i < row_bytes_; ++i)
        bits = bits << 8 | glyphs_[at + static_cast<std::size_t>(i)];
    // Drops the padding: a 9-pixel row in two bytes is shifted right by 7.
    return bits >> (row_bytes_ * 8 - width_);
}

bool bitmap_font::pixel(int glyph, int x, int y) const {
    // Keeps the shift count below from going negative or past the width; row_bits() checks the
    // glyph and the row.
    if (x < 0 || x >= width_) return false;
    return (row_bits(glyph, y) >> (width_ - 1 - x) & 1u) != 0;
}

} // namespace mk
