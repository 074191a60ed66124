// The pick list driven by scripted keys and clicks: moving, scrolling,
// paging, choosing and leaving, where it opens, clicks located by the
// pointer's cell, and what it draws and leaves behind.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <variant>
#include <vector>

#include "fakes/fake_clock.hpp"
#include "fakes/scripted_pump.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/screen/console.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/pick_list.hpp"
#include "screen_rows.hpp"

namespace mk {
namespace {

using event = test::user_input;

// Values from 0x100 up carry an extended key's code in the high byte, and the low byte is dropped:
// 0x4700 becomes extended key 0x47, while 27 stays a plain character.
event key(int value) {
    return value >= 0x100 ? event{pc_key::extended_key(static_cast<std::uint8_t>(value >> 8))}
                          : event{pc_key::character(static_cast<std::uint8_t>(value))};
}
// A click at a screen cell counted from 1, as the pick list's callers count.
event click(int row, int col, std::uint8_t buttons) {
    // The report counts cells from 0, with the column first, so click(12, 50, ...) becomes column
    // 49, row 11. Each button in the mask counts as one press.
    return mouse_report{col - 1,
                        row - 1,
                        buttons,
                        static_cast<std::uint8_t>(buttons & mouse_button::left ? 1 : 0),
                        static_cast<std::uint8_t>(buttons & mouse_button::right ? 1 : 0),
                        false};
}

// These must stay above pick_cases: its scripts copy them, and globals in one source file that are
// initialised at run time are set up from top to bottom.
const event up = key(pick_list::key_up), down = key(pick_list::key_down),
            pgup = key(pick_list::key_page_up), pgdn = key(pick_list::key_page_down),
            enter = key('\r'), esc = key(27);

std::vector<std::string> numbered(int n) {
    std::vector<std::string> out;
    for (int i = 0; i < n; ++i)
        out.push_back("Entry " + std::to_string(i));
    return out;
}

// A list at rows 10-17, columns 47-70 (six entries visible).
pick_list_desc list_of(int entries, int start) {
    // The area is top, left, bottom, right, and includes the border: 24 columns by 8 rows, leaving
    // 22 by 6 inside. With entry_col 2, entry text starts at column 49, after one blank cell.
    pick_list_desc d;
    d.area = {10, 47, 17, 70};
    d.title = " Available Colours ";
    d.entry_col = 2;
    d.entries = numbered(entries);
    d.start = start;
    return d;
}

// The order of the members matters: the console, pump, keys and list are each built from members
// declared above them, so those must be constructed first and destroyed last.
struct rig {
    text_screen screen;
    console con{screen};
    manual_clock clock;
    input_queue input;
    test::scripted_pump pump{{.input = &input}};
    key_input keys{pump, input, clock};
    pick_list list{con, keys, input.mouse};

