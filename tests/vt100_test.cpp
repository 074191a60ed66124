// The VT100 emulation as the Dragon drives it through terminal output:
// bytes in, screen rows, attribute and cursor expected.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <utility>
#include <vector>

#include "display/terminal_output.hpp"
#include "emulation_fixture.hpp"
#include "screen_rows.hpp"

namespace mk {
namespace {

using test::letters;
using test::row_text;

// The argument 1 is the same for every fixture here. With filled set, the tests expect row n to
// hold 80 copies of the nth letter: row 1 all a, row 10 all j, row 25 all y.
struct vt100_fixture : test::emulation_fixture {
    explicit vt100_fixture(bool filled = false) : emulation_fixture(1, filled) {}
};

// Rows are numbered from 1. An empty rows list checks only the cursor and the parser state, so a
// case that must also prove nothing was printed has to name a row with empty text.
struct vt_case {
    const char* what;
    std::string in;
    std::vector<std::pair<int, std::string>> rows; // {screen row, text}
    int x, y;                                      // window-relative cursor
};

// Each case gets its own fixture, so tab stops, saved cursors and attributes cannot leak from one
// case to the next.
void run_cases(const std::vector<vt_case>& cases, bool filled) {
    for (const auto& c : cases) {
        vt100_fixture f(filled);
        f.feed(c.in);
        for (const auto& [r, text] : c.rows)
            EXPECT_EQ(row_text(f.screen, r), text) << c.what;
        EXPECT_EQ(f.con.wherex(), c.x) << c.what;
        EXPECT_EQ(f.con.wherey(), c.y) << c.what;
        // Every case must therefore end with its sequence complete. Input that stops halfway fails
        // here even if the screen and cursor are right.
        EXPECT_EQ(f.out.vt100().level(), VT100_level::ground) << c.what;
    }
}

// The stops are 9, 18 and so on up to 72. In the third case 0;71 H already puts the cursor in
// column 72, and both TABs leave it there. With stop 9 cleared, a TAB from column 1 runs on to 18.
TEST(vt100, tabs_stop_every_nine_columns) {
    run_cases(
        {
            {"TAB from column 1", "\t", {{1, ""}}, 9, 1},
            {"second TAB", "\t\t", {}, 18, 1},
            {"last stop is column 72", "\033[0;71H\t\t", {}, 72, 1},
            {"ESC [ 3 g clears every stop", "\033[3g\t", {}, 1, 1},
            {"ESC [ g clears the stop under the cursor", "\t\033[g\r\t", {}, 18, 1},
            {"ESC H sets a stop", "abcd\033H\r\t", {{1, "abcd"}}, 5, 1},
        },
        false);
}

// A missing count is 0. A and D move by count - 1, B and C by count + 1, so plain A gives -1 up,
// which is one row down, while 2 B gives three down. A move that would leave the window is dropped
// whole: 2;70000 H does not even change the row. LF between the digits 1 and 2 moves the cursor
// but leaves the number intact, so 12 H lands on row 13. The "\x0b" literal is split because a hex
// escape would swallow the 2 after it.
TEST(vt100, cursor_movements_add_one) {
    const std::string at_10_10 = "\033[9;9H";
    run_cases(
        {
            {"H is 0-based", at_10_10, {}, 10, 10},
            {"A without count: one row down", at_10_10 + "\033[A", {}, 10, 11},
            {"1 A: no move", at_10_10 + "\033[1A", {}, 10, 10},
            {"3 A: two rows up", at_10_10 + "\033[3A", {}, 10, 8},
            {"B: one row down", at_10_10 + "\033[B", {}, 10, 11},
            {"2 B: three rows down", at_10_10 + "\033[2B", {}, 10, 13},
            {"C: one column right", at_10_10 + "\033[C", {}, 11, 10},
            {"2 C: three columns right", at_10_10 + "\033[2C", {}, 13, 10},
            {"D: one column right", at_10_10 + "\033[D", {}, 11, 10},
            {"3 D: two columns left", at_10_10 + "\033[3D", {}, 8, 10},
            {"A on the bottom row stays", "\033[24;9H\033[A", {}, 10, 25},
            {"123 C leaves the window: no move", at_10_10 + "\033[123C", {}, 10, 10},
            {"ESC [ H is top-left", at_10_10 + "\033[H", {}, 1, 1},
            {"ESC [ 0;0 H is top-left", at_10_10 + "\033[0;0H", {}, 1, 1},
            {"4;9 H is row 5 column 10", "\033[4;9H", {}, 10, 5},
            {"1;1 f is row 2 column 2", "\033[1;1f", {}, 2, 2},
            {"LF inside a sequence acts at once", "\033[1\n2H", {{1, ""}}, 1, 13},
            {"VT inside a sequence homes",
             at_10_10 + "\033[\x0b"
                        "2C",
             {},
             4,
             1},
            {"ESC E one row down",
             at_10_10 + "\033"
                        "E",
             {},
             10,
             11},
            {"ESC E on the bottom row stays",
             "\033[24;0H\033"
             "E",
             {},
             1,
             25},
            {"huge value saturates, stays in window", at_10_10 + "\033[99999999999H", {}, 10, 10},
            {"huge column saturates", "\033[2;70000H", {}, 1, 1},
        },
        false);
}

TEST(vt100, more_than_five_parameters_never_spill) {
    // The sixth and later values are ignored: ESC [ 4;9;0;0;0;7;7;7 H is 4;9 H.
    run_cases({{"six parameters", "\033[4;9;0;0;0;7;7;7H", {}, 10, 5}}, false);
    // H shows only the first two values, so the fifth is checked through the colour. The zeros
    // reset to 0x0F and the 4 gives 0x0A; a 1 written over it would give 0x09.
    vt100_fixture f;
    f.feed("\033[0;0;0;0;4;1;1;1mX"); // 4 is the fifth; the 1s must not reach it
    EXPECT_EQ(test::attr_at(f.screen, 1, 1), 0x0A);
}

TEST(vt100, erasing) {
    // The name gives column, then row, while the sequence gives row, then column, both from 0: 9;4
    // is row 10, column 5. K erases the cursor's own cell, leaving four j, but 1 K keeps it,
    // leaving 76.
    const std::string at_5_10 = "\033[9;4H";
    const std::string j = letters('j', 80);
    run_cases(
        {
            {"K: to the end of the row",
             at_5_10 + "\033[K",
             {{10, "jjjj"}, {11, letters('k', 80)}},
             5,
             10},
            {"1 K: columns before the cursor",
             at_5_10 + "\033[1K",
             {{10, "    " + letters('j', 76)}},
             5,
             10},
            {"2 K: the whole row", at_5_10 + "\033[2K", {{9, letters('i', 80)}, {10, ""}}, 5, 10},
            {"J: to row 24, row 25 kept",
             at_5_10 + "\033[J",
             {{9, letters('i', 80)}, {10, "jjjj"}, {11, ""}, {24, ""}, {25, letters('y', 80)}},
             5,
             10},
            {"1 J: rows above and the whole cursor row",
             at_5_10 + "\033[1J",
             {{1, ""}, {9, ""}, {10, ""}, {11, letters('k', 80)}},
             5,
             10},
            {"2 J: whole window, cursor stays", at_5_10 + "\033[2J", {{1, ""}, {25, ""}}, 5, 10},
            {"5 J: nothing", at_5_10 + "\033[5J", {{10, j}}, 5, 10},
            {"FF clears and homes", at_5_10 + "\x0c", {{10, ""}}, 1, 1},
        },
        true);
}

// The attribute holds the foreground in the low four bits, the background in the next three, and
// blinking in the top bit.
struct sgr_case {
    const char* what;
    std::string in;
    int attr; // of the X that follows
};

// Light green 0x0A with the blink bit 0x80 gives 0x8A. Reverse swaps 15 on 0 into 0 on 15 & 7,
// which is 0x70. Conceal after light blue puts 9 & 7 = 1 in the background and keeps foreground 9,
// giving 0x19. In "\0338" the octal escape ends after three digits, so the 8 is a separate byte.
TEST(vt100, attributes_as_colours) {
    const std::vector<sgr_case> cases = {
        {"configured colours", "", 0x0F},
        {"1;31: light blue, 31 ignored", "\033[1;31m", 0x09},
        {"4 then 5: blinking light green", "\033[4m\033[5m", 0x8A},
        {"5 alone blinks in the start colour", "\033[5m", 0x8F},
        {"0 resets", "\033[4;5m\033[0m", 0x0F},
        {"ESC [ m resets", "\033[1m\033[m", 0x0F},
        {"1; resets with its empty second", "\033[1;m", 0x0F},
        {"2: configured foreground", "\033[1m\033[2m", 0x0F},
        {"7: reverse", "\033[7m", 0x70},
        {"1;8: conceal takes light blue's low bits", "\033[1;8m", 0x19},
        {"3 and 6 do nothing", "\033[3;6m", 0x0F},
        {"? 5 h: reverse", "\033[?5h", 0x70},
        {"? 5 l: normal again", "\033[?5h\033[?5l", 0x0F},
        {"? 4 h: nothing", "\033[?4h", 0x0F},
        {"ESC 7 ... ESC 8 restores attribute", "\033[4m\0337\033[1m\0338", 0x0A},
        {"ESC 8 with nothing saved: configured colours", "\033[4m\0338", 0x0F},
    };
    for (const auto& c : cases) {
        vt100_fixture f;
        f.feed(c.in + "X");
        // The row must hold the X alone, which also shows that no byte of the sequence was printed
        // as text.
        EXPECT_EQ(row_text(f.screen, 1), "X") << c.what;
        EXPECT_EQ(test::attr_at(f.screen, 1, 1), c.attr) << c.what;
    }
}

TEST(vt100, colours_are_read_when_the_sequence_runs) {
    vt100_fixture f;
    // The colours change after the fixture is built, so an emulation that had kept the starting 15
    // on 0 would fail the checks below.
    f.config.fore_colour = 14;
    f.config.back_colour = 1;
    f.feed("\033[7mA\033[0mB\033[?5hC");
    // attr_at takes the column first, then the row, so the three checks look at A, B and C along
    // row 1.
    EXPECT_EQ(test::attr_at(f.screen, 1, 1), 0x61); // fg 1, bg 14 & 7
    EXPECT_EQ(test::attr_at(f.screen, 2, 1), 0x1E);
    EXPECT_EQ(test::attr_at(f.screen, 3, 1), 0x61);
}

// The rows show which bytes are swallowed. An ESC inside ESC [ is consumed along with what came
// before it, so "[2J" appears as three characters and the cursor stops in column 4. ESC ( and ESC
// # each take one more byte.
TEST(vt100, unknown_and_malformed_sequences) {
    run_cases(
        {
            {"status request changes nothing", "ab\033[6n", {{1, "ab"}}, 3, 1},
            {"ESC inside ESC [ ends it, rest is text", "\033[1\033[2J", {{1, "[2J"}}, 4, 1},
            {"? 1;5 h ends at ';'", "\033[?1;5h", {{1, "5h"}}, 3, 1},
            {"ESC ( B and ESC # 8 vanish", "a\033(Bb\033#8c", {{1, "abc"}}, 4, 1},
            {"ESC ESC is a one-byte sequence", "a\033\033b", {{1, "ab"}}, 3, 1},
            {"SI shows nothing, SO is text",
             "a\x0f"
             "b\x0e",
             {{1, "ab\x0e"}},
             4,
             1},
            {"h l q y finals do nothing", "\033[4h\033[4l\033[1q\033[2yz", {{1, "z"}}, 2, 1},
        },
        false);
}

// 4;4 H puts the cursor at 5,5 and ESC 7 saves that. After the moves to 1,1 and 10,10, ESC 8
// brings it back, so X lands in column 5 and the cursor ends in column 6.
TEST(vt100, save_and_restore_cursor) {
    run_cases({{"ESC 7, moves, ESC 8", "\033[4;4H\0337\033[H\033[9;9H\0338X", {{5, "    X"}}, 6, 5},
               {"ESC 8 with nothing saved: cursor stays", "\033[4;4H\0338", {}, 5, 5}},
              false);
}

TEST(vt100, scrolling_region) {
    vt100_fixture f(true);
    // The top value is used as it is and the bottom value gets one added, so 2;10 gives rows 2 to
    // 11.
    f.feed("\033[2;10r");
    text_info i = f.con.info();
    EXPECT_EQ((std::vector<int>{i.winleft, i.wintop, i.winright, i.winbottom}),
              (std::vector<int>{1, 2, 80, 11}));
    EXPECT_EQ(f.con.cursor_row(), 1); // region's top-left
    // LF on the region's bottom row scrolls rows 2-11 only.
    f.feed("\033[9;0H\nZ");
    // Row 10 of the window is screen row 11, its bottom. Rows 1 and 12 lie just outside the region
    // and must keep their letters, while row 2 takes the c of row 3.
    EXPECT_EQ(row_text(f.screen, 1), letters('a', 80));
    EXPECT_EQ(row_text(f.screen, 2), letters('c', 80));
    EXPECT_EQ(row_text(f.screen, 10), letters('k', 80));
    EXPECT_EQ(row_text(f.screen, 11), "Z");
    EXPECT_EQ(row_text(f.screen, 12), letters('l', 80));
    // ESC D grows the region one row up, ESC M one row down; the cursor keeps
    // its window-relative place.
    f.feed("\033[2;4H\033D");
    // The cursor stays at 5,3 within the window, but the top moved from row 2 to 1, so on the
    // screen it went from row 4 to row 3.
    i = f.con.info();
    EXPECT_EQ((std::vector<int>{i.wintop, i.winbottom, i.curx, i.cury}),
              (std::vector<int>{1, 11, 5, 3}));
    f.feed("\033M");
    i = f.con.info();
    EXPECT_EQ((std::vector<int>{i.wintop, i.winbottom, i.curx, i.cury}),
              (std::vector<int>{1, 12, 5, 3}));
    // Without values, ESC [ r sets the window back to the whole screen.
    f.feed("\033[r");
    i = f.con.info();
    EXPECT_EQ((std::vector<int>{i.wintop, i.winbottom}), (std::vector<int>{1, 25}));
}

TEST(vt100, refused_regions_and_edges) {
    struct c_t {
        const char* what;
        std::string in;
        int top, bottom;
    };
    // A refusal leaves the window as it was, here rows 1 to 25. 3;25 would end at row 26. After
    // ESC [ r, ESC D would need row 0 and ESC M row 26.
    const std::vector<c_t> cases = {
        {"row 0 refused", "\033[0;5r", 1, 25},
        {"bottom beyond the screen refused", "\033[3;25r", 1, 25},
        {"first ESC D asks for an empty window", "\033D", 1, 25},
        {"ESC D on the whole screen refused", "\033[r\033D", 1, 25},
        {"ESC M on the whole screen refused", "\033[r\033M", 1, 25},
        {"second ESC M asks beyond the screen", "\033M\033M", 1, 25},
        {"ESC c gives the whole screen back", "\033[3;5r\033c", 1, 25},
    };
    for (const auto& c : cases) {
        vt100_fixture f;
        f.feed(c.in);
        const text_info i = f.con.info();
        EXPECT_EQ(i.wintop, c.top) << c.what;
        EXPECT_EQ(i.winbottom, c.bottom) << c.what;
    }
    // In 40 columns every region is refused (it asks for 80).
    vt100_fixture f;
    f.out.set_text_mode(0);
    f.feed("\033[2;5r");
    // If the region had been accepted, its bottom would be row 6.
    EXPECT_EQ(f.con.info().winbottom, 25);
}

TEST(vt100, split_sequence_across_bursts) {
    vt100_fixture f;
    f.feed("\033[1");
    EXPECT_EQ(f.out.vt100().vt_in_progress(), 1);
    EXPECT_EQ(f.out.vt100().level(), VT100_level::csi_param);
    // The 0 continues the 1 from the previous burst, making 10;5 H, so row 11 and column 6. A
    // parser that dropped the partial number would land on row 1.
    f.feed("0;5H");
    EXPECT_EQ(f.out.vt100().vt_in_progress(), 0);
    EXPECT_EQ(f.con.wherex(), 6);
    EXPECT_EQ(f.con.wherey(), 11);
    // Feeding one byte at a time makes each level visible between the bytes.
    f.feed("\033");
    EXPECT_EQ(f.out.vt100().level(), VT100_level::escape);
    f.feed("[");
    EXPECT_EQ(f.out.vt100().level(), VT100_level::csi_entry);
    f.feed("?");
    EXPECT_EQ(f.out.vt100().level(), VT100_level::csi_question);
    f.feed("5hX");
    EXPECT_EQ(test::attr_at(f.screen, 6, 11), 0x70);
}

// Random bytes never take the cursor outside the window or the window
// outside the screen, and one plain final byte always ends any sequence.
TEST(vt100, random_input_stays_on_screen) {
    // With a fixed seed std::mt19937 yields the same numbers on every run, so a failure can be
    // repeated from its round and byte.
    std::mt19937 rng(20240611);
    const std::string alphabet = "\033[?;()#0123456789ABCDHJKfgmrhlE78Mc=\t\n\r\b\x0b\x0c";
    for (int round = 0; round < 200; ++round) {
        vt100_fixture f;
        for (int i = 0; i < 400; ++i) {
            // About a quarter of the bytes are arbitrary. The rest come from the alphabet of
            // control and sequence characters, which makes long, nested and broken sequences
            // frequent.
            const std::uint8_t b =
                (rng() % 4 == 0) ? static_cast<std::uint8_t>(rng() & 0xFF)
                                 : static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()]);
            f.out.output_text(b);
            // The window is checked after every byte, since a later byte could bring a stray
            // cursor back and hide the fault.
            const text_info w = f.con.info();
            ASSERT_GE(w.winleft, 1);
            ASSERT_GE(w.wintop, 1);
            ASSERT_LE(w.winright, w.screenwidth);
            ASSERT_LE(w.winbottom, w.screenheight);
            ASSERT_GE(w.curx, 1);
            ASSERT_GE(w.cury, 1);
            // The cursor counts from the window's corner, so its limit is the window's size: rows
            // 2 to 11 allow 1 to 10.
            ASSERT_LE(w.curx, w.winright - w.winleft + 1) << "round " << round << " byte " << i;
            ASSERT_LE(w.cury, w.winbottom - w.wintop + 1) << "round " << round << " byte " << i;
        }
        // The random bytes may stop in the middle of a sequence, at whatever level, and one z has
        // to bring the parser back to ground.
        f.out.output_text('z');
        ASSERT_EQ(f.out.vt100().level(), VT100_level::ground) << "round " << round;
    }
}

} // namespace
} // namespace mk
