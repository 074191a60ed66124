// The BGI-style library: modes, colours, pixels, lines, circles, clearing,
// bars and images. Text is in graphics_text.cpp.
#include "platform/graphics/graphics_library.hpp"

#include <algorithm>
#include <cstdlib>

#include "platform/display_state.hpp"
#include "platform/graphics/raster.hpp"

namespace mk {

// Draws into the display state's frame buffer and keeps the drawing state (mode, palette copy,
// colours, fill, text style) that later calls read. initgraph has to come first: it sets mode_,
// and drawing calls return at once while that is null. Colours are kept as the caller gave them
// and cut to the mode's range by pixel_value only when something is drawn. Errors gather in
// result_, which stays set until graphresult reads it, a later error replaces it or initgraph
// succeeds. The display and the glyphs are held by reference, so both must outlive the library.
graphics_library::graphics_library(display_state& display, const cp437_glyphs& glyphs)
    : display_(display), frame_(display.frame()), glyphs_(glyphs) {}

void graphics_library::initgraph(int& graphdriver, int& graphmode) {
    // Detection writes its choice back into the caller's variables before the lookup, because the
    // mode table has no driver 0.
    if (graphdriver == graphics_driver::detect) {
        graphdriver = detected_driver;
        graphmode = detected_mode;
    }
    const graphics_mode_info* m = find_graphics_mode(graphdriver, graphmode);
    if (m == nullptr) {
        closegraph();
        // A known driver with a wrong mode number gives invalid_mode: driver 1 with mode 7 gives
        // -10. A driver with no mode at all, such as 8, gives not_detected, -2.
        result_ = graphics_driver_known(graphdriver) ? graphics_result::invalid_mode
                                                     : graphics_result::not_detected;
        graphdriver = result_;
        return;
    }
    mode_ = m;
    // The palette is copied because setbkcolor rewrites entry 0, and the mode table is constant.
    // Modes of 2 or 4 colours fill only the front of the array, so the span passed on is cut to
    // the mode's own count.
    std::copy(m->palette.begin(), m->palette.end(), palette_.begin());
    frame_.resize(m->width, m->height);
    frame_.set_palette(std::span<const std::uint32_t>(palette_.data(), m->palette.size()));
    display_.show(shown_screen::graphics);
    // This must follow the assignment to mode_, since the default colours come from getmaxcolor.
    reset_defaults();
    result_ = graphics_result::ok;
}

// triplex_ is left alone, so a registered font survives a change of mode, though the font in use
// goes back to the default.
void graphics_library::reset_defaults() {
    x_ = 0;
    y_ = 0;
    colour_ = getmaxcolor();
    bk_colour_ = 0;
    fill_pattern_ = fill_style::solid;
    fill_colour_ = getmaxcolor();
    font_ = text_font::default_font;
    direction_ = 0;
    char_size_ = 1;
    user_x_ = {};
    user_y_ = {};
}

int graphics_library::graphresult() {
    const int r = result_;
    result_ = graphics_result::ok;
    return r;
}

void graphics_library::closegraph() {
    mode_ = nullptr;
    frame_.resize(0, 0);
    display_.show(shown_screen::text);
}

int graphics_library::getmaxx() const {
    return mode_ != nullptr ? mode_->max_x() : -1;
}

int graphics_library::getmaxy() const {
    return mode_ != nullptr ? mode_->max_y() : -1;
}

int graphics_library::getmaxcolor() const {
    return mode_ != nullptr ? mode_->max_colour() : 0;
}

void graphics_library::moveto(int x, int y) {
    x_ = x;
    y_ = y;
}

// The mask works because each mode's colour count is a power of two: with 4 colours, colour 6
// becomes 6 & 3 = 2. While graphics is closed the mask is 0, so the result is 0.
std::uint8_t graphics_library::pixel_value(int colour) const {
    return static_cast<std::uint8_t>(colour & getmaxcolor());
}

void graphics_library::setbkcolor(int colour) {
    bk_colour_ = colour;
    // The value is already stored, so getbkcolor returns it even when the palette stays unchanged.
    // No pixel is rewritten: what holds 0 just shows the new colour.
    if (mode_ == nullptr || mode_->monochrome) return;
    palette_[0] = pc_colour_rgb[static_cast<std::size_t>(colour & 15)];
    frame_.set_palette(std::span<const std::uint32_t>(palette_.data(), mode_->palette.size()));
}

void graphics_library::putpixel(int x, int y, int colour) {
    if (mode_ == nullptr) return;
    frame_.set_pixel(x, y, pixel_value(colour));
}

unsigned graphics_library::getpixel(int x, int y) const {
    return frame_.pixel(x, y);
}

void graphics_library::line(int x1, int y1, int x2, int y2) {
    if (mode_ == nullptr) return;
    raster_line(frame_, x1, y1, x2, y2, pixel_value(colour_));
}

void graphics_library::circle(int x, int y, int radius) {
    if (mode_ == nullptr || radius < 0) return;
    // Adding 5000 rounds to the nearest pixel: at 640x200 aspect_x is 4167, so radius 100 gives
    // (416700 + 5000) / 10000 = 42. The product needs long long, as a large radius would overflow
    // int.
    const long long ry = (static_cast<long long>(radius) * mode_->aspect_x + 5000) / 10000;
    raster_ellipse(frame_, x, y, radius, static_cast<int>(ry), pixel_value(colour_));
}

void graphics_library::clearviewport() {
    if (mode_ == nullptr) return;
    frame_.fill(0);
    moveto(0, 0);
}

void graphics_library::setfillstyle(int pattern, int colour) {
    // A refused pattern leaves the colour unchanged as well, so the pair in force stays
    // consistent.
    if (pattern != fill_style::empty && pattern != fill_style::solid) {
        result_ = graphics_result::error;
        return;
    }
    fill_pattern_ = pattern;
    fill_colour_ = colour;
}

namespace {

// [lo, hi] (either order) clipped to [0, size); false if nothing is left.
bool clip_span(long long a, long long b, int size, int& lo, int& hi) {
    // With size 640, -5 to 10 becomes 0 to 10, while 700 to 800 becomes 700 to 639 and is
    // rejected. A size of 0 leaves nothing, and lo and hi are written only on success.
    if (a > b) std::swap(a, b);
    a = std::max(a, 0LL);
    b = std::min(b, static_cast<long long>(size) - 1);
    if (a > b) return false;
    lo = static_cast<int>(a);
    hi = static_cast<int>(b);
    return true;
}

void put_le16(std::uint8_t* at, std::size_t v) {
    at[0] = static_cast<std::uint8_t>(v & 0xFF);
    at[1] = static_cast<std::uint8_t>(v >> 8 & 0xFF);
}

std::size_t get_le16(const std::uint8_t* at) {
    return static_cast<std::size_t>(at[0]) | static_cast<std::size_t>(at[1]) << 8;
}

} // namespace

void graphics_library::bar(int left, int top, int right, int bottom) {
    if (mode_ == nullptr) return;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    if (!clip_span(left, right, frame_.width(), x0, x1)) return;
    if (!clip_span(top, bottom, frame_.height(), y0, y1)) return;
    const std::uint8_t value = fill_pattern_ == fill_style::empty ? 0 : pixel_value(fill_colour_);
    // The clipped corners are inclusive, hence the + 1 on width and height.
    frame_.fill_rect({x0, y0, x1 - x0 + 1, y1 - y0 + 1}, value);
}

std::size_t graphics_library::imagesize(int left, int top, int right, int bottom) const {
    // Widening before the subtraction keeps corners at opposite ends of int from overflowing. The
    // limit of 0xFFFF below is what the header's 16-bit fields can hold. Corners 0, 0 and 9, 4
    // give 10 by 5 pixels, so 4 + 50 = 54 bytes.
    const long long w = std::llabs(static_cast<long long>(right) - left) + 1;
    const long long h = std::llabs(static_cast<long long>(bottom) - top) + 1;
    if (w > 0xFFFF || h > 0xFFFF) return 0;
    return image_header_bytes + static_cast<std::size_t>(w) * static_cast<std::size_t>(h);
}

bool graphics_library::getimage(int left, int top, int right, int bottom,
                                std::span<std::uint8_t> bitmap) const {
    // This check has to come first: it limits both sides to 65535, which keeps the int
    // subtractions below from overflowing.
    const std::size_t size = imagesize(left, top, right, bottom);
    if (size == 0 || bitmap.size() < size) return false;
    const int x0 = std::min(left, right);
    const int y0 = std::min(top, bottom);
    const std::size_t w = static_cast<std::size_t>(std::abs(right - left)) + 1;
    const std::size_t h = static_cast<std::size_t>(std::abs(bottom - top)) + 1;
    put_le16(bitmap.data(), w);
    put_le16(bitmap.data() + 2, h);
    std::uint8_t* out = bitmap.data() + image_header_bytes;
    for (std::size_t row = 0; row < h; ++row) {
        const long long y = static_cast<long long>(y0) + static_cast<long long>(row);
        for (std::size_t col = 0; col < w; ++col) {
            const long long x = static_cast<long long>(x0) + static_cast<long long>(col);
            // Pixels off the screen are stored as 0, so the image keeps its full size and row
            // length even when partly outside.
            const bool inside = x >= 0 && y >= 0 && x < frame_.width() && y < frame_.height();
            *out++ = inside ? frame_.row(static_cast<int>(y))[x] : 0;
        }
    }
    return true;
}

void graphics_library::putimage(int left, int top, std::span<const std::uint8_t> bitmap, int op) {
    if (mode_ == nullptr || bitmap.size() < image_header_bytes) return;
    const std::size_t w = get_le16(bitmap.data());
    const std::size_t h = get_le16(bitmap.data() + 2);
    // Dividing by w, once it is known not to be 0, avoids multiplying two untested sizes. A 10 by
    // 5 image needs 50 pixel bytes: 49 / 10 = 4 is less than 5, so nothing is drawn.
    if (w == 0 || h == 0 || (bitmap.size() - image_header_bytes) / w < h) return;
    int x0 = 0, x1 = 0, y0 = 0, y1 = 0;
    const long long right = static_cast<long long>(left) + static_cast<long long>(w) - 1;
    const long long bottom = static_cast<long long>(top) + static_cast<long long>(h) - 1;
    if (!clip_span(left, right, frame_.width(), x0, x1)) return;
    if (!clip_span(top, bottom, frame_.height(), y0, y1)) return;
    // All bits set, cut to the mode's range, gives the mask of valid pixel bits, 3 in a 4-colour
    // mode.
    const std::uint8_t mask = pixel_value(-1);
    for (int y = y0; y <= y1; ++y) {
        // Skips the rows and columns clipped away at the top and left: with left at -3, x0 is 0
        // and each row is read from its fourth pixel.
        const std::uint8_t* in = bitmap.data() + image_header_bytes +
                                 static_cast<std::size_t>(y - top) * w +
                                 static_cast<std::size_t>(x0 - left);
        std::uint8_t* out = frame_.row_mut(y) + x0;
        for (int x = x0; x <= x1; ++x, ++in, ++out) {
            // Applying xor_put twice at the same place restores the picture. An op outside the
            // list copies.
            switch (op) {
            case put_op::xor_put:
                *out = static_cast<std::uint8_t>((*out ^ *in) & mask);
                break;
            case put_op::or_put:
                *out = static_cast<std::uint8_t>((*out | *in) & mask);
                break;
            case put_op::and_put:
                *out = static_cast<std::uint8_t>(*out & *in & mask);
                break;
            // Inversion sets the high bits too, so the mask is needed here: in a 4-colour mode
            // pixel 1 becomes 2.
            case put_op::not_put:
                *out = static_cast<std::uint8_t>(~*in & mask);
                break;
            default:
                *out = static_cast<std::uint8_t>(*in & mask);
                break;
            }
        }
    }
    // The rows were written directly through row_mut, so the changed rectangle is reported once
    // here.
    frame_.add_damage({x0, y0, x1 - x0 + 1, y1 - y0 + 1});
}

} // namespace mk
