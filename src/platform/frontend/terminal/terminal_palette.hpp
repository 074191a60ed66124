// How the PC's sixteen text colours and the attribute byte (bits 0-3
// foreground, 4-6 background, 7 blink) are shown on a terminal with a given
// colour capability. Pure arithmetic, no terminal needed:
//  - direct colour (24-bit): the PC palette's RGB values themselves;
//  - a terminal that lets its colours be redefined (16 or more, xterm's
//    256 among them): the basic sixteen redefined to the exact PC palette
//    (ncurses puts the terminal's own palette back at exit);
//  - 256 colours that cannot be redefined (tmux): the xterm-256 cube or
//    grey-ramp entries nearest to the PC palette;
//  - 16 colours: the basic sixteen as the terminal shows them;
//  - 8 colours: the basic eight, bright foregrounds shown bold;
//  - no colours: reverse video for a non-black background.
// PC colour c is curses colour {0,4,2,6,1,5,3,7}[c & 7] | (c & 8) among the
// basic ones. Pairs: one per fg/bg combination that the mode can tell apart.
#pragma once

#include <array>
#include <cstdint>

#include "platform/frontend/pc_colours.hpp"

namespace mk {

enum class colour_depth {
    none,       // monochrome
    eight,      // 8 colours, bright shown bold; 64 pairs
    sixteen,    // the basic 16 as the terminal defines them; 128 pairs
    redefined,  // the basic 16 redefined with init_color to the PC palette
    xterm_256,  // nearest xterm-256 entries
    direct_rgb, // colour numbers are 0xRRGGBB
};

// What a terminal says about itself (COLORS, COLOR_PAIRS, can_change_color).
struct colour_caps {
    int colours = 0;
    int pairs = 0;
    bool can_change = false;
};

// How one attribute byte is drawn.
struct cell_style {
    int pair = 0; // colour pair number; 0 is the terminal's default pair
    bool bold = false;
    bool blink = false;
    bool reverse = false;
    bool operator==(const cell_style&) const = default;
};

class terminal_palette {
  public:
    // The PC's palette as 0xRRGGBB.
    static constexpr const std::array<std::uint32_t, 16>& pc_rgb = pc_palette_rgb;

    explicit terminal_palette(colour_caps caps);

    colour_depth depth() const { return depth_; }
    // Basic curses colour (0-15) for PC colour c.
    static int basic_colour(int pc_colour);
    // Index 16-255 of the xterm-256 entry nearest to rgb.
    static int nearest_xterm_256(std::uint32_t rgb);
    // The terminal colour number used for PC colour c (0-15) in this depth.
    int terminal_colour(int pc_colour) const;
    // The number of pairs to set up; pairs 1..pair_count() (and pair 0 when
    // uses_default_pair()) are defined by pair_colours().
    int pair_count() const { return pair_count_; }
    // In 8-colour mode with only 64 pairs, pair 0 stands for light grey on
    // black and is set with assume_default_colors().
    bool uses_default_pair() const { return default_pair_; }
    // The PC foreground and background (0-15, 0-7) that pair p shows.
    struct pair_def {
        int fg = 0;
        int bg = 0;
    };
    pair_def pair_colours(int pair) const;
    cell_style style(std::uint8_t attribute) const;

  private:
    int pair_of(int fg, int bg) const;

    colour_depth depth_ = colour_depth::none;
    int fg_count_ = 16; // foregrounds told apart by colour alone
    int pair_count_ = 0;
    bool default_pair_ = false;
};

} // namespace mk
