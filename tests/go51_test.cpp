// The GO51 emulation on its 80 by 24 window, driven through terminal output:
// bytes in, screen rows and cursor expected; row 25 is never touched.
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

// With filled set, the tests count on screen row n holding the n-th letter 80 times: row 1 all a,
// row 24 all x, row 25 all y. A row that has moved then shows by its letter. Unfilled, text starts
// at the top left of an empty screen.
struct go51_fixture : test::emulation_fixture {
    explicit go51_fixture(bool filled = false) : emulation_fixture(2, filled) {}
};

// Coordinates go out as single bytes counted from 0, while wherex and wherey count from 1:
// address(9, 9) leads to column 10, row 10. A 0 becomes a NUL byte, which std::string keeps when a
// char is added to it, so address(0, 0) is still four bytes long.
std::string address(int x, int y) {
    return std::string("\033A") + static_cast<char>(x) + static_cast<char>(y);
}

// x and y are the cursor expected at the end, counted from 1. Rows not listed are not compared, so
// an empty list checks only the cursor and the parser's level.
struct go51_case {
    const char* what;
    std::string in;
    std::vector<std::pair<int, std::string>> rows; // {screen row, text}
    int x, y;
};

// A new fixture for each case keeps the cursor, attribute and half-read sequences of one from
// reaching the next. The level must be back at ground at the end: a sequence still waiting for
// bytes would swallow the text that follows it. EXPECT rather than ASSERT lets the later cases run
// after a failure.
void run_cases(const std::vector<go51_case>& cases, bool filled) {
    for (const auto& c : cases) {
        go51_fixture f(filled);
        f.feed(c.in);
        for (const auto& [r, text] : c.rows)
            EXPECT_EQ(row_text(f.screen, r), text) << c.what;
        EXPECT_EQ(f.con.wherex(), c.x) << c.what;
        EXPECT_EQ(f.con.wherey(), c.y) << c.what;
        EXPECT_EQ(f.out.go51().level(), go51_level::ground) << c.what;
        if (filled) {
            EXPECT_EQ(row_text(f.screen, 25), letters('y', 80)) << c.what;
        }
    }
}

TEST(go51, cursor_addressing) {
    // Starting away from the top left tells "no move" from "moved home", which would both read 1,
    // 1 on a new screen.
    const std::string at_10_10 = address(9, 9);
    // Coordinates are read as signed bytes, so 200 counts as 200 - 256 = -56 and is outside the
    // window. In the last case the cursor stays in column 3 after the dropped CR, so c lands
    // behind ab; a CR carried out would have given "cb".
    run_cases(
        {
            {"0 0 is top-left", address(5, 5) + address(0, 0), {}, 1, 1},
            {"79 23 is bottom-right", address(79, 23), {}, 80, 24},
            {"0 24 is row 25: no move", at_10_10 + address(0, 24), {}, 10, 10},
            {"10 13: 13 is a coordinate", address(10, 13), {}, 11, 14},
            {"byte 200 is negative: no move", at_10_10 + address(200, 3), {}, 10, 10},
            {"ESC C one right", at_10_10 + "\033C", {}, 11, 10},
            {"ESC C at the right edge stays", address(79, 0) + "\033C", {}, 80, 1},
            {"ESC D on row 5 goes up", address(0, 4) + "\033D", {}, 1, 4},
            {"ESC E one down", at_10_10 + "\033E", {}, 10, 11},
            {"ESC E on row 24 does nothing", address(3, 23) + "\033E", {}, 4, 24},
            {"VT homes", at_10_10 + "\x0b", {}, 1, 1},
            {"TAB shows nothing", "a\tb", {{1, "ab"}}, 3, 1},
            {"SI is a glyph", "a\x0f", {{1, "a\x0f"}}, 3, 1},
            {"BS moves left", "ab\bc", {{1, "ac"}}, 3, 1},
            {"ESC BEL rings nothing", "\033\ab", {{1, "b"}}, 2, 1},
            {"unknown byte after ESC dropped", "\033zb", {{1, "b"}}, 2, 1},
            {"CR after ESC is dropped, not carried out", "ab\033\rc", {{1, "abc"}}, 4, 1},
        },
        false);
}

TEST(go51, erasing_and_scrolling_keep_row_25) {
    // The window ends at row 24, so scrolling it up leaves row 24 blank instead of pulling the y
    // row in from below. In the bottom-right case Z first fills column 80 of row 24, then the
    // scroll takes that row to 23, which reads 79 x and a Z.
    run_cases(
        {
            {"ESC B clears to the end of the row",
             address(4, 2) + "\033B",
             {{3, "cccc"}, {4, letters('d', 80)}},
             5,
             3},
            {"ESC J from row 10",
             address(4, 9) + "\033J",
             {{9, letters('i', 80)}, {10, "jjjj"}, {11, ""}, {24, ""}},
             5,
             10},
            {"ESC K scrolls the window up, cursor stays",
             address(6, 6) + "\033K",
             {{1, letters('b', 80)}, {23, letters('x', 80)}, {24, ""}},
             7,
             7},
            {"ESC L scrolls the window down",
             address(6, 6) + "\033L",
             {{1, ""}, {2, letters('a', 80)}, {24, letters('w', 80)}},
             7,
             7},
            {"ESC D on the top row inserts a blank row",
             address(3, 0) + "\033D",
             {{1, ""}, {2, letters('a', 80)}, {24, letters('w', 80)}},
             4,
             1},
            {"LF on row 24 scrolls the window",
             address(3, 23) + "\n",
             {{1, letters('b', 80)}, {23, letters('x', 80)}, {24, ""}},
             4,
             24},
            {"text past the bottom-right scrolls the window",
             address(79, 23) + "Z",
             {{22, letters('w', 80)}, {23, letters('x', 79) + "Z"}, {24, ""}},
             1,
             24},
            {"FF clears the window only", address(3, 3) + "\x0c", {{1, ""}, {24, ""}}, 1, 1},
        },
        true);
}

