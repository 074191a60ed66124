// Colour arithmetic of the terminal front-end.
#include <gtest/gtest.h>

#include <set>

#include "platform/frontend/terminal/terminal_palette.hpp"

namespace mk {
namespace {

// Checks how terminal_palette maps the sixteen PC colours and the text attributes onto what a
// terminal offers. The capabilities passed to the constructor decide the colour depth, and with it
// the terminal colours, the number of pairs and whether bold stands for a bright foreground.
// check_all_attributes takes each pair that style returns and looks it up with pair_colours, so
// the two are tested against each other.
TEST(frontend_palette, basic_colours_follow_curses_order) {
    // PC colours keep blue in bit 0 and red in bit 2, curses the reverse, so these bits swap while
    // green and bright stay: 6 (110) becomes 3 (011).
    const int expected[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(terminal_palette::basic_colour(c), expected[c]) << "PC colour " << c;
}

// Brown, 170, 85, 0, is nearest to the levels 175, 95, 0, which are steps 3, 1, 0 of the cube: 16
// + 36 * 3 + 6 * 1 = 130.
TEST(frontend_palette, xterm_256_entries_nearest_to_pc_palette) {
    // Cube levels 0,95,135,175,215,255; grey ramp 8+10i at 232+i.
    const int expected[16] = {16,  19, 34, 37, 124, 127, 130, 248,
                              240, 63, 83, 87, 203, 207, 227, 231};
    terminal_palette p(colour_caps{256, 65536, false});
    ASSERT_EQ(p.depth(), colour_depth::xterm_256);
    for (int c = 0; c < 16; ++c)
        EXPECT_EQ(p.terminal_colour(c), expected[c]) << "PC colour " << c;
}

struct depth_case {
    colour_caps caps;
    colour_depth depth;
    int pairs;
};

TEST(frontend_palette, depth_from_capabilities) {
    // Pair 0 is the curses default, so 64 pairs leave 63 to define. The deeper modes need 128
    // pairs, which is why 256 colours with 64 pairs fall back to eight.
    const depth_case cases[] = {
        {{0, 0, false}, colour_depth::none, 0},
        {{8, 64, false}, colour_depth::eight, 63},
        {{8, 256, false}, colour_depth::eight, 64},
        {{16, 256, false}, colour_depth::sixteen, 128},
        {{16, 256, true}, colour_depth::redefined, 128},
        {{256, 65536, true}, colour_depth::redefined, 128},
        {{256, 65536, false}, colour_depth::xterm_256, 128},
        {{256, 64, false}, colour_depth::eight, 63},
        {{0x1000000, 0x10000, false}, colour_depth::direct_rgb, 128},
    };
    for (const auto& c : cases) {
        terminal_palette p(c.caps);
        EXPECT_EQ(p.depth(), c.depth) << "colours " << c.caps.colours << " pairs " << c.caps.pairs;
        EXPECT_EQ(p.pair_count(), c.pairs) << "colours " << c.caps.colours;
    }
}

// Every attribute must land on a pair that shows its own colours, and two
// attributes that differ in colour must not share a look.
void check_all_attributes(const terminal_palette& p, bool bold_for_bright) {
    std::set<std::tuple<int, bool>> looks;
    // Stops at 128 because bit 7 is blink, which is set separately in the last check.
    for (int a = 0; a < 128; ++a) {
        const cell_style s = p.style(static_cast<std::uint8_t>(a));
        // With eight colours, attribute 0x1C has foreground 12 on 1, so its pair must show 4 on 1
        // with bold set.
        const int fg = a & 15, bg = a >> 4 & 7;
        const bool pair_zero_ok = p.uses_default_pair();
        ASSERT_TRUE(s.pair >= (pair_zero_ok ? 0 : 1) && s.pair <= p.pair_count()) << "attr " << a;
        const auto def = p.pair_colours(s.pair);
        EXPECT_EQ(def.bg, bg) << "attr " << a;
        EXPECT_EQ(def.fg, bold_for_bright ? (fg & 7) : fg) << "attr " << a;
        EXPECT_EQ(s.bold, bold_for_bright && (fg & 8) != 0) << "attr " << a;
        EXPECT_FALSE(s.blink);
        EXPECT_TRUE(looks.insert({s.pair, s.bold}).second) << "attr " << a << " looks like another";
        EXPECT_TRUE(p.style(static_cast<std::uint8_t>(a | 0x80)).blink);
    }
}

TEST(frontend_palette, all_128_pairs_with_256_colours) {
    check_all_attributes(terminal_palette(colour_caps{256, 65536, false}), false);
}

TEST(frontend_palette, eight_colours_with_64_pairs_use_pair_zero_and_bold) {
    terminal_palette p(colour_caps{8, 64, false});
    EXPECT_TRUE(p.uses_default_pair());
    EXPECT_EQ(p.style(0x07).pair, 0); // light grey on black is the default pair
    check_all_attributes(p, true);
}

TEST(frontend_palette, monochrome_uses_reverse_for_backgrounds) {
    // Without colours everything stays on pair 0: a bright foreground turns into bold, attribute
    // bit 7 into blink and a grey background into reverse.
    terminal_palette p(colour_caps{});
    EXPECT_EQ(p.style(0x70), (cell_style{0, false, false, true}));
    EXPECT_EQ(p.style(0x0F), (cell_style{0, true, false, false}));
    EXPECT_EQ(p.style(0x87), (cell_style{0, false, true, false}));
}

TEST(frontend_palette, direct_colour_is_the_pc_rgb) {
    terminal_palette p(colour_caps{0x1000000, 0x10000, false});
    EXPECT_EQ(p.terminal_colour(6), 0xAA5500);
    EXPECT_EQ(p.terminal_colour(9), 0x5555FF);
}

} // namespace
} // namespace mk
