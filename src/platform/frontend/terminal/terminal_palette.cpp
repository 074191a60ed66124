// Colour arithmetic for the terminal front-end: PC colours to terminal
// colours and attribute bytes to colour pairs and video attributes.
#include "platform/frontend/terminal/terminal_palette.hpp"

namespace mk {

namespace {

// PC colours keep blue in bit 0 and red in bit 2, curses the other way round: PC 1 (blue) becomes
// 4 and PC 4 (red) becomes 1.
constexpr std::array<int, 8> pc_to_curses = {0, 4, 2, 6, 1, 5, 3, 7};
constexpr std::array<int, 6> cube_levels = {0, 95, 135, 175, 215, 255};

// Takes 16 to 255 only; a lower index would give a negative cube position. Index 110 gives i = 94,
// levels 2, 3 and 4, so 0x87AFD7.
constexpr std::uint32_t xterm_rgb(int index) {
    if (index < 232) {
        const int i = index - 16;
        return static_cast<std::uint32_t>(cube_levels[static_cast<std::size_t>(i / 36)] << 16 |
                                          cube_levels[static_cast<std::size_t>(i / 6 % 6)] << 8 |
                                          cube_levels[static_cast<std::size_t>(i % 6)]);
    }
    // The grey ramp runs from 8 at index 232 to 238 at 255.
    const auto g = static_cast<std::uint32_t>(8 + 10 * (index - 232));
    return g << 16 | g << 8 | g;
}

constexpr long distance2(std::uint32_t a, std::uint32_t b) {
    long sum = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        const long d =
            static_cast<long>((a >> shift) & 0xFF) - static_cast<long>((b >> shift) & 0xFF);
        sum += d * d;
    }
    return sum;
}

} // namespace

terminal_palette::terminal_palette(colour_caps caps) {
    // The first match wins, so the order sets the preference. 129 pairs are the 128 combinations
    // plus pair 0, which is left to the terminal's default.
    if (caps.colours >= 0x1000000 && caps.pairs >= 129) {
        depth_ = colour_depth::direct_rgb;
    } else if (caps.colours >= 16 && caps.pairs >= 129 && caps.can_change) {
        depth_ = colour_depth::redefined;
    } else if (caps.colours >= 256 && caps.pairs >= 129) {
        depth_ = colour_depth::xterm_256;
    } else if (caps.colours >= 16 && caps.pairs >= 129) {
        depth_ = colour_depth::sixteen;
    } else if (caps.colours >= 8 && caps.pairs >= 64) {
        depth_ = colour_depth::eight;
    } else {
        depth_ = colour_depth::none;
    }
    switch (depth_) {
    case colour_depth::none:
        fg_count_ = 0;
        pair_count_ = 0;
        break;
    case colour_depth::eight:
        fg_count_ = 8;
        // 64 combinations; with exactly 64 pairs the first must be pair 0.
        default_pair_ = caps.pairs < 65;
        // With the default pair in use, pairs 1 to 63 and pair 0 together cover the 64
        // combinations.
        pair_count_ = default_pair_ ? 63 : 64;
        break;
    default:
        fg_count_ = 16;
        pair_count_ = 128;
        break;
    }
}

// The intensity bit passes through: colour 12 has 12 & 7 = 4, which maps to 1, and the result is
// 9.
int terminal_palette::basic_colour(int pc_colour) {
    return pc_to_curses[static_cast<std::size_t>(pc_colour & 7)] | (pc_colour & 8);
}

int terminal_palette::nearest_xterm_256(std::uint32_t rgb) {
    int best = 16;
    long best_d = distance2(rgb, xterm_rgb(16));
    for (int i = 17; i < 256; ++i) {
        const long d = distance2(rgb, xterm_rgb(i));
        // The strict comparison keeps the lowest index when two entries are equally near.
        if (d < best_d) {
            best = i;
            best_d = d;
        }
    }
    return best;
}

int terminal_palette::terminal_colour(int pc_colour) const {
    const int c = pc_colour & 15;
    switch (depth_) {
    case colour_depth::direct_rgb:
        return static_cast<int>(pc_rgb[static_cast<std::size_t>(c)]);
    case colour_depth::xterm_256:
        return nearest_xterm_256(pc_rgb[static_cast<std::size_t>(c)]);
    case colour_depth::eight:
        // The intensity bit is dropped here; style() shows it as bold.
        return basic_colour(c & 7);
    default:
        return basic_colour(c);
    }
}

// Combination k = bg * fg_count + fg. Pairs count from 1, except that with
// the default pair in use combination "light grey on black" is pair 0 and the
// others follow it round.
int terminal_palette::pair_of(int fg, int bg) const {
    if (fg_count_ == 0) return 0;
    const int k = bg * fg_count_ + fg;
    if (!default_pair_) return k + 1;
    // Light grey on black is k = 7 and gives 0; black on black is k = 0 and gives 57. Adding 64
    // keeps the operand of % from going negative.
    return (k - 7 + 64) % 64;
}

terminal_palette::pair_def terminal_palette::pair_colours(int pair) const {
    if (fg_count_ == 0) return {7, 0};
    // The inverse of pair_of(): with 16 foregrounds, pair 32 gives k = 31, which is foreground 15
    // on background 1.
    const int k = default_pair_ ? (pair + 7) % 64 : pair - 1;
    return {k % fg_count_, k / fg_count_};
}

cell_style terminal_palette::style(std::uint8_t attribute) const {
    const int fg = attribute & 0x0F;
    const int bg = (attribute >> 4) & 0x07;
    cell_style s;
    s.blink = (attribute & 0x80) != 0;
    if (fg_count_ == 0) {
        // Only the background's being non-black and the foreground's intensity survive without
        // colours.
        s.reverse = bg != 0;
        s.bold = (fg & 8) != 0;
        return s;
    }
    if (fg_count_ == 8) {
        s.bold = (fg & 8) != 0;
        s.pair = pair_of(fg & 7, bg);
        return s;
    }
    s.pair = pair_of(fg, bg);
    return s;
}

} // namespace mk
