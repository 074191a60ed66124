// The window kit: keys and clicks read as key values through the pump (with
// a manual clock), the framed window's border styles, titles, text
// placement and save-under, the library's settings, exploding windows,
// screen cells, and the mouse pointer's flag.
#include <gtest/gtest.h>

#include <string>

#include "fakes/fake_clock.hpp"
#include "fakes/scripted_pump.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/screen/console.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "platform/winkit/text_window.hpp"
#include "platform/winkit/window_kit.hpp"

namespace mk {
namespace {

// n cells of the screen from 0-based (col, row), as CP437 bytes.
std::string screen_text(const text_screen& s, int col, int row, int n) {
    // The bytes are narrowed to char so that they compare equal to literals such as "\xC9". The
    // range is not checked here: the caller keeps col + n within the row.
    std::string out;
    for (int c = col; c < col + n; ++c)
        out += static_cast<char>(s.at(c, row).ch);
    return out;
}

// Rests move the manual clock; scripted input arrives during a wait, as a
// user pressing a key.
using test::scripted_pump;

// Members are built in the order declared: clock and input come first because pump takes their
// addresses, and keys comes last because it is given all three.
struct input_rig {
    manual_clock clock;
    input_queue input;
    scripted_pump pump{{.clock = &clock, .input = &input}};
    key_input keys{pump, input, clock};
};

// A report at cell (5, 5). left and right are press counts, and the button mask is derived from
// them: 1 for left, 2 for right, so press(1, 1) gives 3.
mouse_report press(std::uint8_t left, std::uint8_t right) {
    return mouse_report{5,    5,     static_cast<std::uint8_t>((left ? 1 : 0) | (right ? 2 : 0)),
                        left, right, false};
}

// Each row sets either key or mouse and leaves the other empty; the test pushes whichever is there
// into a fresh queue.
struct key_value_case {
    const char* name;
    std::optional<pc_key> key;
    std::optional<mouse_report> mouse;
    int value;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// key_value_case. A failure then prints the row's name in place of the raw bytes of the struct.
void PrintTo(const key_value_case& c, std::ostream* os) {
    *os << c.name;
}

class key_input_values : public ::testing::TestWithParam<key_value_case> {};

TEST_P(key_input_values, read_gives_the_key_value) {
    input_rig t;
    if (GetParam().key) t.input.push(*GetParam().key);
    if (GetParam().mouse) t.input.push(*GetParam().mouse);
    // A limit of 0 gives nullopt when nothing is waiting, which is how the second call shows that
    // the first one took the input out.
    EXPECT_EQ(t.keys.read(0), GetParam().value);
    EXPECT_EQ(t.keys.read(0), std::nullopt) << "consumed";
}

// Extended keys are moved above the one-byte characters: scan code 0x48 becomes 0x48 * 256 =
// 0x4800, which no character value up to 0xFF can equal. Enter is the one character here that is
// translated, from 13 to 10.
const key_value_case key_value_cases[] = {
    {"character", pc_key::character('a'), std::nullopt, 'a'},
    {"Enter is 10", pc_key::character(13), std::nullopt, 10},
    {"Esc", pc_key::character(27), std::nullopt, 27},
    {"extended key is scan x 256", pc_key::extended_key(0x48), std::nullopt, 0x4800},
    {"Alt-F10", pc_key::extended_key(0x71), std::nullopt, 0x7100},
    {"left click", std::nullopt, press(1, 0), key_input::click_left},
    {"right click", std::nullopt, press(0, 1), key_input::click_right},
    {"both buttons", std::nullopt, press(1, 1), key_input::click_both},
};
INSTANTIATE_TEST_SUITE_P(cases, key_input_values, ::testing::ValuesIn(key_value_cases));

TEST(key_input, keys_come_before_clicks_and_motion_alone_is_no_click) {
    input_rig t;
    // A report with no buttons down and both press counts at 0: the mouse has only moved.
    t.input.push(mouse_report{1, 1, 0, 0, 0, true});
    EXPECT_EQ(t.keys.keypressed(), key_input::nothing_waiting);
    // The click is pushed before the key, so the key being read first cannot come from the order
    // of arrival.
    t.input.push(press(1, 0));
    t.input.push(pc_key::character('x'));
    EXPECT_EQ(t.keys.keypressed(), key_input::key_waiting);
    EXPECT_EQ(t.keys.read(0), 'x');
    EXPECT_EQ(t.keys.keypressed(), key_input::click_waiting);
    // keypressed() has already moved the press out of input.mouse, so the count there is 0.
    // key_input has to keep the click itself until read() hands it out; otherwise asking whether
    // something waits would lose it.
    EXPECT_EQ(t.input.mouse.take_presses(mouse_button::left), 0) << "the test took the press";
    EXPECT_EQ(t.keys.read(0), key_input::click_left) << "and read() still reports it";
    EXPECT_EQ(t.keys.keypressed(), key_input::nothing_waiting);
}

TEST(key_input, keywait_discards_earlier_input_and_times_out_in_ticks) {
    input_rig t;
    // Both are queued before the wait begins. If either survived into it, keywait would return
    // true at once and the clock would not move.
    t.input.push(pc_key::character('a'));
    t.input.push(press(1, 0));
    const std::uint64_t start = t.clock.now_ms();
    EXPECT_FALSE(t.keys.keywait(60));
    // Whole-number division: 5400000 / 182 = 29670 ms, the fraction dropped. The manual clock
    // moves by rests alone, so the match can be exact.
    EXPECT_EQ(t.clock.now_ms() - start, static_cast<std::uint64_t>(540 * 10000 / 182));
    EXPECT_TRUE(t.input.keys.empty());
}

TEST(key_input, a_key_during_the_wait_ends_it_and_is_consumed) {
    input_rig t;
    const std::uint64_t deliver_at_ms = t.clock.now_ms() + 1000;
    // The script pauses for 1000 ms before it delivers the key, so the queue is still empty when
    // wait_for_key starts and the key arrives inside the wait.
    t.pump.add({test::pause_step{1000}, pc_key::character('q')});
    EXPECT_TRUE(t.keys.wait_for_key(30000));
    EXPECT_LT(t.clock.now_ms(), deliver_at_ms + 30000);
    EXPECT_TRUE(t.input.keys.empty());
}

TEST(key_input, a_click_during_the_wait_ends_it) {
    input_rig t;
    t.pump.add({test::pause_step{500}, press(0, 1)});
    // -1 means no limit: this call returns because the script delivers a click, and would
    // otherwise have nothing to end it but a stop.
    EXPECT_EQ(t.keys.read(-1), key_input::click_right);
}

TEST(key_input, a_stop_ends_a_wait_without_limit) {
    input_rig t;
    // Set before the read, with no input queued or scripted. The result is the same nullopt as for
    // a limit that ran out, so a caller cannot tell the two apart by the value.
    t.pump.stop = true;
    EXPECT_EQ(t.keys.read(-1), std::nullopt);
}

// ---- the framed window ----

struct window_rig {
    text_screen screen;
    console con{screen};
    window_rig() {
        con.textattr(0x07);
        con.clrscr();
        // Fills the screen with letters that change from cell to cell, 'a' + (r + c) % 26, so that
        // saved contents put back one row or one column off would show. Each row starts with its
        // own gotoxy and does not rely on where the last character left the cursor.
        for (int r = 1; r <= 25; ++r) {
            con.gotoxy(1, r);
            for (int c = 0; c < 80; ++c)
                con.cprintf(static_cast<std::uint8_t>('a' + (r + c) % 26));
        }
    }
};

// The three rows of a window five cells wide, as CP437 bytes; middle is the two side borders with
// three blank cells between them.
struct border_case {
    border_style style;
    const char* top;
    const char* middle;
    const char* bottom;
};

TEST(text_window, border_styles) {
    const border_case cases[] = {
        {border_style::double_line, "\xC9\xCD\xCD\xCD\xBB", "\xBA   \xBA", "\xC8\xCD\xCD\xCD\xBC"},
        {border_style::single_line, "\xDA\xC4\xC4\xC4\xBF", "\xB3   \xB3", "\xC0\xC4\xC4\xC4\xD9"},
        {border_style::double_horizontal, "\xD5\xCD\xCD\xCD\xB8", "\xB3   \xB3",
         "\xD4\xCD\xCD\xCD\xBE"},
        {border_style::double_vertical, "\xD6\xC4\xC4\xC4\xB7", "\xBA   \xBA",
         "\xD3\xC4\xC4\xC4\xBD"},
        {border_style::none, "     ", "     ", "     "},
    };
    for (const border_case& c : cases) {
        // A new rig for each style, so that no window is drawn over the remains of the one before.
        window_rig t;
        // The rectangle is top, left, bottom, right, counted from 1 and inclusive: columns 10 to
        // 14 and rows 3 to 5, which screen_text reads from 0-based (9, 2). A colour pair is
        // foreground, background, and the attribute is background * 16 + foreground: {15, 2} gives
        // 0x2F and {1, 7} gives 0x71.
        text_window w(t.con, {3, 10, 5, 14}, {1, 7}, c.style, {15, 2});
        ASSERT_TRUE(w.shown());
        EXPECT_EQ(screen_text(t.screen, 9, 2, 5), c.top) << static_cast<int>(c.style);
        EXPECT_EQ(screen_text(t.screen, 9, 3, 5), c.middle);
        EXPECT_EQ(screen_text(t.screen, 9, 4, 5), c.bottom);
        EXPECT_EQ(t.screen.at(9, 2).attr, 0x2F) << "border white on green";
        EXPECT_EQ(t.screen.at(10, 3).attr, 0x71) << "inside blue on light grey";
    }
}

TEST(text_window, closing_restores_the_screen_and_leaves_the_console_alone) {
    window_rig t;
    t.con.gotoxy(7, 9);
    const text_screen before = t.screen;
    {
        // The inner block ends the window's life, and its destructor is what puts the saved cells
        // back; the comparison has to come after the closing brace.
        text_window w(t.con, {5, 20, 12, 60}, {4, 11}, border_style::single_line, {15, 1});
        w.title(text_window::title_row::top, text_window::title_place::centre, " T ", {4, 7});
        w.put(1, 2, "hello");
        // Proves that the window did change these cells. Without it, the comparison at the end
        // would also pass for a window that drew nothing.
        EXPECT_NE(screen_text(t.screen, 19, 4, 10), screen_text(before, 19, 4, 10));
        EXPECT_EQ(t.con.wherex(), 7);
        EXPECT_EQ(t.con.wherey(), 9);
    }
    for (int r = 0; r < 25; ++r)
        EXPECT_EQ(screen_text(t.screen, 0, r, 80), screen_text(before, 0, r, 80)) << "row " << r;
}

TEST(text_window, titles_only_when_they_fit) {
    window_rig t;
    // Columns 10 to 19 are ten cells, which leaves eight between the corners: the first title
    // fills them exactly.
    text_window w(t.con, {2, 10, 6, 19}, {0, 7}, border_style::double_line, {15, 1});
    w.title(text_window::title_row::top, text_window::title_place::centre, "12345678", {4, 7});
    // The literal is split because a hex escape takes in every hex digit that follows: written in
    // one piece, "\xC912345678" would be a single escape.
    EXPECT_EQ(screen_text(t.screen, 9, 1, 10), "\xC9"
                                               "12345678"
                                               "\xBB");
    EXPECT_EQ(t.screen.at(10, 1).attr, 0x74);
    // One character too many, and the title is left out as a whole, not shortened; the plain
    // bottom border stays.
    w.title(text_window::title_row::bottom, text_window::title_place::left, "123456789", {4, 7});
    EXPECT_EQ(screen_text(t.screen, 9, 5, 10), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xCD\xBC")
        << "nine characters do not fit between the corners";
    w.title(text_window::title_row::bottom, text_window::title_place::right, "ab", {4, 7});
    EXPECT_EQ(screen_text(t.screen, 9, 5, 10), "\xC8\xCD\xCD\xCD\xCD\xCD\xCD"
                                               "ab\xBC");
}

TEST(text_window, text_is_placed_centred_and_clipped_at_the_border) {
    window_rig t;
    // The window is 61 cells wide. Offset 0 is the left border and 60 the right one, at screen
    // column 69, so text can occupy offsets 1 to 59.
    text_window w(t.con, {10, 10, 16, 70}, {1, 7}, border_style::double_line, {15, 1});
    w.put(1, text_window::centred, "Mi-Korda"); // (70 - 10) / 2 - 8 / 2 = 26
    EXPECT_EQ(screen_text(t.screen, 9 + 26, 10, 8), "Mi-Korda");
    EXPECT_EQ(t.screen.at(9 + 25, 10).ch, ' ');
    // Offsets 55 to 59 hold five characters, "clipp"; the sixth would land on the border at 60.
    w.put(2, 55, "clipped here");
    EXPECT_EQ(screen_text(t.screen, 9 + 55, 11, 5), "clipp");
    EXPECT_EQ(t.screen.at(69, 11).ch, 0xBA) << "the border is not written over";
    // Centred and wider than the window: it starts left of the window and
    // is clipped at both borders.
    w.put(3, text_window::centred, std::string(70, 'w')); // 30 - 35 = -5
    EXPECT_EQ(t.screen.at(9, 12).ch, 0xBA) << "the left border is not written over";
    // The text covers offsets -5 to 64, and the 59 cells from 1 to 59 are what remains of it.
    EXPECT_EQ(screen_text(t.screen, 10, 12, 59), std::string(59, 'w'));
    EXPECT_EQ(t.screen.at(69, 12).ch, 0xBA);
}

TEST(text_window, a_window_off_the_screen_is_not_drawn) {
    window_rig t;
    const text_screen before = t.screen;
    // The right and bottom edges lie beyond 80 and 25. Such a window is not cut to fit: it stays
    // undrawn, and later writes to it must do nothing either.
    text_window w(t.con, {20, 70, 30, 90}, {1, 7}, border_style::double_line, {15, 1});
    EXPECT_FALSE(w.shown());
    w.put(1, 1, "nothing");
    w.title(text_window::title_row::top, text_window::title_place::centre, "x", {4, 7});
    for (int r = 0; r < 25; ++r)
        EXPECT_EQ(screen_text(t.screen, 0, r, 80), screen_text(before, 0, r, 80));
}

} // namespace
} // namespace mk

// ---- the window library's settings, exploding windows and cells ----

namespace mk {
namespace {

// The base is built before the members, so con and its filled screen exist when kit is given con
// and keys.
struct kit_rig : window_rig {
    manual_clock clock;
    input_queue input;
    scripted_pump pump{{.clock = &clock, .input = &input}};
    key_input keys{pump, input, clock};
    window_kit kit{con, keys};
};

TEST(window_kit, windows_take_the_style_and_colours_set_before) {
    kit_rig t;
    t.kit.setborder(border_style::double_vertical);
    t.kit.bordercolor(4, 7);
    t.kit.titlecolor(15, 2);
    // The arguments are top, left, bottom, right, then foreground and background of the inside: 0
    // on 3 gives attribute 0x30. Border and title colours come from the setters above, which
    // therefore have to run first.
    window_handle w = t.kit.wframe(2, 2, 5, 12, 0, 3);
    t.kit.wtitle(*w, text_window::title_row::bottom, text_window::title_place::right, "end");
    EXPECT_EQ(screen_text(t.screen, 1, 1, 11), "\xD6\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xB7");
    EXPECT_EQ(t.screen.at(1, 1).attr, 0x74);
    EXPECT_EQ(t.screen.at(2, 2).attr, 0x30);
    // "end" is a literal of its own because its e would otherwise be read as part of the escape
    // \xC4.
    EXPECT_EQ(screen_text(t.screen, 1, 4, 11), "\xD3\xC4\xC4\xC4\xC4\xC4\xC4"
                                               "end\xBD");
    // The right corner is at column 11, so the three letters stand at 8 to 10 and this is the
    // first of them.
    EXPECT_EQ(t.screen.at(8, 4).attr, 0x2F);
    // wpop takes the handle itself and leaves it null, and a null handle is accepted, so a second
    // pop is harmless.
    window_kit::wpop(w);
    EXPECT_EQ(w, nullptr);
    window_kit::wpop(w); // nothing left to pop
}

TEST(window_kit, an_exploding_window_grows_from_the_centre_while_the_pump_runs) {
    kit_rig t;
    const text_screen before = t.screen;
    window_handle w = t.kit.wexplode(5, 21, 14, 60, 1, 7); // 40 x 10 cells
    // (40 - 2) / 2 = 19 steps, 18 of them drawn as smaller frames, 5 ms apart.
    EXPECT_EQ(t.pump.rested_ms, 18u * 5u);
    // At least one pump for each of the 18 smaller frames, so input is still served while the
    // window grows.
    EXPECT_GE(t.pump.pumps, 18);
    ASSERT_TRUE(w->shown());
    // No setborder call came before, so these double-line corners are the kit's default border.
    EXPECT_EQ(t.screen.at(20, 4).ch, 0xC9) << "the full window at the end";
    EXPECT_EQ(t.screen.at(59, 13).ch, 0xBC);
    window_kit::wpop(w);
    // One pop has to bring back the whole screen, so the smaller frames must have left nothing
    // behind.
    for (int r = 0; r < 25; ++r)
        EXPECT_EQ(screen_text(t.screen, 0, r, 80), screen_text(before, 0, r, 80)) << "row " << r;
}

TEST(window_kit, an_exploding_window_that_cannot_be_drawn_does_not_wait) {
    kit_rig t;
    window_handle w = t.kit.wexplode(20, 50, 30, 90, 1, 7);
    EXPECT_FALSE(w->shown());
    EXPECT_EQ(t.pump.rested_ms, 0u);
    // A second rig, because stop stays set on its pump and rested_ms has to count from 0.
    kit_rig u;
    u.pump.stop = true;
    window_handle v = u.kit.wexplode(5, 21, 14, 60, 1, 7);
    EXPECT_TRUE(v->shown()) << "a stop skips the steps, not the window";
    EXPECT_EQ(u.pump.rested_ms, 0u);
}

TEST(window_kit, screen_cells_by_row_and_column_from_1) {
    kit_rig t;
    // Row comes first here and column first in at(), which counts from 0: (3, 5) is at(4, 2).
    // Foreground 14 on background 1 gives 1 * 16 + 14 = 0x1E.
    t.kit.qputchar(3, 5, 14, 1, 'Q');
    EXPECT_EQ(t.screen.at(4, 2), (cell{'Q', 0x1E}));
    EXPECT_EQ(t.kit.getchr(3, 5), 'Q');
    EXPECT_EQ(t.kit.getattr(3, 5), 0x1E);
    EXPECT_EQ(t.kit.getchr(25, 80), t.screen.at(79, 24).ch);
    const text_screen before = t.screen;
    // One step outside on each of the four sides, then far outside. A write there is dropped, and
    // a read gives a blank with attribute 0, which looks the same as a real blank cell of that
    // attribute.
    for (const auto& [row, col] : {std::pair{0, 1}, {1, 0}, {26, 1}, {1, 81}, {-5, 300}}) {
        t.kit.qputchar(row, col, 15, 4, 'X');
        EXPECT_EQ(t.kit.getchr(row, col), ' ');
        EXPECT_EQ(t.kit.getattr(row, col), 0);
    }
    for (int r = 0; r < 25; ++r)
        EXPECT_EQ(screen_text(t.screen, 0, r, 80), screen_text(before, 0, r, 80)) << "row " << r;
}

// ---- the mouse pointer's flag ----

struct pointer_rig {
    text_screen screen;
    console con{screen};
    display_state display{con};
    input_queue input;
    mouse_pointer mouse{display, input};
};

TEST(mouse_pointer, one_flag_not_a_count) {
    pointer_rig t;
    t.input.mouse_available = true;
    EXPECT_TRUE(t.mouse.attach_mouse());
    EXPECT_TRUE(t.mouse.mpresent());
    EXPECT_FALSE(t.mouse.shown()) << "hidden after the reset";
    // Positions from get_mpos() count from 1 and the display's pointer from 0, so the middle of 80
    // x 25 is column 41 here and column 40 in the display.
    EXPECT_EQ(t.mouse.get_mpos().row, 13) << "and in the middle of the screen";
    EXPECT_EQ(t.mouse.get_mpos().col, 41);
    EXPECT_EQ(t.display.pointer().col, 40);
    // A counter would still be one hide short of visible after two hides and one show; the flag
    // just takes the last call.
    t.mouse.hide_mouse();
    t.mouse.hide_mouse();
    t.mouse.show_mouse();
    EXPECT_TRUE(t.mouse.shown()) << "one show undoes any number of hides";
    t.mouse.show_mouse();
    t.mouse.show_mouse();
    t.mouse.hide_mouse();
    EXPECT_FALSE(t.mouse.shown()) << "one hide undoes any number of shows";
    t.mouse.show_mouse();
    t.mouse.detach_mouse();
    EXPECT_FALSE(t.mouse.mpresent()) << "the shut-down reset";
    EXPECT_FALSE(t.mouse.shown());
}

// A reset on its own leaves the mouse in use or not as it was; attaching
// settles it once, from what the front-end has then, and detaching ends it.
TEST(mouse_pointer, reset_attach_and_detach) {
    pointer_rig t;
    t.input.mouse_available = true;
    // The result of reset_mouse() says whether the front-end has a mouse, while mpresent() says
    // whether the program uses it; the two may differ until attach_mouse().
    EXPECT_TRUE(t.mouse.reset_mouse()) << "the front-end has a mouse";
    EXPECT_FALSE(t.mouse.mpresent()) << "but it is not taken into use by a reset";
    EXPECT_TRUE(t.mouse.attach_mouse());
    t.mouse.set_mpos(3, 3);
    t.mouse.show_mouse();
    // Leaves one left press waiting, so that the count of 0 after the reset means it was cleared.
    t.input.push(mouse_report{9, 4, 0, 1, 0, true});
    EXPECT_TRUE(t.mouse.reset_mouse());
    EXPECT_TRUE(t.mouse.mpresent()) << "still in use after a reset";
    EXPECT_FALSE(t.mouse.shown()) << "a reset hides the pointer";
    EXPECT_EQ(t.mouse.get_mpressed(0), 0) << "and clears the press counts";
    EXPECT_TRUE(t.mouse.attach_mouse()) << "attaching twice is attaching";
    EXPECT_TRUE(t.mouse.mpresent());
    t.mouse.detach_mouse();
    t.mouse.detach_mouse();
    EXPECT_FALSE(t.mouse.mpresent()) << "detaching twice is detaching";

    // A fresh rig whose mouse turns up after attach_mouse() has already returned false.
    pointer_rig late;
    EXPECT_FALSE(late.mouse.attach_mouse());
    late.input.mouse_available = true;
    EXPECT_FALSE(late.mouse.mpresent()) << "a mouse found after start-up is not used";
    late.mouse.detach_mouse();
    EXPECT_FALSE(late.mouse.mpresent()) << "and the shut-down does not take it into use";
}

// A menu or dialog opening: with a mouse the pointer is shown, also after
// output hid it; without one, the pointer that the keyboard marking showed
// is put away.
TEST(mouse_pointer, a_menu_shows_the_pointer_only_to_click_with) {
    pointer_rig with;
    with.input.mouse_available = true;
    with.mouse.attach_mouse();
    with.mouse.hide_mouse();
    with.mouse.show_for_menu();
    EXPECT_TRUE(with.mouse.shown());
    with.mouse.show_for_menu();
    EXPECT_TRUE(with.mouse.shown()) << "again changes nothing";

    pointer_rig without;
    without.mouse.attach_mouse();
    // This sets the flag even with no mouse attached, where show_mouse() would leave it unset.
    // show_for_menu() must then clear it.
    without.mouse.show_pointer_anyway();
    EXPECT_TRUE(without.mouse.shown());
    without.mouse.show_for_menu();
    EXPECT_FALSE(without.mouse.shown());
}

TEST(mouse_pointer, without_a_mouse_show_does_nothing) {
    pointer_rig t;
    EXPECT_FALSE(t.mouse.attach_mouse());
    EXPECT_FALSE(t.mouse.mpresent());
    t.mouse.show_mouse();
    EXPECT_FALSE(t.mouse.shown());
    t.mouse.hide_mouse();
    EXPECT_FALSE(t.mouse.shown());
}

// After a reset the terminal has not said where the mouse is: the pointer
// is shown (its flag) but not drawn in the middle until the mouse reports,
// or the program puts it on a cell; a later reset forgets the cell again.
TEST(mouse_pointer, not_drawn_before_the_mouse_has_reported) {
    pointer_rig t;
    t.input.mouse_available = true;
    // Marks the present state as drawn, so that changed() further down reports what attaching and
    // showing did and nothing earlier.
    t.display.presented();
    t.mouse.attach_mouse();
    t.mouse.show_mouse();
    EXPECT_TRUE(t.mouse.shown());
    EXPECT_FALSE(t.display.pointer().shown) << "no stray block in the middle";
    EXPECT_FALSE(t.display.changed()) << "nothing to draw";
    EXPECT_FALSE(t.input.mouse.reported());
    t.input.push(mouse_report{7, 3, 0, 0, 0, true});
    EXPECT_TRUE(t.input.mouse.reported());
    // What the pump does with a report: the pointer goes to the mouse's cell.
    t.display.move_pointer(t.input.mouse.col(), t.input.mouse.row());
    // pointer_state is shown, column, row. The flag set by show_mouse() takes effect on the
    // display once there is a cell to draw at.
    EXPECT_EQ(t.display.pointer(), (pointer_state{true, 7, 3}));
    t.mouse.detach_mouse(); // the shut-down reset
    t.mouse.attach_mouse(); // and a new start
    t.mouse.show_mouse();
    EXPECT_FALSE(t.input.mouse.reported());
    EXPECT_FALSE(t.display.pointer().shown) << "a reset forgets where the mouse was";
    // No report has come since the new start; set_mpos alone makes the pointer drawable, with (2,
    // 2) from 1 becoming (1, 1) from 0.
    t.mouse.set_mpos(2, 2); // the program puts it on a cell: drawn there
    EXPECT_EQ(t.display.pointer(), (pointer_state{true, 1, 1}));
}

TEST(mouse_pointer, position_buttons_and_presses) {
    pointer_rig t;
    t.input.mouse_available = true;
    t.mouse.attach_mouse();
    // The fields are column, row, button mask, left presses, right presses: the cell (9, 4)
    // counted from 0 is read back as row 5, column 10.
    t.input.push(mouse_report{9, 4, mouse_button::right, 2, 1, true});
    const mouse_position at = t.mouse.get_mpos();
    EXPECT_EQ(at.row, 5);
    EXPECT_EQ(at.col, 10);
    EXPECT_EQ(at.buttons, mouse_button::right);
    EXPECT_EQ(t.mouse.get_mpressed(0), 2);
    EXPECT_EQ(t.mouse.get_mpressed(0), 0) << "reading clears the count";
    // Each button has its own count: reading the left one twice has not touched the right one.
    EXPECT_EQ(t.mouse.get_mpressed(1), 1);
    t.mouse.set_mpos(12, 40);
    EXPECT_EQ(t.display.pointer().col, 39);
    EXPECT_EQ(t.display.pointer().row, 11);
    EXPECT_EQ(t.mouse.get_mpos().row, 12) << "the mouse itself is moved too";
    EXPECT_EQ(t.mouse.get_mpos().col, 40);
    // Beyond both edges, so the position is cut to row 25, column 80, for the display and for the
    // mouse alike.
    t.mouse.set_mpos(99, 99);
    EXPECT_EQ(t.display.pointer().col, 79) << "kept on the screen";
    EXPECT_EQ(t.display.pointer().row, 24);
    EXPECT_EQ(t.mouse.get_mpos().col, 80);
}

} // namespace
} // namespace mk

namespace mk {
namespace {

TEST(text_window, formatted_and_block_writes_place_and_clip_like_put) {
    window_rig t;
    text_window w(t.con, {3, 10, 9, 30}, {1, 7}, border_style::single_line, {15, 1});
    // %x prints 310 without a prefix and %-3d pads 7 to three cells. That makes 12 characters from
    // screen column 11; the 13th cell read is the untouched blank after them.
    w.print(1, 2, "%xh %-3d|%s", 0x310, 7, "abc");
    EXPECT_EQ(screen_text(t.screen, 11, 3, 13), "310h 7  |abc ");
    w.print(2, text_window::centred, "%d", 12345); // (30 - 10) / 2 - 5 / 2 = 8
    // Offset 8 is screen column 17, so the read starts one cell early to check the blank on both
    // sides.
    EXPECT_EQ(screen_text(t.screen, 16, 4, 7), " 12345 ");
    w.print(3, 15, "%s", "clipped at the border");
    EXPECT_EQ(screen_text(t.screen, 24, 5, 6), "clipp\xB3") << "the border is not written over";
    const std::string_view lines[] = {"one", "two", "three"};
    // Each line goes one row further down at the same column: window rows 3, 4 and 5 are screen
    // rows 5, 6 and 7.
    w.block_write(3, 1, lines);
    EXPECT_EQ(screen_text(t.screen, 10, 5, 5), "one  ");
    EXPECT_EQ(screen_text(t.screen, 10, 6, 5), "two  ");
    EXPECT_EQ(screen_text(t.screen, 10, 7, 5), "three");
    const std::string below = screen_text(t.screen, 0, 9, 80);
    w.block_write(6, 1, lines); // row 6 is the bottom border's; 7 and 8 lie outside
    // Unlike the side borders, the bottom border row can be written on, so "one" replaces part of
    // it while the two lines after it are dropped.
    EXPECT_EQ(screen_text(t.screen, 9, 8, 5), "\xC0one\xC4");
    EXPECT_EQ(screen_text(t.screen, 0, 9, 80), below) << "nothing below the window";
    // The new colours serve for the clear that follows: 14 on 4 is 0x4E. clear() blanks the 19
    // cells between the side borders and leaves the borders standing.
    w.set_colours({14, 4});
    w.clear();
    EXPECT_EQ(screen_text(t.screen, 9, 3, 21), "\xB3" + std::string(19, ' ') + "\xB3");
    EXPECT_EQ(t.screen.at(10, 3).attr, 0x4E) << "cleared in the colours set";
}

} // namespace
} // namespace mk
