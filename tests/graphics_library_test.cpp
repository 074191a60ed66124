// The graphics library over the frame buffer: modes, lines in every octant,
// circles and ellipses, clipping, bars, images and text sizes.
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstdlib>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "graphics_rig.hpp"
#include "platform/display_state.hpp"
#include "platform/graphics/graphics_library.hpp"
#include "platform/graphics/stroked_font.hpp"
#include "platform/screen/console.hpp"

namespace mk {
namespace {

using pixel_set = std::set<std::pair<int, int>>;

// The members build on each other by reference, so their order matters: the console needs the
// screen, the display the console, and the library the display. Tests draw through g and read the
// result from the display's frame buffer, so what is checked is the pixels and not the library's
// own record of them.
struct library_fixture {
    text_screen screen;
    console con{screen};
    display_state display{con};
    graphics_library g{display, test::console_glyphs()};

    // initgraph writes its results back into both arguments; here they are the constructor's own
    // copies and are dropped. Mode 2 of the VGA is 640 x 480.
    explicit library_fixture(int driver = graphics_driver::vga, int mode = 2) {
        g.initgraph(driver, mode);
    }
    const frame_buffer& frame() const { return display.frame(); }
    // Every pixel that is not colour 0.
    pixel_set drawn() const {
        // Something painted in colour 0 looks the same as nothing painted, so tests of colour 0
        // read pixels directly or expect an empty set.
        pixel_set out;
        for (int y = 0; y < frame().height(); ++y)
            for (int x = 0; x < frame().width(); ++x)
                if (frame().pixel(x, y) != 0) out.insert({x, y});
        return out;
    }
    // Clears first, so the set holds this one line only and two calls can be compared as sets,
    // whatever order the pixels were drawn in.
    pixel_set line(int x1, int y1, int x2, int y2) {
        g.clearviewport();
        g.line(x1, y1, x2, y2);
        return drawn();
    }
};

// A refused driver or mode is reported twice: through graphresult and in the driver argument, as
// -2 or -10. The graphics that were on are closed then, which leaves a frame of 0 x 0 and the text
// screen shown.
TEST(graphics_library, initgraph_results) {
    struct c_t {
        const char* what;
        int driver, mode;
        int result, driver_after, width, height;
    };
    const c_t cases[] = {
        {"detect picks VGA 640x480", 0, 0, 0, 9, 640, 480},
        {"CGA palette 2", 1, 2, 0, 1, 320, 200},
        {"Hercules", 7, 0, 0, 7, 720, 348},
        {"no such driver", 6, 0, graphics_result::not_detected, -2, 0, 0},
        {"driver 42", 42, 0, graphics_result::not_detected, -2, 0, 0},
        {"no such mode of the EGA", 3, 2, graphics_result::invalid_mode, -10, 0, 0},
        {"EGA mono has only mode 3", 5, 0, graphics_result::invalid_mode, -10, 0, 0},
    };
    for (const auto& c : cases) {
        library_fixture f(1, 0); // a mode on, so a refusal must close it
        // Copies, because initgraph changes its arguments and the cases are const.
        int driver = c.driver, mode = c.mode;
        f.g.initgraph(driver, mode);
        EXPECT_EQ(f.g.graphresult(), c.result) << c.what;
        EXPECT_EQ(f.g.graphresult(), graphics_result::ok) << c.what << ": reading resets it";
        EXPECT_EQ(driver, c.driver_after) << c.what;
        EXPECT_EQ(f.frame().width(), c.width) << c.what;
        EXPECT_EQ(f.frame().height(), c.height) << c.what;
        EXPECT_EQ(f.display.shown(), c.result == 0 ? shown_screen::graphics : shown_screen::text)
            << c.what;
        // Holds for the refused cases too: width 0 gives -1.
        EXPECT_EQ(f.g.getmaxx(), c.width - 1) << c.what;
    }
}

TEST(graphics_library, palettes_of_the_few_colour_modes) {
    struct c_t {
        int driver, mode;
        std::vector<std::uint32_t> palette;
    };
    // Whole palettes are compared, so their length counts as well: four colours in most of these
    // modes, two in the black and white ones. Modes 0 and 1 hold the bright forms of the colours
    // in 2 and 3, such as 0x55FF55 against 0x00AA00.
    const c_t cases[] = {
        {1, 0, {0x000000, 0x55FF55, 0xFF5555, 0xFFFF55}},
        {1, 1, {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}},
        {1, 2, {0x000000, 0x00AA00, 0xAA0000, 0xAA5500}},
        {1, 3, {0x000000, 0x00AAAA, 0xAA00AA, 0xAAAAAA}},
        {2, 3, {0x000000, 0x00AAAA, 0xAA00AA, 0xAAAAAA}},
        {1, 4, {0x000000, 0xFFFFFF}},
        {4, 1, {0x000000, 0x55FFFF, 0xFF55FF, 0xFFFFFF}},
        {7, 0, {0x000000, 0xFFFFFF}},
    };
    for (const auto& c : cases) {
        library_fixture f(c.driver, c.mode);
        const auto p = f.frame().palette();
        EXPECT_EQ(std::vector<std::uint32_t>(p.begin(), p.end()), c.palette)
            << c.driver << "/" << c.mode;
    }
}

// The background is palette entry 0, so a new one recolours pixels already drawn in colour 0 and
// leaves entry 3 as it was. A monochrome mode remembers the number for getbkcolor but keeps entry
// 0 black.
TEST(graphics_library, background_colour_and_monochrome) {
    library_fixture colour(1, 1);
    colour.g.setbkcolor(4);
    EXPECT_EQ(colour.frame().rgb_of(0), 0xAA0000u);
    EXPECT_EQ(colour.frame().rgb_of(3), 0xFFFFFFu);
    library_fixture mono(graphics_driver::hercules, 0);
    mono.g.setbkcolor(4);
    EXPECT_EQ(mono.frame().rgb_of(0), 0x000000u);
    EXPECT_EQ(mono.g.getbkcolor(), 4);
}

// A line's pixels: one per step of the longer axis, each within half a
// pixel of the true line, 8-connected, both ends included, the same in
// either direction.
TEST(graphics_library, lines_in_every_octant) {
    const int cx = 320, cy = 240;
    // Offsets from the centre: both sides of each diagonal, the axes, the exact diagonals, single
    // steps, a line of no length and two long shallow or steep ones. The farthest ends, x = 620
    // and y = 470, are still on the screen, so clipping cannot change the pixel counts.
    const std::pair<int, int> ends[] = {
        {37, 11},  {11, 37},   {-11, 37}, {-37, 11}, {-37, -11}, {-11, -37}, {11, -37},
        {37, -11}, {40, 0},    {0, 40},   {-40, 0},  {0, -40},   {25, 25},   {-25, 25},
        {25, -25}, {-25, -25}, {1, 0},    {0, 1},    {0, 0},     {300, 7},   {-7, 230},
    };
    library_fixture f;
    for (const auto& [dx, dy] : ends) {
        const std::string what = "to " + std::to_string(dx) + "," + std::to_string(dy);
        const pixel_set px = f.line(cx, cy, cx + dx, cy + dy);
        // A line that moves 37 across and 11 down takes 37 steps and so has 38 pixels.
        const int steps = std::max(std::abs(dx), std::abs(dy));
        ASSERT_EQ(px.size(), static_cast<std::size_t>(steps + 1)) << what;
        EXPECT_TRUE(px.count({cx, cy})) << what;
        EXPECT_TRUE(px.count({cx + dx, cy + dy})) << what;
        const double len = std::hypot(dx, dy);
        for (const auto& [x, y] : px) {
            // The line from a point to itself has no direction, and the distance below would
            // divide 0 by 0.
            if (len == 0) continue;
            // The cross product of the pixel's offset and the line's direction, divided by the
            // length, is the distance at right angles to the line. Half a pixel along the shorter
            // axis is less than that when measured this way: for 37, 11 the length is about 38.6
            // and the limit 0.5 * 37 / 38.6, about 0.48.
            const double off = std::abs((x - cx) * dy - (y - cy) * dx) / len;
            // Half a pixel measured along the shorter axis.
            const double limit = 0.5 * std::max(std::abs(dx), std::abs(dy)) / len + 1e-9;
            EXPECT_LE(off, limit) << what << " at " << x << "," << y;
        }
        // One pixel per column (or row) of the longer axis.
        std::set<int> major;
        for (const auto& [x, y] : px)
            major.insert(std::abs(dx) >= std::abs(dy) ? x : y);
        // Two pixels in one column would fall together in the set and make it smaller. On an exact
        // diagonal either axis would do, and x is taken.
        EXPECT_EQ(major.size(), px.size()) << what;
        EXPECT_EQ(f.line(cx + dx, cy + dy, cx, cy), px) << what << ": reversed";
    }
}

TEST(graphics_library, line_rounds_halves_the_same_way) {
    library_fixture f;
    // At x = 1 and x = 3 the true line lies halfway between two rows. Going down, 0.5 becomes 1
    // and 1.5 becomes 2; going up, 1.5 becomes 1 and 0.5 becomes 0. The two lines are therefore
    // mirror images about row 1.
    EXPECT_EQ(f.line(0, 0, 4, 2), (pixel_set{{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}));
    EXPECT_EQ(f.line(0, 2, 4, 0), (pixel_set{{0, 2}, {1, 1}, {2, 1}, {3, 0}, {4, 0}}));
}

TEST(graphics_library, lines_clip_to_the_screen) {
    library_fixture f;
    pixel_set diagonal;
    for (int i = 0; i < 480; ++i)
        diagonal.insert({i, i});
    EXPECT_EQ(f.line(-1000, -1000, 2000, 2000), diagonal);
    pixel_set row;
    for (int x = 0; x < 640; ++x)
        row.insert({x, 100});
    // The distance between these ends is 2^32 - 1, more than an int holds, so the clipping has to
    // count in a wider type.
    EXPECT_EQ(f.line(INT_MIN, 100, INT_MAX, 100), row);
    // One row above the screen, and below it one column past the right edge: the nearest lines
    // that must leave nothing.
    EXPECT_EQ(f.line(-5, -1, 700, -1), pixel_set{});
    EXPECT_EQ(f.line(640, 0, 640, 479), pixel_set{});
    // From far off, the visible part keeps the true slope: y = x / 2 + 10.
    const pixel_set far = f.line(-200000, -100000 + 10, 200000, 100000 + 10);
    EXPECT_TRUE(far.count({0, 10}));
    EXPECT_TRUE(far.count({100, 60}));
    // At x = 639 the true y is 329.5, so either row is right. Cutting the line at the screen's
    // edge and drawing anew from a rounded point could bend it away from these pixels.
    EXPECT_TRUE(far.count({639, 329}) || far.count({639, 330}));
}

TEST(graphics_library, circles) {
    library_fixture f;
    // 239 is the largest radius that fits around row 240, from row 1 to row 479; 0 and 1 are the
    // degenerate ends.
    for (int r : {0, 1, 2, 5, 25, 100, 239}) {
        f.g.clearviewport();
        f.g.circle(320, 240, r);
        const pixel_set px = f.drawn();
        const std::string what = "radius " + std::to_string(r);
        for (const auto& p :
             {std::pair{320 + r, 240}, {320 - r, 240}, {320, 240 + r}, {320, 240 - r}})
            EXPECT_TRUE(px.count(p)) << what << " at " << p.first << "," << p.second;
        for (const auto& [x, y] : px) {
            // Less than one pixel from the true circle, which leaves room for rounding but not for
            // a stray point.
            EXPECT_LT(std::abs(std::hypot(x - 320, y - 240) - r), 1.0) << what;
            // Mirroring about the centre 320, 240 takes x to 2 * 320 - x and y to 2 * 240 - y.
            EXPECT_TRUE(px.count({640 - x, y}) && px.count({x, 480 - y})) << what << ": symmetric";
        }
        // Radius 0 is a single point at the centre; any larger circle is an outline and leaves the
        // centre empty.
        if (r == 0) {
            EXPECT_EQ(px, (pixel_set{{320, 240}}));
        } else {
            EXPECT_FALSE(px.count({320, 240})) << what;
        }
    }
}

// Outside 4:3 square pixels the y radius follows the mode's aspect.
TEST(graphics_library, circles_follow_the_pixel_aspect) {
    struct c_t {
        int driver, mode, r, ry;
    };
    // The screen is taken as 4:3 in every mode, so ry = r * height / width * 4 / 3, rounded. For
    // 640 x 200 that is 100 * 200 / 640 * 4 / 3 = 41.7, so 42; for 720 x 348 it is 64.4, so 64.
    const c_t cases[] = {
        {9, 2, 100, 100}, // 640x480: square pixels
        {9, 0, 100, 42},  // 640x200
        {9, 1, 100, 73},  // 640x350
        {1, 0, 60, 50},   // 320x200
        {7, 0, 100, 64},  // 720x348
    };
    for (const auto& c : cases) {
        library_fixture f(c.driver, c.mode);
        const int cx = f.g.getmaxx() / 2, cy = f.g.getmaxy() / 2;
        f.g.circle(cx, cy, c.r);
        const pixel_set px = f.drawn();
        const std::string what = std::to_string(c.driver) + "/" + std::to_string(c.mode);
        EXPECT_TRUE(px.count({cx + c.r, cy}) && px.count({cx - c.r, cy})) << what;
        EXPECT_TRUE(px.count({cx, cy + c.ry}) && px.count({cx, cy - c.ry})) << what;
        // The pixel just beyond each radius must be empty, which pins both to the exact number and
        // not merely to a minimum.
        EXPECT_FALSE(px.count({cx, cy + c.ry + 1}) || px.count({cx + c.r + 1, cy})) << what;
        for (const auto& [x, y] : px)
            EXPECT_LE(std::abs(y - cy), c.ry) << what;
    }
}

TEST(graphics_library, circles_clip_to_the_screen) {
    struct c_t {
        const char* what;
        int cx, cy, r;
        bool any;
    };
    // The circle around the screen is so large that its outline passes outside all four edges. The
    // huge one crosses at x = -100000 + 100320 = 320, and the last one just touches the bottom
    // row, -163358 + 163837 = 479. Its radius squared is about 2.7e10, beyond 32 bits, so the
    // circle's arithmetic needs a wider type.
    const c_t cases[] = {
        {"centre left of the screen", -50, 240, 100, true},
        {"centre below the screen", 320, 600, 130, true},
        {"wholly off the screen", -500, -500, 100, false},
        {"wholly around the screen", 320, 240, 100000, false},
        {"a huge one crossing the screen", -100000, 240, 100320, true},
        {"the largest the Dragon can ask", 0, -163358, 163837, true},
    };
    for (const auto& c : cases) {
        library_fixture f;
        f.g.circle(c.cx, c.cy, c.r);
        const pixel_set px = f.drawn();
        EXPECT_EQ(!px.empty(), c.any) << c.what;
        // Clipping must drop pixels, not move them to the edge: those left still lie on the true
        // circle.
        for (const auto& [x, y] : px) {
            const double d = std::hypot(double(x) - c.cx, double(y) - c.cy);
            EXPECT_LT(std::abs(d - c.r), 1.0) << c.what << " at " << x << "," << y;
        }
    }
}

TEST(graphics_library, points_outside_are_not_drawn_and_read_0) {
    library_fixture f;
    // One step past each edge, then the extremes of int, where adding an offset before the range
    // check could overflow.
    for (const auto& [x, y] : {std::pair{-1, 0}, {0, -1}, {640, 0}, {0, 480}, {INT_MIN, INT_MAX}})
        f.g.putpixel(x, y, 15);
    EXPECT_EQ(f.drawn(), pixel_set{});
    f.g.putpixel(639, 479, 15);
    EXPECT_EQ(f.g.getpixel(639, 479), 15u);
    EXPECT_EQ(f.g.getpixel(640, 479), 0u);
    EXPECT_EQ(f.g.getpixel(-1, -1), 0u);
}

TEST(graphics_library, bars) {
    struct c_t {
        const char* what;
        int pattern, colour;
        int l, t, r, b;
        pixel_set expected;
    };
    // Both corners belong to the bar: columns 10 to 12 and rows 20 to 21 are six pixels. From -5,
    // -5 to 0, 1 only column 0 of rows 0 and 1 is on the screen. The empty pattern paints colour 0
    // whatever colour was asked for, so nothing shows in drawn().
    const c_t cases[] = {
        {"solid, corners included",
         1,
         4,
         10,
         20,
         12,
         21,
         {{10, 20}, {11, 20}, {12, 20}, {10, 21}, {11, 21}, {12, 21}}},
        {"corners in either order",
         1,
         4,
         12,
         21,
         10,
         20,
         {{10, 20}, {11, 20}, {12, 20}, {10, 21}, {11, 21}, {12, 21}}},
        {"clipped at the top-left corner", 1, 4, -5, -5, 0, 1, {{0, 0}, {0, 1}}},
        {"clipped at the bottom-right corner", 1, 4, 639, 479, 5000, 5000, {{639, 479}}},
        {"wholly outside", 1, 4, 700, 10, 800, 20, {}},
        {"empty fill paints the background", 0, 4, 0, 0, 639, 479, {}},
    };
    for (const auto& c : cases) {
        library_fixture f;
        f.g.setfillstyle(c.pattern, c.colour);
        f.g.bar(c.l, c.t, c.r, c.b);
        EXPECT_EQ(f.drawn(), c.expected) << c.what;
        for (const auto& [x, y] : c.expected)
            EXPECT_EQ(f.frame().pixel(x, y), c.colour) << c.what;
    }
    library_fixture f;
    f.g.setfillstyle(1, 2);
    // A refused pattern must not take over its colour either: the bar below is one pixel, its
    // corners being the same, and comes out in the earlier colour 2.
    f.g.setfillstyle(7, 5);
    EXPECT_EQ(f.g.graphresult(), graphics_result::error) << "a pattern the library lacks";
    f.g.bar(0, 0, 0, 0);
    EXPECT_EQ(f.frame().pixel(0, 0), 2) << "the fill style stays as it was";
}

// The three pixels differ in colour and position, so a swapped row or column would show. Relative
// to the image's top left they are 3 at 0, 0, then 6 at 1, 1 and 5 at 2, 1. The putimage steps
// build on each other at one place, so their order matters.
TEST(graphics_library, images_copy_and_combine) {
    library_fixture f;
    f.g.putpixel(10, 10, 3);
    f.g.putpixel(12, 11, 5);
    f.g.putpixel(11, 11, 6);
    // One byte a pixel after the header, 3 x 2 = 6.
    const std::size_t size = f.g.imagesize(10, 10, 12, 11);
    EXPECT_EQ(size, graphics_library::image_header_bytes + 6);
    std::vector<std::uint8_t> image(size);
    ASSERT_TRUE(f.g.getimage(12, 11, 10, 10, image)) << "corners in either order";
    // The header starts with width 3 and height 2, each as 16 bits with the low byte first, and
    // not as the width and height less one.
    EXPECT_EQ(std::vector<std::uint8_t>(image.begin(), image.begin() + 4),
              (std::vector<std::uint8_t>{3, 0, 2, 0}));

    f.g.putimage(100, 200, image, put_op::copy);
    EXPECT_EQ(f.frame().pixel(100, 200), 3);
    EXPECT_EQ(f.frame().pixel(102, 201), 5);
    EXPECT_EQ(f.frame().pixel(101, 201), 6);
    f.g.putimage(100, 200, image, put_op::xor_put);
    EXPECT_EQ(f.frame().pixel(100, 200), 0) << "xor with itself";
    f.g.putimage(100, 200, image, put_op::not_put);
    EXPECT_EQ(f.frame().pixel(100, 200), 12) << "~3 & 15";
    f.g.putimage(100, 200, image, put_op::and_put);
    EXPECT_EQ(f.frame().pixel(100, 200), 0) << "12 & 3";
    // Needed because the steps before left 0 here: 6 ^ 6 = 0, ~0 and the like aside, the not gives
    // ~6 & 15 = 9 and the and 9 & 6 = 0. With 9 put back, the or has bits from both sides and
    // gives 15.
    f.g.putpixel(101, 201, 9);
    f.g.putimage(100, 200, image, put_op::or_put);
    EXPECT_EQ(f.frame().pixel(101, 201), 6 | 9);

    // Clipped at the edges: only the part on the screen is drawn.
    f.g.clearviewport();
    f.g.putimage(638, 478, image, put_op::copy);
    // Of the first image, the pixel of colour 5 would fall on column 640 and is lost. Of this one,
    // it alone is on the screen: 2, 1 moved by -2, -1 is 0, 0.
    f.g.putimage(-2, -1, image, put_op::copy);
    EXPECT_EQ(f.drawn(), (pixel_set{{638, 478}, {639, 479}, {0, 0}}));
    EXPECT_EQ(f.frame().pixel(639, 479), 6);
    EXPECT_EQ(f.frame().pixel(0, 0), 5);

    // Images from outside the screen read 0 there.
    std::vector<std::uint8_t> edge(f.g.imagesize(-1, 0, 0, 0));
    ASSERT_TRUE(f.g.getimage(-1, 0, 0, 0, edge));
    // The first byte after the header is column -1, the next column 0, where the clipped image
    // left colour 5.
    EXPECT_EQ(edge[4], 0);
    EXPECT_EQ(edge[5], 5);
}

TEST(graphics_library, images_refuse_wrong_buffers) {
    library_fixture f;
    // Columns 0 to 65535 are 65536 pixels, one more than the header's 16-bit width can hold. The
    // next call spans 2^32 columns, which would wrap to 0 in 32 bits.
    EXPECT_EQ(f.g.imagesize(0, 0, 65535, 0), 0u) << "more than 65535 wide";
    EXPECT_EQ(f.g.imagesize(INT_MIN, 0, INT_MAX, 0), 0u);
    // One byte short. The 0xEE filling shows that a refused getimage writes nothing, not even the
    // header.
    std::vector<std::uint8_t> small(f.g.imagesize(0, 0, 9, 9) - 1, 0xEE);
    EXPECT_FALSE(f.g.getimage(0, 0, 9, 9, small));
    EXPECT_TRUE(std::all_of(small.begin(), small.end(), [](auto b) { return b == 0xEE; }));
    // A header that promises more pixels than the buffer holds.
    const std::vector<std::uint8_t> lying = {100, 0, 100, 0, 7, 7, 7};
    // 100 x 100 asks for 10000 bytes of pixels and three follow. The span after it is shorter than
    // the header itself, so the length has to be checked before the width and height are read.
    f.g.putimage(0, 0, lying, put_op::copy);
    f.g.putimage(0, 0, std::span<const std::uint8_t>(lying.data(), 3), put_op::copy);
    EXPECT_EQ(f.drawn(), pixel_set{});
}

TEST(graphics_library, text_sizes) {
    std::string error;
    // Loaded once, outside the loop: each fixture is given the font by its address, so the font
    // has to outlive them all.
    const auto triplex = stroked_font::load(stroked_font::triplex_path, error);
    ASSERT_TRUE(triplex) << error;
    // Advances in rowmant.jhf: 'A' is "H\\" (20 units), 'b' "G\\" (21); 32 units high.
    struct c_t {
        const char* what;
        int font, charsize, mx, my; // user factors mx/1, my/1 for charsize 0
        const char* text;
        int width, height;
    };
    // The default font is 8 x 8 for each character, times the size: "abc" is 3 * 8 = 24 wide.
    // Triplex has its own units at size 4 and twice that at size 8, so "Ab" is (20 + 21) * 2 = 82.
    // A character without a glyph adds no width, but the height stays that of the font.
    const c_t cases[] = {
        {"default font, size 1", 0, 1, 1, 1, "abc", 24, 8},
        {"default font, size 3", 0, 3, 1, 1, "ab", 48, 24},
        {"default font, user size 3", 0, 0, 3, 2, "a", 24, 16},
        {"triplex, own size", 1, 4, 1, 1, "A", 20, 32},
        {"triplex, size 8", 1, 8, 1, 1, "Ab", 82, 64},
        {"triplex, user size 3", 1, 0, 3, 3, "A", 60, 96},
        {"triplex, no glyph", 1, 4, 1, 1, "\x80", 0, 32},
    };
    for (const auto& c : cases) {
        library_fixture f;
        f.g.registerbgifont(&*triplex);
        f.g.settextstyle(c.font, 0, c.charsize);
        // These factors count only for charsize 0. The other cases pass 1 and keep the size from
        // settextstyle, as the default font at size 3 shows with 48 x 24.
        f.g.setusercharsize(c.mx, 1, c.my, 1);
        EXPECT_EQ(f.g.textwidth(c.text), c.width) << c.what;
        EXPECT_EQ(f.g.textheight(c.text), c.height) << c.what;
        // What is drawn lies in the text's box.
        f.g.outtextxy(100, 50, c.text);
        const pixel_set px = f.drawn();
        EXPECT_EQ(px.empty(), c.width == 0 || std::string(c.text) == " ") << c.what;
        // The measured box must agree with what is drawn, with three pixels of play on the left
        // and right and one row below.
        for (const auto& [x, y] : px) {
            EXPECT_GE(y, 50) << c.what;
            EXPECT_LE(y, 50 + c.height) << c.what;
            EXPECT_GE(x, 100 - 3) << c.what;
            EXPECT_LE(x, 100 + c.width + 3) << c.what;
        }
    }
}

TEST(graphics_library, triplex_without_a_font_keeps_the_default_font) {
    library_fixture f;
    // No font was registered, so the request fails and the 8 x 8 font stays, but the wish for a
    // user size is kept: the factors set next still apply, and "bg" is 2 * 8 * 3 = 48 wide.
    f.g.settextstyle(text_font::triplex, 0, user_char_size);
    EXPECT_EQ(f.g.graphresult(), graphics_result::font_not_found);
    f.g.setusercharsize(3, 1, 3, 1);
    EXPECT_EQ(f.g.textheight("bg"), 24) << "the 8x8 font three times its size";
    EXPECT_EQ(f.g.textwidth("bg"), 48);
    f.g.outtextxy(0, 0, "\xDB");
    // Each of the 64 font pixels becomes a 3 x 3 square. The count of 576 shows that they meet
    // without gaps or overlap.
    EXPECT_EQ(f.drawn().size(), 24u * 24u) << "a full block, 24 by 24";
}

// After closegraph the frame is 0 x 0, so each call has to find out that there is nothing to draw
// on. A width still 0 after them shows that none of them opens a mode again.
TEST(graphics_library, closed_graphics_draws_nothing) {
    library_fixture f;
    f.g.closegraph();
    EXPECT_EQ(f.display.shown(), shown_screen::text);
    EXPECT_EQ(f.g.getmaxx(), -1);
    f.g.line(0, 0, 10, 10);
    f.g.circle(5, 5, 3);
    f.g.bar(0, 0, 5, 5);
    f.g.outtextxy(0, 0, "x");
    f.g.putpixel(1, 1, 1);
    EXPECT_EQ(f.frame().width(), 0);
    EXPECT_EQ(f.g.getpixel(1, 1), 0u);
}

} // namespace
} // namespace mk
