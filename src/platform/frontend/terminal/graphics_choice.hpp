// How the terminal front-end draws the pixel screen, and how "auto" picks:
//  - kitty: the kitty graphics protocol, when the terminal answered the
//    kitty query with OK;
//  - sixel: when its primary device attributes list 4 (sixel graphics);
//  - symbols (Unicode block symbols in colour) otherwise, always under tmux
//    or screen (which pass no images on) and when the terminal answered
//    nothing at all.
// The environment only fills in for a terminal that did not answer: kitty's
// KITTY_WINDOW_ID or a TERM naming kitty. sixel or kitty asked for by hand
// under tmux or screen fall back to symbols, with a notice saying why: the
// multiplexer keeps the images from the terminal (or draws them where its
// own screen does not expect them).
// The picture's colours are chosen apart from the text's: sixel and kitty
// images carry their own 24-bit colours; symbols use 24-bit colour where
// COLORTERM, the terminfo entry or the terminal itself (it kept a 24-bit
// SGR colour as such) says so, else 256 colours where terminfo or the
// terminal (it answered for colour 255) says so, else what terminfo says.
// xterm, for one, sets TERM=xterm (8 colours) and drops COLORTERM, yet
// shows 24-bit colour: only its answers tell.
// Also parses the answers, which may arrive in any order, with unrelated
// bytes around them. Pure logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mk {

enum class graphics_mode : std::uint8_t { auto_detect, sixel, kitty, symbols };
// The colours a picture is drawn with: 24-bit, the xterm-256 entries above
// the basic sixteen, the basic 16 or 8, or none (foreground/background).
enum class picture_colours : std::uint8_t { direct_rgb, indexed_240, indexed_16, indexed_8, none };

const char* graphics_mode_name(graphics_mode m);
std::optional<graphics_mode> graphics_mode_from_name(std::string_view name);

// What a terminal said to the queries of terminal_query.
struct terminal_answers {
    bool device_attributes = false; // the primary DA answer arrived
    bool sixel = false;             // ... and lists 4
    bool kitty = false;             // the kitty query was answered OK
    int cell_px_w = 0;              // cell size in pixels, 0: not told
    int cell_px_h = 0;
    bool direct_colour = false; // a 24-bit SGR colour was kept as 24-bit
    bool colours_256 = false;   // colour 255's value was told
    bool operator==(const terminal_answers&) const = default;
};

// Whatever of the answers is in bytes.
terminal_answers parse_terminal_answers(std::string_view bytes);
// Whether bytes hold the primary DA answer, which terminals send last.
bool answers_complete(std::string_view bytes);

struct graphics_environment {
    std::string term;            // $TERM
    bool in_multiplexer = false; // $TMUX or $STY set
    bool kitty_window = false;   // $KITTY_WINDOW_ID set
    bool in_tmux = false;        // $TMUX set (in_multiplexer too)
};

graphics_mode choose_graphics(graphics_mode wanted, const terminal_answers& answers,
                              const graphics_environment& env);
// Why choose_graphics did not give what was wanted (one line), or empty.
std::string graphics_fallback_notice(graphics_mode wanted, const graphics_environment& env);

// What decides the picture's colours besides the terminal's answers.
struct colour_environment {
    int terminfo_colours = 0;  // the terminfo entry's colors
    bool colorterm_24 = false; // $COLORTERM is truecolor or 24bit
};

picture_colours choose_picture_colours(graphics_mode protocol, const terminal_answers& answers,
                                       const colour_environment& env);
// Whether the terminal must be asked before drawing (the protocol, or
// symbols' colours, depend on its answers).
bool terminal_worth_asking(graphics_mode wanted, const colour_environment& env);

} // namespace mk
