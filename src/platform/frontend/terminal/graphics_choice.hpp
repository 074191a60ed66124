// How the terminal front-end draws the pixel screen, and how "auto" picks:
//  - kitty: the kitty graphics protocol, when the terminal answered the
//    kitty query with OK;
//  - sixel: when its primary device attributes list 4 (sixel graphics);
//  - symbols (Unicode block symbols in colour) otherwise, always under tmux
//    or screen (which pass no images on) and when the terminal answered
//    nothing at all.
// The environment only fills in for a terminal that did not answer: kitty's
// KITTY_WINDOW_ID or a TERM naming kitty. Also parses the answers, which
// may arrive in any order, with unrelated bytes around them. Pure logic.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace mk {

enum class graphics_mode : std::uint8_t { auto_detect, sixel, kitty, symbols };

const char* graphics_mode_name(graphics_mode m);
std::optional<graphics_mode> graphics_mode_from_name(std::string_view name);

// What a terminal said to the queries of terminal_query.
struct terminal_answers {
    bool device_attributes = false; // the primary DA answer arrived
    bool sixel = false;             // ... and lists 4
    bool kitty = false;             // the kitty query was answered OK
    int cell_px_w = 0;              // cell size in pixels, 0: not told
    int cell_px_h = 0;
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
};

graphics_mode choose_graphics(graphics_mode wanted, const terminal_answers& answers,
                              const graphics_environment& env);

} // namespace mk
