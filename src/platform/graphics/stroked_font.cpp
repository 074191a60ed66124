// Reading Hershey .jhf glyph records into strokes.
#include "platform/graphics/stroked_font.hpp"

#include <algorithm>
#include <climits>

#include "platform/host/host_files.hpp"

namespace mk {

namespace {

// The bound is inclusive: load accepts a file of exactly this many bytes.
constexpr std::size_t max_file_bytes = 1024 * 1024;
constexpr int origin = 'R';

bool line_end(std::uint8_t c) {
    return c == '\n' || c == '\r';
}

// Reads a record's bytes one by one, skipping line ends where asked.
class record_reader {
  public:
    explicit record_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    void skip_line_ends() {
        while (at_ < bytes_.size() && line_end(bytes_[at_]))
            ++at_;
    }
    bool done() const { return at_ >= bytes_.size(); }
    // The next n bytes of one line, or false if the line or the file ends first.
    bool take_field(std::size_t n, std::span<const std::uint8_t>& field) {
        // The cursor at_ never passes the end of bytes_, so the subtraction cannot wrap round.
        if (bytes_.size() - at_ < n) return false;
        field = bytes_.subspan(at_, n);
        // A line end inside the field means the line was too short. The cursor stays where it was
        // in that case, and moves only once the field is accepted.
        if (std::any_of(field.begin(), field.end(), line_end)) return false;
        at_ += n;
        return true;
    }
    // The next two bytes that are not line ends, or false at the end.
    bool take_pair(std::uint8_t& a, std::uint8_t& b) {
        // Line ends are skipped before each of the two bytes, since a line may break in the middle
        // of a pair as well as between pairs.
        skip_line_ends();
        if (done()) return false;
        a = bytes_[at_++];
        skip_line_ends();
        if (done()) return false;
        b = bytes_[at_++];
        return true;
    }

  private:
    std::span<const std::uint8_t> bytes_;
    std::size_t at_ = 0;
};

bool printable(std::uint8_t c) {
    return c >= 0x20 && c <= 0x7E;
}

// The pair count in columns 5-7: digits, right-aligned after blanks.
std::optional<int> count_field(std::span<const std::uint8_t> field) {
    // A blank is accepted only before the first digit: "  8" gives 8, while "1 2" and three blanks
    // are refused. The field parse passes in is three bytes wide, so the value stays at or below
    // 999 and cannot overflow.
    int value = 0;
    bool digits = false;
    for (std::uint8_t c : field) {
        if (c == ' ' && !digits) continue;
        if (c < '0' || c > '9') return std::nullopt;
        value = value * 10 + (c - '0');
        digits = true;
    }
    if (!digits) return std::nullopt;
    return value;
}

} // namespace

std::optional<stroked_font> stroked_font::load(const std::string& path, std::string& error) {
    const host_files files;
    // Asking for one byte beyond the limit lets the size check below tell a file that is too large
    // from one that just fits.
    const auto bytes = files.read_file(path, max_file_bytes + 1);
    if (!bytes) {
        error = path + ": cannot be read";
        return std::nullopt;
    }
    if (bytes->size() > max_file_bytes) {
        error = path + ": too large for a stroked font";
        return std::nullopt;
    }
    auto font = parse(*bytes, error);
    if (!font) error = path + ": " + error;
    return font;
}

std::optional<stroked_font> stroked_font::parse(std::span<const std::uint8_t> bytes,
                                                std::string& error) {
    stroked_font f;
    record_reader in(bytes);
    int top = INT_MAX;
    int bottom = INT_MIN;
    for (in.skip_line_ends(); !in.done(); in.skip_line_ends()) {
        // Records are numbered from 1 in messages, so the record of character 32 is "glyph record
        // 1".
        const std::string where = "glyph record " + std::to_string(f.glyphs_.size() + 1);
        std::span<const std::uint8_t> number, count_bytes;
        if (!in.take_field(5, number) || !in.take_field(3, count_bytes)) {
            error = where + " is cut short";
            return std::nullopt;
        }
        const auto count = count_field(count_bytes);
        // The count includes the margin pair, so 1 is a glyph with no strokes, such as a space,
        // and 0 cannot be valid.
        if (!count || *count < 1) {
            error = where + " has no pair count";
            return std::nullopt;
        }
        glyph g;
        int left = 0;
        bool pen_down = false;
        for (int i = 0; i < *count; ++i) {
            std::uint8_t a = 0, b = 0;
            if (!in.take_pair(a, b)) {
                error = where + " is cut short";
                return std::nullopt;
            }
            if (!printable(a) || !printable(b)) {
                error = where + " holds a byte that is not printable ASCII";
                return std::nullopt;
            }
            if (i == 0) {
                // With the margins "JZ", left is 74 - 82 = -8 and the advance is 90 - 74 = 16.
                // Margins in reverse order give an advance of 0, not a negative one.
                left = a - origin;
                g.advance = std::max(0, b - a);
                continue;
            }
            // This must be tested before decoding, or the pen lift would become a point 50 units
            // left of the origin.
            if (a == ' ' && b == 'R') {
                pen_down = false;
                continue;
            }
            // A stroke is begun only when a point arrives, so repeated or trailing pen lifts leave
            // no empty strokes behind.
            if (!pen_down) g.strokes.emplace_back();
            pen_down = true;
            // With left at -8, an 'R' in the first place gives x = 8. The y stays relative to 'R'
            // until the whole font has been read.
            const point p{a - origin - left, b - origin};
            g.strokes.back().push_back(p);
            top = std::min(top, p.y);
            bottom = std::max(bottom, p.y);
        }
        f.glyphs_.push_back(std::move(g));
    }
    if (f.glyphs_.empty()) {
        error = "no glyph records";
        return std::nullopt;
    }
    // No glyph had a point, so top and bottom still hold their starting extremes; zeros make the
    // height 0.
    if (top > bottom) top = bottom = 0;
    f.top_ = top;
    f.bottom_ = bottom;
    // The shift has to wait until now because the highest point may be in the last record. With
    // top at -12, a y of -12 becomes 0 and a y of 9 becomes 21. top_ and bottom_ keep the
    // unshifted values, whose difference is the height.
    for (glyph& g : f.glyphs_)
        for (stroke& s : g.strokes)
            for (point& p : s)
                p.y -= top;
    return f;
}

const stroked_font::glyph* stroked_font::glyph_of(std::uint8_t ch) const {
    // Without this test a character below 32 would wrap to a huge index in the unsigned
    // subtraction.
    if (ch < first_char) return nullptr;
    const std::size_t i = ch - first_char;
    return i < glyphs_.size() ? &glyphs_[i] : nullptr;
}

bool stroked_font::has_glyph(std::uint8_t ch) const {
    return glyph_of(ch) != nullptr;
}

int stroked_font::advance(std::uint8_t ch) const {
    const glyph* g = glyph_of(ch);
    return g != nullptr ? g->advance : 0;
}

// The span refers to the font's own storage, so it must not be used after the font is gone. It is
// empty both for a missing glyph and for one without strokes.
std::span<const stroked_font::stroke> stroked_font::strokes(std::uint8_t ch) const {
    const glyph* g = glyph_of(ch);
    if (g == nullptr) return {};
    return g->strokes;
}

} // namespace mk