    // The script goes to the input queue one event at a time, each once the
    // one before it has been taken, as a user acting in turn; once it is
    // spent and taken, the program is asked to stop.
    rig() {
        test::fill_rows(screen);
        pump.feed = test::scripted_pump::feed_mode::when_idle;
        pump.stop_when_spent = true;
    }
    // Clearing the script drops events an earlier run left unplayed, so one rig can run several
    // times. The list must be made before get_pick_list plays the script; the result is an entry's
    // index, or pick_list::none.
    int run(const pick_list_desc& d, const std::vector<event>& script) {
        pump.script.clear();
        pump.add(script);
        list.make_pick_list(d);
        return list.get_pick_list();
    }
};

struct pick_case {
    const char* name;
    int entries;
    int start;
    std::vector<event> script;
    int result;
    int top; // entry on the first row afterwards
    int bar; // entry under the bar afterwards
};

// GoogleTest finds this by argument-dependent lookup and shows the case's name on a failure,
// instead of the raw bytes of the struct.
void PrintTo(const pick_case& c, std::ostream* os) {
    *os << c.name;
}

class pick_list_script : public ::testing::TestWithParam<pick_case> {};

// The window's top and the bar are checked after the run even when the result is none, because
// leaving must not move them: Down then Esc from start 4 ends with top 4 and bar 5.
TEST_P(pick_list_script, gives_the_entry_chosen) {
    const pick_case& c = GetParam();
    rig t;
    EXPECT_EQ(t.run(list_of(c.entries, c.start), c.script), c.result);
    EXPECT_EQ(t.list.top(), c.top);
    EXPECT_EQ(t.list.selected(), c.bar);
}

// Rows 11-16 hold the six visible entries; columns 48-69 are inside.
const pick_case pick_cases[] = {
    {"Enter at once gives the first entry", 15, 0, {enter}, 0, 0, 0},
    {"Down twice then Enter", 15, 0, {down, down, enter}, 2, 0, 2},
    {"Up at the first entry stays", 15, 0, {up, enter}, 0, 0, 0},
    {"Down past the window scrolls by one",
     15,
     0,
     {down, down, down, down, down, down, enter},
     6,
     1,
     6},
    {"Down at the last entry stays", 3, 0, {down, down, down, down, enter}, 2, 0, 2},
    {"Page Down moves a window full", 15, 0, {pgdn, enter}, 6, 6, 6},
    {"Page Down near the end stops at the last entry", 15, 0, {pgdn, pgdn, pgdn, enter}, 14, 9, 14},
    {"Page Up moves back a window full", 15, 0, {pgdn, pgdn, pgup, enter}, 6, 3, 6},
    {"Page Up near the start stops at the first entry", 15, 3, {pgup, enter}, 0, 0, 0},
    {"opens at the start entry, at the top", 15, 7, {enter}, 7, 7, 7},
    {"a start at the last entry shows it on the first row", 15, 14, {enter}, 14, 14, 14},
    {"Up from an entry at the top scrolls back", 15, 14, {up, enter}, 13, 13, 13},
    {"a start past the end is the last entry", 15, 40, {enter}, 14, 14, 14},
    {"a negative start is the first entry", 15, -3, {enter}, 0, 0, 0},
    {"Esc gives none", 15, 4, {down, esc}, pick_list::none, 4, 5},
    {"the right button gives none",
     15,
     0,
     {click(12, 50, mouse_button::right)},
     pick_list::none,
     0,
     0},
    {"a left click on an entry gives it", 15, 0, {click(14, 60, mouse_button::left)}, 3, 0, 3},
    {"a left click counts from the scrolled top",
     15,
     5,
     {click(11, 48, mouse_button::left)},
     5,
     5,
     5},
    {"both buttons give the entry under the bar",
     15,
     0,
     {down, click(15, 50, mouse_button::both)},
     1,
     0,
     1},
    {"a click on the border is ignored",
     15,
     0,
     {click(10, 50, mouse_button::left), click(12, 47, mouse_button::left), enter},
     0,
     0,
     0},
    {"a click outside the window is ignored",
     15,
     0,
     {click(3, 3, mouse_button::left), enter},
     0,
     0,
     0},
    {"a click on a row without an entry is ignored",
     3,
     0,
     {click(15, 50, mouse_button::left), click(13, 50, mouse_button::left)},
     2,
     0,
     2},
    {"other keys are ignored",
     15,
     0,
     {key('x'), key(0x4700), key(0x3B00), key('\t'), enter},
     0,
     0,
     0},
    {"an empty list ignores Enter and leaves with Esc",
     0,
     0,
     {enter, down, esc},
     pick_list::none,
     0,
     0},
};
// With 15 entries, paging stops the top at 15 - 6 = 9: three Page Downs take the bar to 6, 12 and
// 14. A start is only held within the list, so start 14 opens with top 14. A left click gives top
// + row - 11: row 14 with top 0 is entry 3. With 3 entries, row 15 would be entry 4, so that click
// is ignored.
INSTANTIATE_TEST_SUITE_P(cases, pick_list_script, ::testing::ValuesIn(pick_cases));

// Down neither chooses nor leaves, so only the pump's stop request, made once the script is spent,
// can end the loop.
TEST(pick_list, a_stop_request_ends_the_loop_without_a_choice) {
    rig t;
    EXPECT_EQ(t.run(list_of(15, 0), {down}), pick_list::none);
}

TEST(pick_list, draws_its_window_entries_and_bar_and_restores_the_screen) {
    rig t;
    const text_screen before = t.screen;
    // Start 1 puts entry 1 on row 11, so the six rows show entries 1 to 6, and Down moves the bar
    // to entry 2 on row 12. That is also the long entry, which has to be cut at the border.
    pick_list_desc d = list_of(8, 1);
    d.entries[2] = "An entry longer than the inside of the window";
    t.pump.add({down});
    t.list.make_pick_list(d);
    EXPECT_EQ(t.list.get_pick_list(), pick_list::none); // the script ran out
    const std::vector<std::string> expected = {
        "\xD5\xCD Available Colours \xCD\xCD\xB8", "\xB3 Entry 1              \xB3",
        "\xB3 An entry longer than \xB3",          "\xB3 Entry 3              \xB3",
        "\xB3 Entry 4              \xB3",          "\xB3 Entry 5              \xB3",
        "\xB3 Entry 6              \xB3",          "\xD4" + std::string(22, '\xCD') + "\xBE",
    };
    // Window column 47 is index 46 in the row's text, and columns 47 to 70 make 24 characters.
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(test::row_text(t.screen, 10 + i).substr(46, 24), expected[i]) << "row " << 10 + i;
    // Bar white on blue across the inside on the entry's row; text black on
    // light grey; border red on light grey; title blue on light grey.
    for (int col = 48; col <= 69; ++col) {
        // attr_at takes the column before the row, the reverse of click. The high four bits of an
        // attribute are the background, the low four the text colour.
        EXPECT_EQ(test::attr_at(t.screen, col, 12), 0x1F) << "bar, column " << col;
        EXPECT_EQ(test::attr_at(t.screen, col, 11), 0x70) << "text, column " << col;
    }
    EXPECT_EQ(test::attr_at(t.screen, 47, 11), 0x74);
    EXPECT_EQ(test::attr_at(t.screen, 52, 10), 0x71);
    // The end of get_pick_list leaves the window on the screen; close is what puts back the text
    // beneath it.
    t.list.close();
    EXPECT_FALSE(t.list.is_open());
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(test::row_text(t.screen, r), test::row_text(before, r)) << "row " << r;
}

TEST(pick_list, stays_shown_after_a_choice_and_reopens_where_it_was_left) {
    rig t;
    pick_list_desc d = list_of(15, 0);
    // Page Down moves top and bar to 6, then Down moves the bar alone to 7, on row 12. Esc gives
    // none, yet selected() still tells where the bar stood.
    EXPECT_EQ(t.run(d, {pgdn, down, esc}), pick_list::none);
    EXPECT_TRUE(t.list.is_open());
    EXPECT_EQ(test::row_text(t.screen, 11).substr(47, 8), " Entry 6");
    EXPECT_EQ(test::attr_at(t.screen, 50, 12), 0x1F) << "bar on entry 7, the second row";
    // Reopening keeps the entry but not its row: start 7 becomes the new top, so Entry 7 moves
    // from row 12 to row 11. The list is made again here while still open.
    d.start = t.list.selected();
    EXPECT_EQ(t.run(d, {enter}), 7);
    EXPECT_EQ(test::row_text(t.screen, 11).substr(47, 8), " Entry 7");
}

} // namespace
} // namespace mk
