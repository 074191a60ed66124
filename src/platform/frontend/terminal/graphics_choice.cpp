/*
 * Turns a terminal's raw replies and facts about its environment into a way of drawing and a depth
 * of colour. parse_terminal_answers reduces the reply bytes to flags and a cell size;
 * choose_graphics weighs these against the user's wish, and choose_picture_colours then needs the
 * protocol that was chosen. terminal_worth_asking tells beforehand whether replies could matter,
 * and answers_complete when to stop waiting for them. No state is kept between calls.
 */
#include "platform/frontend/terminal/graphics_choice.hpp"

#include <array>
#include <vector>

namespace mk {

namespace {

struct mode_name {
    graphics_mode mode;
    const char* name;
};
constexpr std::array<mode_name, 4> mode_names = {{
    {graphics_mode::auto_detect, "auto"},
    {graphics_mode::sixel, "sixel"},
    {graphics_mode::kitty, "kitty"},
    {graphics_mode::symbols, "symbols"},
}};

// A string shorter than the prefix simply compares unequal; substr from 0 cannot throw.
bool starts_with(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

// The numbers of a parameter list such as "62;4;22".
std::vector<int> numbers(std::string_view s) {
    std::vector<int> out;
    // -1 means no digit seen since the last separator, so empty parameters are dropped: "62;;4"
    // gives 62 and 4.
    int n = -1;
    for (char c : s) {
        if (c >= '0' && c <= '9') {
            n = (n < 0 ? 0 : n) * 10 + (c - '0');
            // The cap keeps the next step at no more than 999999, so a long run of digits cannot
            // overflow int.
            if (n > 99999) n = 99999;
        } else {
            if (n >= 0) out.push_back(n);
            n = -1;
        }
    }
    if (n >= 0) out.push_back(n);
    return out;
}

} // namespace

const char* graphics_mode_name(graphics_mode m) {
    for (const auto& n : mode_names)
        if (n.mode == m) return n.name;
    return "auto";
}

// The match is exact and case-sensitive. An unknown name gives nullopt, which keeps it apart from
// a valid "auto".
std::optional<graphics_mode> graphics_mode_from_name(std::string_view name) {
    for (const auto& n : mode_names)
        if (name == n.name) return n.mode;
    return std::nullopt;
}

// Tries every escape character as the start of a reply, so replies may come in any order with
// other bytes between them. The escape that ends a string reply matches no prefix and is passed
// over.
terminal_answers parse_terminal_answers(std::string_view bytes) {
    terminal_answers a;
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != '\033' || i + 1 >= bytes.size()) continue;
        const std::string_view rest = bytes.substr(i + 1);
        if (starts_with(rest, "[?")) {
            // CSI ? Ps ; ... c
            std::size_t end = 2;
            while (end < rest.size() &&
                   ((rest[end] >= '0' && rest[end] <= '9') || rest[end] == ';'))
                ++end;
            // A reply cut off before its final letter stops at the end of the bytes and sets
            // nothing, so parsing again with more bytes is harmless.
            if (end < rest.size() && rest[end] == 'c') {
                a.device_attributes = true;
                for (int p : numbers(rest.substr(2, end - 2)))
                    if (p == 4) a.sixel = true;
            }
        } else if (starts_with(rest, "[6;")) {
            // CSI 6 ; height ; width t: the cell size in pixels
            std::size_t end = 3;
            while (end < rest.size() &&
                   ((rest[end] >= '0' && rest[end] <= '9') || rest[end] == ';'))
                ++end;
            if (end < rest.size() && rest[end] == 't') {
                const auto n = numbers(rest.substr(3, end - 3));
                // Height comes first: "6;20;10t" means cells 10 wide and 20 high. Sizes outside 1
                // to 999 leave the fields as they were.
                if (n.size() == 2 && n[0] > 0 && n[1] > 0 && n[0] < 1000 && n[1] < 1000) {
                    a.cell_px_h = n[0];
                    a.cell_px_w = n[1];
                }
            }
        } else if (starts_with(rest, "P1$r")) {
            // DCS 1 $ r Ps m ST: the SGR in force, after a 24-bit colour
            // was set; a terminal that keeps it reports 38:2 (or 38;2),
            // one that maps it to its palette 38:5.
            const std::size_t end = rest.find('\033');
            const std::string_view sgr =
                rest.substr(4, end == std::string_view::npos ? end : end - 4);
            // Requiring the final 'm' rejects a reply that was cut short.
            if (!sgr.empty() && sgr.back() == 'm' &&
                (sgr.find("38:2") != std::string_view::npos ||
                 sgr.find("38;2") != std::string_view::npos))
                a.direct_colour = true;
        } else if (starts_with(rest, "]4;255;rgb:")) {
            // OSC 4 ; 255 ; rgb:... : the terminal has a colour 255.
            a.colours_256 = true;
        } else if (starts_with(rest, "_G")) {
            // APC G i=31;OK ST (or an error message instead of OK)
            const std::size_t semi = rest.find(';');
            const std::size_t end = rest.find('\033');
            // The semicolon must come before the next escape; otherwise it belongs to a later
            // reply, such as the one in "[?62;4c".
            if (semi != std::string_view::npos && (end == std::string_view::npos || semi < end) &&
                starts_with(rest.substr(semi + 1), "OK"))
                a.kitty = true;
        }
    }
    return a;
}

