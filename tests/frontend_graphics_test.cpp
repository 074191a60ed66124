// How the terminal front-end picks its way of drawing pictures: the answers
// to its queries as they arrive (in any order, among other bytes), the
// choice by answers and environment, the option names, and the exchange on
// a real pseudo-terminal that answers, or answers nothing.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "platform/display_state.hpp"
#include "platform/frontend/pty_capture.hpp"
#include "platform/frontend/terminal/chafa_picture.hpp"
#include "platform/frontend/terminal/graphics_choice.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"
#include "platform/frontend/terminal/terminal_palette.hpp"
#include "platform/frontend/terminal/terminal_query.hpp"
#include "scoped_env.hpp"

namespace mk {
namespace {

// Checks how the front-end settles on kitty images, sixel images or block symbols, and on how many
// colours. The first tests run the decision as plain functions: parse_terminal_answers turns reply
// bytes into terminal_answers, and choose_graphics and choose_picture_colours combine these with
// what the environment tells. The terminal_query tests then open a terminal_frontend on a
// pseudo-terminal, with replies typed in beforehand or none. The last ones check the bytes that
// chafa_picture and the front-end write for a picture.
struct answers_case {
    const char* name;
    const char* bytes;
    terminal_answers expected;
};

TEST(graphics_choice, answers_are_read_wherever_they_are_in_the_bytes) {
    // The expected values are, in order: a device attributes (DA) reply came, sixel, kitty, cell
    // width, cell height, 24-bit colour kept, colour 255 known. Sixel is parameter 4 of the DA
    // reply. The cell size reply gives the height first, so "6;20;10t" is expected as 10, 20.
    const answers_case cases[] = {
        {"nothing", "", {}},
        {"VT220 without sixel", "\033[?62;1;6;22c", {true, false, false, 0, 0}},
        {"xterm with sixel", "\033[?63;1;2;4;6;9;15;22c", {true, true, false, 0, 0}},
        {"4 only as part of 44 is not sixel", "\033[?64;44c", {true, false, false, 0, 0}},
        {"kitty OK, cell size, DA",
         "\033_Gi=31;OK\033\\\033[6;20;10t\033[?62;c",
         {true, false, true, 10, 20}},
        {"kitty error message is no kitty", "\033_Gi=31;EINVAL:bad\033\\\033[?62c", {true}},
        {"keys typed around the answers", "ab\033[?62;4cxy", {true, true, false, 0, 0}},
        {"cut-off DA is no answer", "\033[?62;4", {}},
        {"absurd cell size ignored", "\033[6;99999;0t", {}},
        {"garbage", "\033\033[[?;;c\033_G;\033", {}},
        // xterm keeps a 24-bit colour and says so; one that maps it to its
        // palette reports 38:5; an invalid-request answer says nothing.
        {"24-bit SGR kept (xterm)",
         "\033P1$r0;38:2::1:2:3m\033\\\033[?64;1c",
         {true, false, false, 0, 0, true, false}},
        {"24-bit SGR kept, semicolons",
         "\033P1$r0;38;2;1;2;3m\033\\",
         {false, false, false, 0, 0, true}},
        {"24-bit SGR mapped to the palette", "\033P1$r0;38:5:16m\033\\", {}},
        {"DECRQSS refused", "\033P0$r\033\\", {}},
        {"colour 255 told, ST",
         "\033]4;255;rgb:eeee/eeee/eeee\033\\",
         {false, false, false, 0, 0, false, true}},
        {"colour 255 told, BEL",
         "\033]4;255;rgb:ee/ee/ee\a\033[?62c",
         {true, false, false, 0, 0, false, true}},
        {"another colour told is not 255", "\033]4;25;rgb:ee/ee/ee\a", {}},
    };
    // The whole struct is compared, so a reply that sets a field it should not touch fails as
    // well.
    for (const auto& c : cases)
        EXPECT_EQ(parse_terminal_answers(c.bytes), c.expected) << c.name;
}

struct choice_case {
    const char* name;
    graphics_mode wanted;
    terminal_answers answers;
    graphics_environment env;
    graphics_mode expected;
};

TEST(graphics_choice, auto_goes_by_the_answers_then_the_environment) {
    // What the terminal told, from nothing at all to both image protocols. da_only matters as a
    // case of its own: the terminal did reply, but claimed no images.
    const terminal_answers none{};
    const terminal_answers da_only{true};
    const terminal_answers sixel{true, true};
    const terminal_answers kitty{true, false, true};
    const terminal_answers both{true, true, true};
    const graphics_environment xterm{"xterm-256color"};
    // The environment holds TERM, then flags for running under a multiplexer, for a kitty window
    // and for tmux. A multiplexer outweighs everything else; next comes the choice by hand, then a
    // kitty reply, then a sixel reply. The environment's hints of kitty count only if no reply
    // came: TERM xterm-kitty gives kitty with none, but symbols with da_only.
    const choice_case cases[] = {
        {"by hand: sixel even if not told", graphics_mode::sixel, none, xterm,
         graphics_mode::sixel},
        {"by hand: symbols over kitty", graphics_mode::symbols, kitty, xterm,
         graphics_mode::symbols},
        {"auto: no answer", graphics_mode::auto_detect, none, xterm, graphics_mode::symbols},
        {"auto: DA without 4", graphics_mode::auto_detect, da_only, xterm, graphics_mode::symbols},
        {"auto: sixel", graphics_mode::auto_detect, sixel, xterm, graphics_mode::sixel},
        {"auto: kitty", graphics_mode::auto_detect, kitty, xterm, graphics_mode::kitty},
        {"auto: kitty before sixel", graphics_mode::auto_detect, both, xterm, graphics_mode::kitty},
        {"auto: under tmux always symbols", graphics_mode::auto_detect, sixel,
         graphics_environment{"xterm-256color", true}, graphics_mode::symbols},
        {"auto: TERM screen", graphics_mode::auto_detect, kitty, graphics_environment{"screen"},
         graphics_mode::symbols},
        {"auto: silent kitty by its TERM", graphics_mode::auto_detect, none,
         graphics_environment{"xterm-kitty"}, graphics_mode::kitty},
        {"auto: silent kitty by its window id", graphics_mode::auto_detect, none,
         graphics_environment{"xterm-256color", false, true}, graphics_mode::kitty},
        {"auto: kitty TERM that answered without kitty", graphics_mode::auto_detect, da_only,
         graphics_environment{"xterm-kitty"}, graphics_mode::symbols},
        // By hand under a multiplexer: its screen would stay blank.
        {"by hand: sixel under tmux", graphics_mode::sixel, sixel,
         graphics_environment{"tmux-256color", true, false, true}, graphics_mode::symbols},
        {"by hand: kitty under screen", graphics_mode::kitty, kitty,
         graphics_environment{"screen", true}, graphics_mode::symbols},
        {"by hand: sixel with TERM tmux", graphics_mode::sixel, none,
         graphics_environment{"tmux-256color"}, graphics_mode::symbols},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_graphics(c.wanted, c.answers, c.env), c.expected) << c.name;
}

// Falling back under a multiplexer says why, in one line naming it; no
// other choice says anything.
TEST(graphics_choice, a_fallback_under_a_multiplexer_says_why_in_one_line) {
    // Both set the multiplexer flag; only the first sets the one for tmux, which decides the name
    // used in the notice.
    const graphics_environment tmux{"tmux-256color", true, false, true};
    const graphics_environment screen{"screen", true};
    const graphics_environment xterm{"xterm-256color"};
    // Compared word for word, since this is the text the user gets to read.
    EXPECT_EQ(graphics_fallback_notice(graphics_mode::sixel, tmux),
              "--graphics=sixel: tmux does not pass sixel images on to the terminal; the "
              "Dragon's graphics are drawn with block symbols");
    const std::string kitty = graphics_fallback_notice(graphics_mode::kitty, screen);
    EXPECT_NE(kitty.find("screen does not pass kitty images"), std::string::npos) << kitty;
    // One line only, so that the notice can be printed as a single message.
    EXPECT_EQ(kitty.find('\n'), std::string::npos);
    // tmux's default TERM is screen's: $TMUX names it.
    EXPECT_NE(graphics_fallback_notice(graphics_mode::sixel,
                                       graphics_environment{"screen-256color", true, false, true})
                  .find("tmux"),
              std::string::npos);
    // Nothing that the user asked for is taken away in these two modes, so the notice stays empty
    // even under a multiplexer.
    for (graphics_mode m : {graphics_mode::auto_detect, graphics_mode::symbols}) {
        EXPECT_EQ(graphics_fallback_notice(m, tmux), "") << graphics_mode_name(m);
        EXPECT_EQ(graphics_fallback_notice(m, screen), "") << graphics_mode_name(m);
    }
    // Outside a multiplexer the wish is granted and there is nothing to explain.
    EXPECT_EQ(graphics_fallback_notice(graphics_mode::sixel, xterm), "");
    EXPECT_EQ(graphics_fallback_notice(graphics_mode::kitty, xterm), "");
}

struct picture_colours_case {
    const char* name;
    graphics_mode protocol;
    terminal_answers answers;
    colour_environment env;
    picture_colours expected;
};

// The picture's colours never follow the text's few: images are 24-bit;
// symbols take the most that COLORTERM, terminfo or the terminal tell.
TEST(graphics_choice, picture_colours_by_protocol_environment_and_answers) {
    // Each of the three differs in one field only, so a case shows what that single answer
    // changes.
    terminal_answers none{};
    terminal_answers direct{};
    direct.direct_colour = true;
    terminal_answers has_256{};
    has_256.colours_256 = true;
    // The environment is the number of colours terminfo gives and whether COLORTERM promises
    // 24-bit colour; 0x1000000 is 2 to the 24th, a terminfo entry with direct colour. With 8
    // colours from terminfo the answers decide: 24-bit kept gives direct_rgb, colour 255 known
    // gives indexed_240, silence leaves indexed_8.
    const picture_colours_case cases[] = {
        {"sixel on an 8-colour terminfo",
         graphics_mode::sixel,
         none,
         {8, false},
         picture_colours::direct_rgb},
        {"kitty on a monochrome one",
         graphics_mode::kitty,
         none,
         {0, false},
         picture_colours::direct_rgb},
        {"symbols, COLORTERM truecolor",
         graphics_mode::symbols,
         none,
         {256, true},
         picture_colours::direct_rgb},
        {"symbols, direct terminfo",
         graphics_mode::symbols,
         none,
         {0x1000000, false},
         picture_colours::direct_rgb},
        {"symbols, xterm's TERM=xterm, kept 24-bit",
         graphics_mode::symbols,
         direct,
         {8, false},
         picture_colours::direct_rgb},
        {"symbols, TERM=xterm, colour 255 only",
         graphics_mode::symbols,
         has_256,
         {8, false},
         picture_colours::indexed_240},
        {"symbols, 256-colour terminfo",
         graphics_mode::symbols,
         none,
         {256, false},
         picture_colours::indexed_240},
        {"symbols, 16 colours",
         graphics_mode::symbols,
         none,
         {16, false},
         picture_colours::indexed_16},
        {"symbols, 8 colours, silent",
         graphics_mode::symbols,
         none,
         {8, false},
         picture_colours::indexed_8},
        {"symbols, monochrome, silent",
         graphics_mode::symbols,
         none,
         {0, false},
         picture_colours::none},
    };
    for (const auto& c : cases)
        EXPECT_EQ(choose_picture_colours(c.protocol, c.answers, c.env), c.expected) << c.name;
}

TEST(graphics_choice, the_terminal_is_asked_only_when_its_answers_can_change_the_picture) {
    // Auto has to ask even with full colour, because the replies also pick the protocol.
    EXPECT_TRUE(terminal_worth_asking(graphics_mode::auto_detect, {256, true}));
    // With symbols the protocol is settled and only the colours are open: 8 from terminfo may be
    // too low a figure, so asking can gain something.
    EXPECT_TRUE(terminal_worth_asking(graphics_mode::symbols, {8, false}));
    // Neither 256 colours from terminfo nor a promise by COLORTERM leaves a question open, so the
    // wait for replies is saved.
    EXPECT_FALSE(terminal_worth_asking(graphics_mode::symbols, {256, false}));
    EXPECT_FALSE(terminal_worth_asking(graphics_mode::symbols, {8, true}));
    // Images chosen by hand carry 24-bit colour, so no reply could change protocol or colours.
    EXPECT_FALSE(terminal_worth_asking(graphics_mode::sixel, {8, false}));
    EXPECT_FALSE(terminal_worth_asking(graphics_mode::kitty, {8, false}));
}

TEST(graphics_choice, option_names_both_ways) {
    for (const char* name : {"auto", "sixel", "kitty", "symbols"}) {
        // Going from name to mode and back catches a name that is missing, or spelt differently,
        // in one of the two directions.
        const auto m = graphics_mode_from_name(name);
        ASSERT_TRUE(m.has_value()) << name;
        EXPECT_STREQ(graphics_mode_name(*m), name);
    }
    // An unknown or empty name gives no value rather than quietly meaning auto, so the caller can
    // report it.
    EXPECT_FALSE(graphics_mode_from_name("iterm").has_value());
    EXPECT_FALSE(graphics_mode_from_name("").has_value());
}

// The front-end also reads the environment (TMUX, STY, KITTY_WINDOW_ID,
// COLORTERM): each exchange on a pseudo-terminal says which one it runs in,
// whatever terminal or multiplexer runs the tests.
TEST(terminal_query, a_terminal_that_answers_nothing_costs_one_bounded_wait) {
    test::scoped_env plain(test::scoped_env::plain_terminal());
    // The test holds the terminal's side of the pair and the front-end gets the slave, where it
    // finds a real terminal of 100 x 30 cells.
    pty_capture pty(100, 30);
    ASSERT_TRUE(pty.ok());
    const auto start = std::chrono::steady_clock::now();
    std::string error;
    // The slave serves as input and as output, so queries go out and replies come in on the same
    // descriptor.
    terminal_options options{pty.slave_fd(), pty.slave_fd(), "xterm-256color"};
    options.graphics = graphics_mode::auto_detect;
    // Nobody replies here, so opening has to run into this limit.
    options.query_timeout_ms = 200;
    auto front = terminal_frontend::open(options, error);
    ASSERT_NE(front, nullptr) << error;
    // Far above the 200 ms allowed, so a busy machine doesn't fail the test, yet low enough to
    // show a wait repeated many times over.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    // Silence together with a plain xterm TERM gives no sign of images, which leaves symbols.
    EXPECT_EQ(front->graphics(), graphics_mode::symbols);
    // Proves that the result came from an unanswered question and not from skipping it.
    EXPECT_NE(pty.collect().find(terminal_queries), std::string::npos) << "the queries were asked";
}

TEST(terminal_query, answers_waiting_at_the_terminal_choose_the_protocol) {
    test::scoped_env plain(test::scoped_env::plain_terminal());
    // Both replies contain a DA reply; for sixel its parameter 4 is the proof, for kitty the OK
    // that comes before it.
    const struct {
        const char* name;
        const char* answers;
        graphics_mode expected;
    } cases[] = {
        {"sixel", "\033[?63;4c", graphics_mode::sixel},
        {"kitty", "\033_Gi=31;OK\033\\\033[?62c", graphics_mode::kitty},
    };
    for (const auto& c : cases) {
        pty_capture pty(100, 30);
        ASSERT_TRUE(pty.ok());
        // Typed before the front-end is opened, so the reply is already waiting when the query
        // goes out and no second thread has to play the terminal.
        ASSERT_TRUE(pty.type(c.answers));
        std::string error;
        terminal_options options{pty.slave_fd(), pty.slave_fd(), "xterm-256color"};
        options.graphics = graphics_mode::auto_detect;
        // Ten times the limit of the silent case: a slow machine must not turn a reply into
        // silence.
        options.query_timeout_ms = 2000;
        auto front = terminal_frontend::open(options, error);
        ASSERT_NE(front, nullptr) << error;
        EXPECT_EQ(front->graphics(), c.expected) << c.name;
        // Nothing of the answers is left to be read as keys.
        input_queue input;
        // Had opening left part of a reply unread, this would turn it into key presses for the
        // Dragon.
        front->read_input(input);
        EXPECT_TRUE(input.keys.empty()) << c.name;
    }
}

// The picture's colours chosen by what the terminal answers: xterm's own
// TERM=xterm promises 8 colours, but it keeps 24-bit ones.
TEST(terminal_query, symbols_on_an_8_colour_terminfo_ask_the_terminal_for_its_colours) {
    test::scoped_env plain(test::scoped_env::plain_terminal());
    // Three cases share the TERM xterm and differ only in the replies, so the colours can't come
    // from terminfo alone. In the second the terminal reports its 24-bit test colour as palette
    // entry 16, which rules out direct_rgb, but it knows colour 255, which gives indexed_240.
    const struct {
        const char* name;
        const char* term;
        const char* answers;
        picture_colours expected;
        bool asked;
    } cases[] = {
        {"keeps 24-bit", "xterm", "\033P1$r0;38:2::1:2:3m\033\\\033[?64;1c",
         picture_colours::direct_rgb, true},
        {"has colour 255", "xterm", "\033P1$r0;38:5:16m\033\\\033]4;255;rgb:ee/ee/ee\a\033[?64c",
         picture_colours::indexed_240, true},
        {"says nothing of colours", "xterm", "\033[?64c", picture_colours::indexed_8, true},
        {"256 colours by terminfo: not asked", "xterm-256color", "", picture_colours::indexed_240,
         false},
    };
    for (const auto& c : cases) {
        pty_capture pty(100, 30);
        ASSERT_TRUE(pty.ok());
        // The case without replies types nothing, because there the front-end should not ask
        // either.
        if (*c.answers != 0) {
            ASSERT_TRUE(pty.type(c.answers));
        }
        std::string error;
        terminal_options options{pty.slave_fd(), pty.slave_fd(), c.term};
        options.graphics = graphics_mode::symbols;
        options.query_timeout_ms = 2000;
        auto front = terminal_frontend::open(options, error);
        ASSERT_NE(front, nullptr) << error;
        EXPECT_EQ(front->graphics(), graphics_mode::symbols) << c.name;
        EXPECT_EQ(front->colours(), c.expected) << c.name;
        // Compares two truths, so it fails both when a needed query is missing and when a needless
        // one is sent.
        EXPECT_EQ(pty.collect().find(terminal_queries) != std::string::npos, c.asked) << c.name;
        input_queue input;
        front->read_input(input);
        EXPECT_TRUE(input.keys.empty()) << c.name;
    }
}

// The same terminal inside tmux or screen, in a kitty window, with 24-bit
// colour: what the environment says of the surroundings decides with the
// answers, so a test that means a plain terminal must say so. Images carry
// 24-bit colour whatever the terminal's text colours are.
TEST(terminal_query, the_environment_around_the_terminal_takes_part_in_the_choice) {
    // Parameter 4 in the DA reply claims sixel. Four cases share this reply, so any difference
    // between them comes from the environment.
    const char* const sixel = "\033[?63;4c";
    // Each case adds its variables to a plain terminal. Under tmux and screen the sixel claim is
    // set aside and the symbols get 240 colours from the xterm-256color terminfo, while the cases
    // that end in images have direct_rgb.
    const struct {
        const char* name;
        std::vector<test::scoped_env::entry> env;
        const char* answers;
        graphics_mode expected;
        picture_colours colours;
    } cases[] = {
        {"plain terminal: its sixel", {}, sixel, graphics_mode::sixel, picture_colours::direct_rgb},
        {"inside tmux: symbols",
         {{"TMUX", "/tmp/tmux-0/default,1,0"}},
         sixel,
         graphics_mode::symbols,
         picture_colours::indexed_240},
        {"inside screen: symbols",
         {{"STY", "1.pts-0.host"}},
         sixel,
         graphics_mode::symbols,
         picture_colours::indexed_240},
        {"silent kitty window: kitty",
         {{"KITTY_WINDOW_ID", "1"}},
         "",
         graphics_mode::kitty,
         picture_colours::direct_rgb},
        {"24-bit colour",
         {{"COLORTERM", "truecolor"}},
         sixel,
         graphics_mode::sixel,
         picture_colours::direct_rgb},
    };
    for (const auto& c : cases) {
        test::scoped_env plain(test::scoped_env::plain_terminal());
        // Set after the plain surroundings and on top of them; in the other order the plain ones
        // could undo the case's own variables.
        test::scoped_env around(c.env);
        pty_capture pty(100, 30);
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(pty.type(c.answers));
        std::string error;
        terminal_options options{pty.slave_fd(), pty.slave_fd(), "xterm-256color"};
        options.graphics = graphics_mode::auto_detect;
        // The silent case has to sit out its whole limit, so it gets a short one; the others get
        // time to spare.
        options.query_timeout_ms = *c.answers != '\0' ? 2000 : 100;
        auto front = terminal_frontend::open(options, error);
        ASSERT_NE(front, nullptr) << error;
        EXPECT_EQ(front->graphics(), c.expected) << c.name;
        EXPECT_EQ(front->colours(), c.colours) << c.name;
        front->shutdown();
    }
}

// What each protocol writes for a picture: the images' introducers, the
// cursor placed at the span (a first kitty image: at the picture's corner,
// since the whole image goes), the colours reset at the end.
TEST(chafa_picture, each_protocol_writes_its_own_kind_of_image_at_the_span) {
    frame_buffer fb;
    fb.resize(320, 200);
    fb.set_palette(terminal_palette::pc_rgb);
    // The left half is painted in colour 4, so an edge runs down the middle of the picture.
    fb.fill_rect({0, 0, 160, 200}, 4);
    // A 24-bit foreground colour stands for symbols, a DCS string for sixel, and for kitty an APC
    // string whose a=T sends and shows an image in one go.
    const struct {
        graphics_mode mode;
        const char* introducer;
    } cases[] = {
        {graphics_mode::symbols, "\033[38;2;"},
        {graphics_mode::sixel, "\033P"},
        {graphics_mode::kitty, "\033_Ga=T"},
    };
    for (const auto& c : cases) {
        chafa_picture picture(c.mode, picture_colours::direct_rgb);
        picture_geometry g{320, 200, 80, 24, 10, 20};
        // Runs before the layout is built, so the layout follows the geometry as this protocol
        // leaves it.
        picture.fill_geometry(g);
        const picture_layout layout(g);
        ASSERT_FALSE(layout.empty());
        std::string out;
        // The span is first column, first row, then the column and row past the end: columns 2 to
        // 5 of rows 3 to 5.
        picture.render(fb, layout, {2, 3, 6, 6}, out);
        const bool whole = c.mode == graphics_mode::kitty;
        // The cursor counts from one and the span from zero: row 3 becomes top + 4 and column 2
        // becomes left + 3. The kitty image starts at the picture's corner, so it gets + 1 in
        // both.
        const std::string at = "\033[" + std::to_string(layout.top() + (whole ? 1 : 4)) + ";" +
                               std::to_string(layout.left() + (whole ? 1 : 3)) + "H";
        // rfind with position 0 can match at the very start only, so this tests how the output
        // begins: nothing may be written before the cursor is placed.
        EXPECT_EQ(out.rfind(at, 0), 0u) << graphics_mode_name(c.mode) << " starts at the span";
        EXPECT_NE(out.find(c.introducer), std::string::npos) << graphics_mode_name(c.mode);
        // The reset must be the last thing written, so that the picture's colours don't run on
        // into text that follows.
        EXPECT_EQ(out.substr(out.size() - 4), "\033[0m") << graphics_mode_name(c.mode);
        // Only kitty gives bytes for removing its images; the other two return nothing.
        EXPECT_EQ(picture.clear_images().empty(), c.mode != graphics_mode::kitty);
    }
}

TEST(chafa_picture, symbols_keep_to_the_cells_of_the_span) {
    frame_buffer fb;
    fb.resize(640, 480);
    fb.set_palette(terminal_palette::pc_rgb);
    fb.fill(1);
    chafa_picture picture(graphics_mode::symbols, picture_colours::indexed_240);
    // No cell size is given here; the members left out take their defaults.
    picture_geometry g{640, 480, 80, 30};
    picture.fill_geometry(g);
    const picture_layout layout(g);
    std::string out;
    // Columns 10 to 13 of rows 5 to 7. Counted from one, that puts the cursor at column 11 of rows
    // 6, 7 and 8.
    picture.render(fb, layout, {10, 5, 14, 8}, out);
    // Three rows, each placed by itself, four cells each.
    for (int r = 0; r < 3; ++r)
        EXPECT_NE(out.find("\033[" + std::to_string(6 + r) + ";11H"), std::string::npos) << r;
    // Row 9 would be the span's row1, which is already past the end.
    EXPECT_EQ(out.find("\033[9;"), std::string::npos);
    // A line feed on the bottom row would scroll the screen, so rows may be reached by cursor
    // placement only.
    EXPECT_EQ(out.find('\n'), std::string::npos);
    // An empty span and an empty frame draw nothing.
    std::string none;
    // First and past column are both 3: the span is six rows high but has no width.
    picture.render(fb, layout, {3, 3, 3, 9}, none);
    // The frame was never given a size, so a span with cells in it still has no pixels to show.
    picture.render(frame_buffer{}, layout, {0, 0, 4, 4}, none);
    EXPECT_EQ(none, "");
}

// A terminal of any size shows the picture or nothing, never more than it
// has: a tiny one a cell or two, a huge one a picture of capped size.
TEST(terminal_picture, tiny_and_huge_terminals) {
    // The limits are generous bounds on the bytes written. The huge terminal has 150000 cells, but
    // its limit is 60 bytes for each of 320 x 160, or 3072000 in all.
    const struct {
        const char* name;
        int cols, rows;
        std::size_t most_bytes;
    } cases[] = {
        {"one cell", 1, 1, 200},
        {"two by one", 2, 1, 400},
        {"huge", 600, 250, 320 * 160 * 60},
    };
    for (const auto& c : cases) {
        pty_capture pty(c.cols, c.rows);
        ASSERT_TRUE(pty.ok()) << c.name;
        std::string error;
        // Opened with the default options, as neither a mode nor a time limit is set.
        auto front = terminal_frontend::open(
            terminal_options{pty.slave_fd(), pty.slave_fd(), "xterm-256color"}, error);
        ASSERT_NE(front, nullptr) << error;
        text_screen screen;
        console con(screen);
        // Refers to the console, which in turn refers to the screen, so the three are declared in
        // this order and go away in reverse.
        display_state display(con);
        display.frame().resize(640, 480);
        display.frame().set_palette(terminal_palette::pc_rgb);
        display.frame().fill(4);
        display.show(shown_screen::graphics);
        // Takes away what opening the front-end wrote, so that out below holds only what present
        // writes.
        pty.collect();
        front->present(display);
        display.presented();
        const std::string out = pty.collect();
        // Even one cell must show something of the picture.
        EXPECT_FALSE(out.empty()) << c.name;
        EXPECT_LT(out.size(), c.most_bytes) << c.name;
        // Nothing is placed outside the terminal.
        for (std::size_t at = out.find("\033["); at != std::string::npos;
             at = out.find("\033[", at + 1)) {
            int row = 0, col = 0;
            char final = 0;
            // Three fields are read only where two numbers and one more character follow. A colour
            // such as "38;2;" also gives three, but its third is a semicolon, so only cursor
            // placements ending in H are checked.
            if (std::sscanf(out.c_str() + at, "\033[%d;%d%c", &row, &col, &final) == 3 &&
                final == 'H') {
                // Cursor positions count from one, so the last row and column are equal to the
                // terminal's size.
                EXPECT_LE(row, c.rows) << c.name;
                EXPECT_LE(col, c.cols) << c.name;
            }
        }
    }
}

} // namespace
} // namespace mk
