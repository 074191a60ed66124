// The graphics library's text: the CP437 8x8 bitmap font and the stroked
// triplex font, their sizes, and drawing a string.
#include "platform/graphics/graphics_library.hpp"

#include <algorithm>
#include <climits>

#include "platform/graphics/cp437_glyphs.hpp"
#include "platform/graphics/raster.hpp"
#include "platform/graphics/stroked_font.hpp"
#include "platform/screen/frame_buffer.hpp"

namespace mk {

namespace {

// Measures and draws strings in either the 8x8 bitmap font or the registered stroked font,
// according to the style set beforehand. Both the measuring and the drawing calls take their size
// from text_scale_x and text_scale_y, so a change to the scaling rules reaches them together.
// Stroked glyphs become scaled lines, and bitmap glyphs become one filled block per set dot. While
// font_ is triplex, triplex_ is never null, and the code here uses the pointer without checking
// it.
constexpr int bitmap_cell = 8;
constexpr int max_char_size = 10;
constexpr int max_bitmap_factor = 64;
// A stroked font's own size is charsize 4.
constexpr int stroked_own_size = 4;

int clamp_int(long long v) {
    return static_cast<int>(std::clamp<long long>(v, INT_MIN, INT_MAX));
}

// Far enough outside any frame buffer that a rectangle there is clipped
// away, near enough that its right and bottom edges stay within int.
int near_coord(long long v) {
    constexpr long long far = 1 << 24;
    return static_cast<int>(std::clamp(v, -far, far));
}

} // namespace

int graphics_library::scale::apply(long long units) const {
    // Rounded to the nearest, halves away from zero.
    const long long num = units * mult * 2;
    // Doubling both parts lets half of the divisor be added as a whole number: 5 units at 3/2 give
    // (30 + 2) / 4 = 8 for 7.5, and -5 units give -8. div must be positive, which setusercharsize
    // enforces.
    const long long den = static_cast<long long>(div) * 2;
    return clamp_int(num >= 0 ? (num + div) / den : (num - div) / den);
}

int graphics_library::registerbgifont(const stroked_font* font) {
    triplex_ = font;
    // Falling back to the default font keeps the selected font from pointing at nothing once the
    // stroked one is taken away.
    if (font == nullptr && font_ == text_font::triplex) font_ = text_font::default_font;
    return text_font::triplex;
}

void graphics_library::settextstyle(int font, int direction, int charsize) {
    direction_ = direction;
    // A negative size becomes 0 and so selects the user factors; 25 becomes 10.
    char_size_ = std::clamp(charsize, 0, max_char_size);
    if (font == text_font::default_font || (font == text_font::triplex && triplex_ != nullptr))
        font_ = font;
    else
        result_ = graphics_result::font_not_found;
}

void graphics_library::setusercharsize(int multx, int divx, int multy, int divy) {
    // All four values are tested before any is stored, so a refused call leaves both scales as
    // they were, and no zero divisor reaches apply.
    if (multx <= 0 || divx <= 0 || multy <= 0 || divy <= 0) {
        result_ = graphics_result::error;
        return;
    }
    user_x_ = {multx, divx};
    user_y_ = {multy, divy};
}

// The stroked font keeps a fraction, so charsize 6 is 6/4. The bitmap font needs a whole factor:
// user size 5/2 rounds to 3, and 1/3 rounds to 0 and is raised to 1.
graphics_library::scale graphics_library::text_scale_x() const {
    if (font_ == text_font::triplex)
        return char_size_ == user_char_size ? user_x_ : scale{char_size_, stroked_own_size};
    const int whole = char_size_ == user_char_size
                          ? std::clamp(user_x_.apply(1), 1, max_bitmap_factor)
                          : char_size_;
    return {whole, 1};
}

graphics_library::scale graphics_library::text_scale_y() const {
    if (font_ == text_font::triplex)
        return char_size_ == user_char_size ? user_y_ : scale{char_size_, stroked_own_size};
    const int whole = char_size_ == user_char_size
                          ? std::clamp(user_y_.apply(1), 1, max_bitmap_factor)
                          : char_size_;
    return {whole, 1};
}

int graphics_library::textheight(std::string_view) const {
    if (font_ == text_font::triplex) return text_scale_y().apply(triplex_->height());
    return text_scale_y().apply(bitmap_cell);
}

// Stroked advances are added up in font units and scaled once, so rounding happens only once.
// Three characters of 13 units at charsize 6 give 39 * 6 / 4 = 58.5, so 59, where scaling each one
// would give 60.
int graphics_library::textwidth(std::string_view text) const {
    if (font_ == text_font::triplex) {
        long long units = 0;
        for (char c : text)
            units += triplex_->advance(static_cast<std::uint8_t>(c));
        return text_scale_x().apply(units);
    }
    return text_scale_x().apply(static_cast<long long>(bitmap_cell) *
                                static_cast<long long>(text.size()));
}

void graphics_library::outtextxy(int x, int y, std::string_view text) {
    if (mode_ == nullptr) return;
    // The two units must not be mixed: draw_stroked_char scales the pen itself, while the bitmap
    // branch adds widths that are already scaled.
    long long pen = 0; // font units (stroked) or pixels (bitmap) from x
    for (char c : text) {
        const auto ch = static_cast<std::uint8_t>(c);
        if (font_ == text_font::triplex) {
            draw_stroked_char(x, y, pen, ch);
            pen += triplex_->advance(ch);
        } else {
            draw_bitmap_char(clamp_int(x + pen), y, ch);
            pen += text_scale_x().apply(bitmap_cell);
        }
    }
}

void graphics_library::draw_stroked_char(int x, int y, long long pen_units, std::uint8_t ch) {
    const scale sx = text_scale_x();
    const scale sy = text_scale_y();
    const std::uint8_t value = pixel_value(colour_);
    auto at_x = [&](int px) {
        // The pen and the point are scaled together, so rounding errors do not build up along the
        // string and the glyphs keep to the width textwidth reports.
        return clamp_int(x + static_cast<long long>(sx.apply(pen_units + px)));
    };
    auto at_y = [&](int py) { return clamp_int(y + static_cast<long long>(sy.apply(py))); };
    for (const stroked_font::stroke& s : triplex_->strokes(ch)) {
        // A stroke of one point has no segment for the loop below to draw, so it is set as a
        // single dot.
        if (s.size() == 1) {
            frame_.set_pixel(at_x(s[0].x), at_y(s[0].y), value);
            continue;
        }
        for (std::size_t i = 1; i < s.size(); ++i)
            raster_line(frame_, at_x(s[i - 1].x), at_y(s[i - 1].y), at_x(s[i].x), at_y(s[i].y),
                        value);
    }
}

void graphics_library::draw_bitmap_char(int x, int y, std::uint8_t ch) {
    const glyph_table& glyphs = glyphs_.of_height(bitmap_cell);
    // glyph_table::row indexes without a check, so an empty table has to be caught before the
    // loop.
    if (glyphs.empty()) return;
    // Only mult is read, because for the bitmap font the scale's div is always 1.
    const int nx = text_scale_x().mult;
    const int ny = text_scale_y().mult;
    const std::uint8_t value = pixel_value(colour_);
    for (int row = 0; row < bitmap_cell; ++row) {
        const std::uint8_t bits = glyphs.row(ch, row);
        for (int col = 0; col < bitmap_cell; ++col) {
            // Column 0 is bit 7, and clear bits leave the screen untouched. At factor 3 the dot in
            // column 2, row 1 becomes a 3 by 3 block at x + 6, y + 3.
            if ((bits >> (7 - col) & 1) == 0) continue;
            frame_.fill_rect({near_coord(x + static_cast<long long>(col) * nx),
                              near_coord(y + static_cast<long long>(row) * ny), nx, ny},
                             value);
        }
    }
}

} // namespace mk