TEST(go51, attribute_sequences_read_the_configuration) {
    struct c_t {
        const char* what;
        std::string in;
        // Foreground in the low four bits, background in the three above them, as in PC text
        // memory.
        int attr;
    };
    const std::vector<c_t> cases = {
        {"reverse on", "\033F", 0x70},
        {"reverse off", "\033F\033G", 0x0F},
        {"underline on: light green", "\033H", 0x0A},
        {"underline off: configured foreground", "\033H\033I", 0x0F},
    };
    for (const auto& c : cases) {
        go51_fixture f;
        f.feed(c.in + "X");
        EXPECT_EQ(row_text(f.screen, 1), "X") << c.what;
        EXPECT_EQ(test::attr_at(f.screen, 1, 1), c.attr) << c.what;
    }
    go51_fixture f;
    // Changed after the fixture is built and before any byte is fed, so the new colours must be
    // found when the sequence runs. Reversed, foreground 14 becomes the background with only its
    // low three bits, 14 & 7 = 6, and background 2 becomes the foreground: 0x62.
    f.config.fore_colour = 14;
    f.config.back_colour = 2;
    f.feed("\033FX");
    EXPECT_EQ(test::attr_at(f.screen, 1, 1), 0x62);
}

// The parser's level has to survive between calls, since a terminal line can deliver a sequence in
// pieces. Each feed here moves it one level on: escape, address_x, address_y, then ground.
TEST(go51, split_address_across_bursts) {
    go51_fixture f;
    f.feed("\033");
    EXPECT_EQ(f.out.go51().level(), go51_level::escape);
    f.feed("A");
    EXPECT_EQ(f.out.go51().level(), go51_level::address_x);
    f.feed("\x07");
    EXPECT_EQ(f.out.go51().level(), go51_level::address_y);
    EXPECT_EQ(f.out.go51().new_x(), 7);
    EXPECT_EQ(f.con.bell_count(), 0u) << "a coordinate byte is not a bell";
    // 0xff is -1 as a signed byte. The refused address still ends the sequence, so the complete
    // one fed next is read from its ESC and leads to column 8, row 3.
    f.feed("\xff");
    EXPECT_EQ(f.out.go51().new_y(), -1);
    EXPECT_EQ(f.con.wherex(), 1) << "row -1 is outside: no move";
    f.feed(address(7, 2));
    EXPECT_EQ(f.con.wherex(), 8);
    EXPECT_EQ(f.con.wherey(), 3);
}

// Random bytes never write row 25, never leave the window, and a sequence
// always ends within two more plain bytes.
TEST(go51, random_input_never_leaves_the_window) {
    // The fixed seed gives the same bytes on each run, so the round and byte number in a failure
    // message can be replayed.
    std::mt19937 rng(51);
    const std::string alphabet = "\033ABCDEFGHIJKL\x07\x08\t\x0b\x0c\r\nxyz";
    for (int round = 0; round < 200; ++round) {
        go51_fixture f(true);
        for (int i = 0; i < 400; ++i) {
            // About a quarter of the bytes come from the full range, the rest from the alphabet,
            // which makes ESC and its letters frequent enough to form whole sequences.
            const std::uint8_t b =
                (rng() % 4 == 0) ? static_cast<std::uint8_t>(rng() & 0xFF)
                                 : static_cast<std::uint8_t>(alphabet[rng() % alphabet.size()]);
            f.out.output_text(b);
            // Checked after each byte, not once a round, because a later byte could bring a stray
            // cursor back inside.
            const text_info w = f.con.info();
            ASSERT_EQ((std::vector<int>{w.winleft, w.wintop, w.winright, w.winbottom}),
                      (std::vector<int>{1, 1, 80, 24}));
            ASSERT_TRUE(w.curx >= 1 && w.curx <= 80 && w.cury >= 1 && w.cury <= 24)
                << "round " << round << " byte " << i;
        }
        ASSERT_EQ(row_text(f.screen, 25), letters('y', 80)) << "round " << round;
        // The longest wait is after ESC A, which still needs two coordinates; both z bytes are
        // used up there. After a lone ESC the first z is dropped as unknown and the second is
        // plain text.
        f.feed("zz");
        ASSERT_EQ(f.out.go51().level(), go51_level::ground) << "round " << round;
    }
}

} // namespace
} // namespace mk
