// The console: cursor movement and wrapping, scrolling of the window only,
// gotoxy and window refusals, attribute masks, text modes, and the rectangle
// copies with their bounds checks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/screen/console.hpp"
#include "screen_rows.hpp"

namespace mk {
namespace {

using test::letters;
using test::row_text;
using test::rows;

// The tests write through con and read the result back from screen. Members are built in
// declaration order, so screen must stay ahead of con, which is built on it.
struct console_fixture {
    text_screen screen;
    console con{screen};
    // The cast keeps bytes above 0x7F from turning negative where plain char is signed.
    void put(const std::string& s) {
        for (char c : s)
            con.cprintf(static_cast<std::uint8_t>(c));
    }
};

// Expected rows are whole screen rows without trailing blanks, while x and y count from 1 at the
// window's corner: in window 3,2 to 6,3 a cursor at 3,2 is screen column 5, row 3.
struct output_case {
    const char* what;
    int window[4]; // left, top, right, bottom; {0} = whole screen
    std::string in;
    std::vector<std::string> rows_1_to_4;
    int x, y;
};

TEST(console, cprintf_moves_wraps_and_scrolls_in_the_window) {
    // A wrap happens as soon as the last column is filled, not when the next character comes. In
    // the last case abcd fills row 1 and efgh row 2; the h wraps below the window, which scrolls,
    // leaving efgh in row 1 and the cursor at 1,2.
    const std::vector<output_case> cases = {
        {"TAB, VT and FF are glyphs", {0}, "a\tb\x0b\x0c", {"a\tb\x0b\x0c", "", "", ""}, 6, 1},
        {"CR LF starts the next row", {0}, "ab\r\ncd", {"ab", "cd", "", ""}, 3, 2},
        {"LF alone keeps the column", {0}, "ab\ncd", {"ab", "  cd", "", ""}, 5, 2},
        {"BS moves left erasing nothing", {0}, "abc\b\bX", {"aXc", "", "", ""}, 3, 1},
        {"BS at the left edge stays", {0}, "\b\bZ", {"Z", "", "", ""}, 2, 1},
        {"BEL draws nothing", {0}, "a\ab", {"ab", "", "", ""}, 3, 1},
        {"row full: wrap to next row",
         {0},
         letters('x', 81),
         {letters('x', 80), "x", "", ""},
         2,
         2},
        {"window: wrap at its right edge",
         {3, 2, 6, 3},
         "abcdef",
         {"", "  abcd", "  ef", ""},
         3,
         2},
        {"window: LF on bottom row scrolls it only",
         {3, 2, 6, 3},
         "ab\r\ncd\r\nef",
         {"", "  cd", "  ef", ""},
         3,
         2},
        {"window: filling the bottom-right cell scrolls at once",
         {1, 1, 4, 2},
         "abcdefgh",
         {"efgh", "", "", ""},
         1,
         2},
    };
    for (const auto& c : cases) {
        console_fixture f;
        // Coordinates start at 1, so a left edge of 0 can mark a case that keeps the whole screen.
        if (c.window[0] != 0) f.con.window(c.window[0], c.window[1], c.window[2], c.window[3]);
        f.put(c.in);
        EXPECT_EQ(rows(f.screen, 1, 4), c.rows_1_to_4) << c.what;
        EXPECT_EQ(f.con.wherex(), c.x) << c.what;
        EXPECT_EQ(f.con.wherey(), c.y) << c.what;
    }
}

// Row n is filled with the nth letter, so a letter tells which row it came from. The LF on row 24,
// the window's last, moves rows 2 to 24 up by one: b reaches row 1 and x row 23, while row 25,
// outside the window, keeps its y.
TEST(console, bell_counts_and_scroll_leaves_rows_outside_the_window) {
    console_fixture f;
    test::fill_rows(f.screen);
    f.con.window(1, 1, 80, 24);
    // Set after the fill, whose cells carry attribute 7, so that 0x1E in row 24 can come only from
    // the scroll.
    f.con.textattr(0x1E);
    f.con.gotoxy(5, 24);
    f.put("\a\n\a");
    EXPECT_EQ(f.con.bell_count(), 2u);
    EXPECT_EQ(row_text(f.screen, 1), letters('b', 80));
    EXPECT_EQ(row_text(f.screen, 23), letters('x', 80));
    EXPECT_EQ(row_text(f.screen, 24), "");
    EXPECT_EQ(test::attr_at(f.screen, 80, 24), 0x1E); // blank row in the current attribute
    EXPECT_EQ(row_text(f.screen, 25), letters('y', 80));
    EXPECT_EQ(f.con.wherex(), 5);
    EXPECT_EQ(f.con.wherey(), 24);
}

TEST(console, gotoxy_outside_the_window_is_ignored) {
    // ex and ey are the expected cursor within the window. A bad position is dropped whole, not
    // clamped: 11,1 is one column too far and leaves 3,2 rather than 10,1.
    struct c_t {
        int x, y, ex, ey;
    };
    // Window columns 11-20, rows 6-10: 10 by 5; the cursor starts at 3,2.
    const std::vector<c_t> cases = {
        {1, 1, 1, 1},  {10, 5, 10, 5}, {0, 1, 3, 2},   {1, 0, 3, 2},
        {11, 1, 3, 2}, {1, 6, 3, 2},   {-5, -5, 3, 2}, {300, 2, 3, 2},
    };
    for (const auto& c : cases) {
        console_fixture f;
        f.con.window(11, 6, 20, 10);
        f.con.gotoxy(3, 2);
        f.con.gotoxy(c.x, c.y);
        EXPECT_EQ(f.con.wherex(), c.ex) << c.x << "," << c.y;
        EXPECT_EQ(f.con.wherey(), c.ey) << c.x << "," << c.y;
        // cursor_column and cursor_row count from 0 on the whole screen: window position 3,2 is
        // column 10 + 3 - 1 = 12, row 5 + 2 - 1 = 6.
        EXPECT_EQ(f.con.cursor_column(), 10 + c.ex - 1);
        EXPECT_EQ(f.con.cursor_row(), 5 + c.ey - 1);
    }
}

TEST(console, window_refuses_bad_rectangles) {
    struct c_t {
        int l, t, r, b;
        bool accepted;
    };
    // Edges are inclusive, so 5,5,5,5 is a valid window of one cell. Each refused case breaks one
    // rule: an edge below 1, beyond column 80 or row 25, or past its opposite edge.
    const std::vector<c_t> cases = {
        {1, 1, 80, 25, true},  {5, 5, 5, 5, true},    {0, 1, 80, 25, false}, {1, 0, 80, 25, false},
        {1, 1, 81, 25, false}, {1, 1, 80, 26, false}, {6, 1, 5, 25, false},  {1, 6, 80, 5, false},
    };
    for (const auto& c : cases) {
        console_fixture f;
        f.con.window(2, 2, 10, 10);
        f.con.gotoxy(3, 3);
        f.con.window(c.l, c.t, c.r, c.b);
        const text_info i = f.con.info();
        const int expect[4] = {c.accepted ? c.l : 2, c.accepted ? c.t : 2, c.accepted ? c.r : 10,
                               c.accepted ? c.b : 10};
        EXPECT_EQ((std::vector<int>{i.winleft, i.wintop, i.winright, i.winbottom}),
                  (std::vector<int>(expect, expect + 4)))
            << c.l << "," << c.t << "," << c.r << "," << c.b;
        // An accepted window homes the cursor; a refused one leaves it at column 3.
        EXPECT_EQ(i.curx, c.accepted ? 1 : 3);
    }
}

TEST(console, attribute_masks) {
    // A negative fg or bg means that its setter isn't called in that case.
    struct c_t {
        const char* what;
        int start, fg, bg, expected;
    };
    // textcolor keeps bits 4 to 6 and takes the rest from its argument: 0x17 leaves 0x10, which
    // with 0x8C makes 0x9C. textbackground replaces just bits 4 to 6: 12 & 7 = 4 gives 0x40, which
    // turns 0x8F into 0xCF.
    const std::vector<c_t> cases = {
        {"fg keeps bg", 0x17, 14, -1, 0x1E},
        {"fg 0x8F mask takes blink", 0x17, 0x8C, -1, 0x9C},
        {"fg drops bits 4-6", 0x17, 0x72, -1, 0x12},
        {"bg low three bits only", 0x8F, -1, 12, 0xCF},
        {"bg keeps fg and blink", 0x0A, -1, 3, 0x3A},
    };
    for (const auto& c : cases) {
        console_fixture f;
        f.con.textattr(c.start);
        if (c.fg >= 0) f.con.textcolor(c.fg);
        if (c.bg >= 0) f.con.textbackground(c.bg);
        EXPECT_EQ(f.con.attribute(), c.expected) << c.what;
    }
}

TEST(console, text_modes) {
    struct c_t {
        int mode, width, height, expected_mode;
    };
    const std::vector<c_t> cases = {
        {1, 40, 25, 1}, {3, 80, 25, 3}, {64, 80, 50, 64}, {-1, 80, 25, 3}, {9, 80, 25, 3},
    };
    for (const auto& c : cases) {
        console_fixture f;
        // State that an accepted mode has to reset: a small window, another attribute and an x,
        // which lands on screen row 2, the row checked for blanks below.
        f.con.window(2, 2, 10, 10);
        f.con.textattr(0x4F);
        f.put("x");
        f.con.textmode(c.mode);
        const text_info i = f.con.info();
        EXPECT_EQ(i.screenwidth, c.width) << c.mode;
        EXPECT_EQ(i.screenheight, c.height) << c.mode;
        EXPECT_EQ(i.currmode, c.expected_mode) << c.mode;
        if (c.mode == 9) { // not offered: nothing changed
            EXPECT_EQ(i.winleft, 2);
            EXPECT_EQ(i.attribute, 0x4F);
            continue;
        }
        EXPECT_EQ((std::vector<int>{i.winleft, i.wintop, i.winright, i.winbottom}),
                  (std::vector<int>{1, 1, c.width, c.height}));
        EXPECT_EQ(i.attribute, console::normal_attribute);
        EXPECT_EQ(row_text(f.screen, 2), "") << "screen cleared";
    }
}

TEST(console, clreol_and_clrscr_stay_in_the_window) {
    console_fixture f;
    test::fill_rows(f.screen);
    // The window is columns 3 to 8 of rows 2 to 4. Its position 4,2 is screen column 6, row 3, so
    // clreol blanks columns 6 to 8 there.
    f.con.window(3, 2, 8, 4);
    f.con.textattr(0x20);
    f.con.gotoxy(4, 2);
    f.con.clreol();
    EXPECT_EQ(row_text(f.screen, 3), "ccccc" + std::string(3, ' ') + letters('c', 72));
    EXPECT_EQ(test::attr_at(f.screen, 8, 3), 0x20);
    EXPECT_EQ(f.con.wherex(), 4);
    f.con.clrscr();
    EXPECT_EQ(rows(f.screen, 1, 5),
              (std::vector<std::string>{letters('a', 80), "bb      " + letters('b', 72),
                                        "cc      " + letters('c', 72),
                                        "dd      " + letters('d', 72), letters('e', 80)}));
    EXPECT_EQ(f.con.wherex(), 1);
    EXPECT_EQ(f.con.wherey(), 1);
}

TEST(console, rectangle_copies_check_bounds) {
    console_fixture f;
    test::fill_rows(f.screen);
    std::vector<std::uint8_t> buffer(80 * 50 * 2, 0xEE);
    struct c_t {
        int l, t, r, b;
        int expected;
    };
    // The accepted full-screen case comes last and leaves the screen as it was: gettext replaces
    // the 0xEE filler with the screen, puttext writes the same cells back and movetext copies them
    // onto themselves. The checks below need the fill intact, so gettext must run before puttext.
    const std::vector<c_t> bad = {
        {0, 1, 5, 5, 0}, {1, 0, 5, 5, 0}, {1, 1, 81, 5, 0},  {1, 1, 5, 26, 0},
        {5, 1, 4, 5, 0}, {1, 5, 5, 4, 0}, {1, 1, 80, 25, 1},
    };
    for (const auto& c : bad) {
        EXPECT_EQ(f.con.gettext(c.l, c.t, c.r, c.b, buffer.data()), c.expected) << c.l << c.t;
        EXPECT_EQ(f.con.puttext(c.l, c.t, c.r, c.b, buffer.data()), c.expected) << c.l << c.t;
        EXPECT_EQ(f.con.movetext(c.l, c.t, c.r, c.b, 1, 1), c.expected) << c.l << c.t;
    }
    EXPECT_EQ(f.con.gettext(1, 1, 2, 2, nullptr), 0);
    // Ten columns from 75 would end at 84; in the next call ten rows from 20 would end at 29.
    EXPECT_EQ(f.con.movetext(1, 1, 10, 10, 75, 1), 0) << "destination leaves the screen";
    EXPECT_EQ(f.con.movetext(1, 1, 10, 10, 1, 20), 0) << "destination leaves the screen";

    // gettext is row by row, 2 bytes a cell.
    std::vector<std::uint8_t> two(8, 0);
    ASSERT_EQ(f.con.gettext(79, 2, 80, 3, two.data()), 1);
    EXPECT_EQ(two, (std::vector<std::uint8_t>{'b', 7, 'b', 7, 'c', 7, 'c', 7}));
    two = {'P', 0x1F, 'Q', 0x2F, 'R', 0x3F, 'S', 0x4F};
    ASSERT_EQ(f.con.puttext(1, 1, 2, 2, two.data()), 1);
    EXPECT_EQ(row_text(f.screen, 1).substr(0, 3), "PQa");
    EXPECT_EQ(test::attr_at(f.screen, 2, 2), 0x4F);
}

TEST(console, movetext_handles_overlap_both_ways) {
    console_fixture f;
    test::fill_rows(f.screen);
    // Copied from the top down, row 1 would overwrite row 2 before it was read, and a would fill
    // rows 2 to 4.
    ASSERT_EQ(f.con.movetext(1, 1, 80, 3, 1, 2), 1); // down by one, overlapping
    EXPECT_EQ(rows(f.screen, 1, 5),
              (std::vector<std::string>{letters('a', 80), letters('a', 80), letters('b', 80),
                                        letters('c', 80), letters('e', 80)}));
    ASSERT_EQ(f.con.movetext(1, 3, 80, 5, 1, 2), 1); // up by one
    EXPECT_EQ(rows(f.screen, 1, 5),
              (std::vector<std::string>{letters('a', 80), letters('b', 80), letters('c', 80),
                                        letters('e', 80), letters('e', 80)}));
    f.con.gotoxy(1, 1);
    f.put("abcdef");
    // Column 3 is both the last source cell and the first destination. Copied from left to right
    // it would already hold a when read, giving ababaf instead of ababcf.
    ASSERT_EQ(f.con.movetext(1, 1, 3, 1, 3, 1), 1); // right by two within a row
    EXPECT_EQ(row_text(f.screen, 1).substr(0, 7), "ababcfa");
}

} // namespace
} // namespace mk