// The device attributes alone mark the end, so replies to anything asked after them are not waited
// for.
bool answers_complete(std::string_view bytes) {
    return parse_terminal_answers(bytes).device_attributes;
}

graphics_mode choose_graphics(graphics_mode wanted, const terminal_answers& answers,
                              const graphics_environment& env) {
    // Sixel or kitty under a multiplexer falls back to symbols. The notice's text doubles as the
    // test, so changing when it is empty changes this choice too.
    if (!graphics_fallback_notice(wanted, env).empty()) return graphics_mode::symbols;
    if (wanted != graphics_mode::auto_detect) return wanted;
    if (env.in_multiplexer || starts_with(env.term, "tmux") || starts_with(env.term, "screen"))
        return graphics_mode::symbols;
    if (answers.kitty) return graphics_mode::kitty;
    if (answers.sixel) return graphics_mode::sixel;
    // The environment is only a guess, used when no device attributes arrived. A terminal that did
    // answer, but without kitty's OK, is not taken for kitty.
    const bool answered = answers.device_attributes;
    if (!answered && (env.kitty_window || env.term.find("kitty") != std::string::npos))
        return graphics_mode::kitty;
    return graphics_mode::symbols;
}

std::string graphics_fallback_notice(graphics_mode wanted, const graphics_environment& env) {
    if (wanted != graphics_mode::sixel && wanted != graphics_mode::kitty) return {};
    const bool tmux = env.in_tmux || starts_with(env.term, "tmux");
    // A multiplexer without signs of tmux is reported as screen.
    const bool screen = !tmux && (env.in_multiplexer || starts_with(env.term, "screen"));
    if (!tmux && !screen) return {};
    return std::string("--graphics=") + graphics_mode_name(wanted) + ": " +
           (tmux ? "tmux" : "screen") + " does not pass " + graphics_mode_name(wanted) +
           " images on to the terminal; the Dragon's graphics are drawn with block symbols";
}

picture_colours choose_picture_colours(graphics_mode protocol, const terminal_answers& answers,
                                       const colour_environment& env) {
    // Images carry their own colours, whatever the text can show.
    if (protocol == graphics_mode::sixel || protocol == graphics_mode::kitty)
        return picture_colours::direct_rgb;
    // Tests run from most colours to fewest, and one sign is enough: a terminfo count of 8 still
    // gives indexed_240 if the terminal reported a colour 255. 0x1000000 is 2 to the 24th. A count
    // below 8, negative included, ends at none.
    if (env.colorterm_24 || env.terminfo_colours >= 0x1000000 || answers.direct_colour)
        return picture_colours::direct_rgb;
    if (env.terminfo_colours >= 256 || answers.colours_256) return picture_colours::indexed_240;
    if (env.terminfo_colours >= 16) return picture_colours::indexed_16;
    if (env.terminfo_colours >= 8) return picture_colours::indexed_8;
    return picture_colours::none;
}

bool terminal_worth_asking(graphics_mode wanted, const colour_environment& env) {
    if (wanted == graphics_mode::auto_detect) return true;
    // An explicit sixel or kitty needs no replies, as neither its protocol nor its colours depend
    // on them.
    return wanted == graphics_mode::symbols && !env.colorterm_24 && env.terminfo_colours < 256;
}

} // namespace mk
