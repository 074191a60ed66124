// Terminal output: routing by emulation and graphics, the capture copy, the
// copy-region and mouse hooks, emulation selection, text modes, save and
// restore of the screen, and raw command output.
#include <gtest/gtest.h>

#include "platform/display_state.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/winkit/mouse_pointer.hpp"

#include <string>
#include <vector>

#include "display/terminal_output.hpp"
#include "screen_rows.hpp"

namespace mk {
namespace {

using test::letters;
using test::row_text;

// Drives terminal_output with recorders in place of its graphics, capture and copy-region hooks.
// Bytes enter through output_text, which also feeds the capture, or through write_raw, which does
// not; the tests then read the text screen, the cursor and the recorders. The config is shared
// state: tests change its emulation and colours after the output is built, and selecting an
// emulation writes back to it. Flags in the recorders steer the routing, so text goes to the
// teletype instead of the screen while graphics are shown.
struct recording_graphics : graphics_text_hook {
    std::string teletype;
    std::vector<int> mode_changes;
    bool shown = false;
    void graphics_teletype(std::uint8_t b) override { teletype += static_cast<char>(b); }
    // Mode 0 turns graphics off and any other mode turns them on, so text sent after a change to
    // mode 0 is routed to the text screen again.
    void graphics_mode_change(int mode) override {
        mode_changes.push_back(mode);
        shown = mode != 0;
    }
    bool graphics_shown() const override { return shown; }
};

struct recording_capture : capture_log {
    std::string bytes;
    void capture_byte(std::uint8_t b) override { bytes += static_cast<char>(b); }
};

// A highlighted region; records what the screen showed when it was cleared.
struct recording_copy_region : copy_region_hook {
    const text_screen* screen = nullptr;
    bool selected = true;
    // One entry for each clear, holding row 1 as it stood at that moment. This shows both how
    // often the region was cleared and whether that came before the byte was written.
    std::vector<std::string> row1_at_clear;
    int released = 0;
    bool copying_selected() const override { return selected; }
    void clear_copy_region() override {
        row1_at_clear.push_back(row_text(*screen, 1));
        // Dropping the flag is what keeps the next byte from clearing the region again.
        selected = false;
    }
    void release_clipboard() override { ++released; }
    void fit_to_screen() override {}
    bool active = false;
    std::vector<std::string> row1_at_abandon;
    bool copying_active() const override { return active; }
    void abandon_marking() override {
        row1_at_abandon.push_back(row_text(*screen, 1));
        active = false;
    }
};

// Member order matters: the console refers to the screen, and the output takes the addresses of
// the hooks and the mouse. The output is therefore declared last, so it is built after them and
// destroyed before them.
struct output_fixture {
    text_screen screen;
    console con{screen};
    config_info_type config;
    recording_graphics graphics;
    recording_capture capture;
    recording_copy_region copy;
    display_state display{con};
    input_queue input;
    mouse_pointer mouse{display, input};
    terminal_output out{con, terminal_settings::of(config),
                        terminal_parts{&graphics, &capture, &copy, &mouse}};

    explicit output_fixture(int emulation = 0) {
        // The output already exists when this body runs, so its settings have to follow the config
        // and not hold a copy of it.
        config.fore_colour = 15;
        config.back_colour = 0;
        config.emulation = static_cast<std::int16_t>(emulation);
        copy.screen = &screen;
        // The recorder starts with a region selected; switching it off keeps the first byte of an
        // ordinary test from clearing one.
        copy.selected = false;
        input.mouse_available = true;
        mouse.attach_mouse();
    }
    void feed(const std::string& s) {
        for (char c : s)
            out.output_text(static_cast<std::uint8_t>(c));
    }
};

TEST(terminal_output, plain_console_without_emulation) {
    struct c_t {
        const char* what;
        std::string in;
        std::vector<std::string> rows_1_2;
        int x, y;
    };
    // Columns and rows count from 1, and the cursor rests after the last glyph. In the last case
    // LF keeps column 3, so c lands there and the cursor ends at column 4 of row 2.
    const std::vector<c_t> cases = {
        {"TAB is a glyph and one column", "\t", {"\t", ""}, 2, 1},
        {"ESC sequences are shown raw", "\033[2J", {"\033[2J", ""}, 5, 1},
        {"CR LF: start of the next row", "ab\r\nc", {"ab", "c"}, 2, 2},
        {"LF alone: same column", "ab\nc", {"ab", "  c"}, 4, 2},
    };
    for (const auto& c : cases) {
        output_fixture f(0);
        f.feed(c.in);
        EXPECT_EQ(test::rows(f.screen, 1, 2), c.rows_1_2) << c.what;
        EXPECT_EQ(f.con.wherex(), c.x) << c.what;
        EXPECT_EQ(f.con.wherey(), c.y) << c.what;
        EXPECT_EQ(f.capture.bytes, c.in) << c.what;
    }
}

TEST(terminal_output, unknown_emulation_shows_nothing_but_captures) {
    output_fixture f(7);
    f.feed("abc\n");
    EXPECT_EQ(row_text(f.screen, 1), "");
    EXPECT_EQ(f.capture.bytes, "abc\n"); // LF handed on as it came
}

TEST(terminal_output, capture_gets_every_byte_even_in_graphics) {
    output_fixture f(1);
    // The row and column in this sequence count from zero: 1;2 puts the b in row 2, column 3.
    f.feed("a\033[1;2Hb\r\n");
    f.graphics.shown = true;
    f.feed("g\n");
    EXPECT_EQ(f.capture.bytes, "a\033[1;2Hb\r\ng\n");
    EXPECT_EQ(f.graphics.teletype, "g\r\n"); // LF goes out as CR LF
    EXPECT_EQ(row_text(f.screen, 2), "  b") << "text screen untouched by graphics text";
}

TEST(terminal_output, copy_region_cleared_before_the_byte_and_mouse_hidden_once) {
    output_fixture f(0);
    f.copy.selected = true;
    f.mouse.show_mouse();
    f.feed("ab");
    // A single entry for two bytes, with row 1 still empty: the region was cleared once, before
    // the a was written.
    EXPECT_EQ(f.copy.row1_at_clear, (std::vector<std::string>{""}));
    EXPECT_FALSE(f.mouse.shown());
    EXPECT_TRUE(f.mouse.hidden_by_output());
    // Showing the pointer does not reset the hidden-by-output mark, so the next byte leaves it
    // visible. Only after clear_hidden_by_output does output hide it again.
    f.mouse.show_mouse();
    f.feed("c");
    EXPECT_TRUE(f.mouse.shown()) << "hidden once, until the mouse shows it again";
    f.mouse.clear_hidden_by_output();
    f.feed("d");
    EXPECT_FALSE(f.mouse.shown());
    f.input.mouse_available = false;
    f.mouse.show_pointer_anyway(); // the keyboard marking's cursor
    f.mouse.clear_hidden_by_output();
    f.feed("e");
    EXPECT_TRUE(f.mouse.shown()) << "without a mouse the pointer is left alone";
    // The mark is set even though the pointer was not hidden.
    EXPECT_TRUE(f.mouse.hidden_by_output());
}

TEST(terminal_output, select_video_emulation_sets_up_the_window) {
    struct c_t {
        int code;
        int bottom;
    };
    // Code 2 leaves row 25 outside the window. Code 9 is no known emulation, yet it is stored and
    // the window is cleared as for 0 and 1.
    for (const c_t c : {c_t{0, 25}, c_t{1, 25}, c_t{2, 24}, c_t{9, 25}}) {
        output_fixture f(0);
        f.out.set_text_mode(0); // 40 columns: GO51 must bring 80 back
        test::fill_rows(f.screen);
        f.config.fore_colour = 14;
        f.config.back_colour = 1;
        f.out.select_video_emulation(static_cast<std::uint8_t>(c.code));
        const text_info i = f.con.info();
        EXPECT_EQ(f.config.emulation, c.code);
        EXPECT_EQ(i.screenwidth, c.code == 2 ? 80 : 40) << c.code;
        EXPECT_EQ(i.winbottom, c.bottom) << c.code;
        // Background 1 in the high four bits and colour 14 in the low ones give 0x1E.
        EXPECT_EQ(i.attribute, 0x1E) << c.code;
        EXPECT_EQ(row_text(f.screen, 1), "") << c.code;
        EXPECT_EQ(test::attr_at(f.screen, 1, 1), 0x1E) << c.code;
    }
}

TEST(terminal_output, go51_text_scrolls_rows_1_to_24_only) {
    output_fixture f(0);
    f.out.select_video_emulation(2);
    test::fill_rows(f.screen);
    // The cursor starts on the window's last row, so the line feed has to scroll.
    f.con.gotoxy(1, 24);
    f.feed("last\r\nnext");
    EXPECT_EQ(row_text(f.screen, 22), letters('w', 80));
    // Row 24 held 80 times x; "last" replaced four of them, leaving 76, and the scroll moved the
    // row up to 23. Row 25 keeps its y letters because it lies outside the window.
    EXPECT_EQ(row_text(f.screen, 23), "last" + letters('x', 76));
    EXPECT_EQ(row_text(f.screen, 24), "next");
    EXPECT_EQ(row_text(f.screen, 25), letters('y', 80));
}

TEST(terminal_output, nothing_changes_while_graphics_show) {
    output_fixture f(1);
    f.feed("keep");
    f.graphics.shown = true;
    f.out.select_video_emulation(2);
    EXPECT_EQ(f.config.emulation, 1);
    EXPECT_EQ(row_text(f.screen, 1), "keep");
    EXPECT_EQ(f.out.save_screen(), 0);
    EXPECT_FALSE(f.out.has_saved_screen());
}

TEST(terminal_output, set_text_mode) {
    struct c_t {
        const char* what;
        int emulation;
        int mode_id;
        int width, height, bottom, max_x;
    };
    const std::vector<c_t> cases = {
        {"0: 40 columns", 0, 0, 40, 25, 25, 40},
        {"1: 80 by 25", 1, 1, 80, 25, 25, 80},
        {"1 with GO51: 24-row window", 2, 1, 80, 25, 24, 80},
        {"2: 50 rows", 0, 2, 80, 50, 50, 80},
        {"7: mode kept, window cleared", 0, 7, 40, 25, 25, 40},
    };
    for (const auto& c : cases) {
        output_fixture f(c.emulation);
        // Starting at 40 columns makes a switch to 80 visible, and gives mode 7, which changes no
        // size, a width to keep.
        f.out.set_text_mode(0);
        f.feed("x");
        f.config.fore_colour = 12;
        f.config.back_colour = 4;
        f.out.set_text_mode(static_cast<std::int16_t>(c.mode_id));
        const text_info i = f.con.info();
        EXPECT_EQ(i.screenwidth, c.width) << c.what;
        EXPECT_EQ(i.screenheight, c.height) << c.what;
        EXPECT_EQ(i.winbottom, c.bottom) << c.what;
        EXPECT_EQ(f.out.max_x(), c.max_x) << c.what;
        EXPECT_EQ(row_text(f.screen, 1), "") << c.what;
        // Background 4 and colour 12 give 0x4C, so the clearing used the colours set just before
        // the call.
        EXPECT_EQ(test::attr_at(f.screen, 1, 1), 0x4C) << c.what;
    }
}

TEST(terminal_output, set_text_mode_closes_graphics_first) {
    output_fixture f(0);
    f.graphics.shown = true;
    f.out.set_text_mode(1);
    // Graphics are closed by a single change to mode 0. The recorder then reports them gone, which
    // lets the t below reach the text screen.
    EXPECT_EQ(f.graphics.mode_changes, (std::vector<int>{0}));
    EXPECT_FALSE(f.out.graphics_shown());
    f.feed("t");
    EXPECT_EQ(row_text(f.screen, 1), "t");
}

TEST(terminal_output, set_text_attr_stores_without_clearing) {
    output_fixture f(0);
    f.feed("ab");
    f.out.set_text_attr(0x8E, 9); // blink yellow on blue (9 & 7)
    f.feed("c");
    EXPECT_EQ(row_text(f.screen, 1), "abc");
    // Blink 0x80, background 1 as 0x10 and colour 0x0E make 0x9E. The config keeps the 9 unmasked;
    // only the attribute is cut to three background bits.
    EXPECT_EQ(test::attr_at(f.screen, 3, 1), 0x9E);
    EXPECT_EQ(f.config.fore_colour, 0x8E);
    EXPECT_EQ(f.config.back_colour, 9);
}

TEST(terminal_output, save_and_restore_the_whole_screen) {
    output_fixture f(1);
    f.out.set_text_mode(0);
    test::fill_rows(f.screen);
    f.con.window(2, 3, 30, 10);
    // The position is relative to the window: column 3, row 2 in a window starting at column 2,
    // row 3 is column 4, row 4 of the screen.
    f.con.gotoxy(3, 2);
    f.con.textattr(0x3B);
    const text_info before = f.con.info();
    ASSERT_EQ(f.out.save_screen(), 1);
    // Moving from 40 by 25 to 80 by 50 means the restore must bring back the mode and size as well
    // as the text.
    f.out.set_text_mode(2); // the screen saver's work in between
    f.feed("scribble");
    f.out.restore_screen();
    const text_info after = f.con.info();
    EXPECT_EQ((std::vector<int>{after.currmode, after.screenwidth, after.winleft, after.wintop,
                                after.winright, after.winbottom, after.curx, after.cury,
                                after.attribute}),
              (std::vector<int>{before.currmode, before.screenwidth, before.winleft, before.wintop,
                                before.winright, before.winbottom, before.curx, before.cury,
                                before.attribute}));
    EXPECT_EQ(row_text(f.screen, 1), letters('a', 40));
    EXPECT_EQ(row_text(f.screen, 25), letters('y', 40));
    EXPECT_FALSE(f.out.has_saved_screen());
    // A second restore has nothing to put back and changes nothing.
    f.feed("Q");
    f.out.restore_screen();
    // Counted from zero, 3,3 is the restored cursor's place, column 4, row 4. The Q would be gone
    // if the second restore had put the old screen back.
    EXPECT_EQ(f.screen.at(3, 3).ch, 'Q');
}

TEST(terminal_output, sequence_continues_after_emulation_change) {
    output_fixture f(1);
    // Leaves the VT100 parser inside a sequence with the digit 1 taken in.
    f.feed("\033[1");
    f.config.emulation = 0; // the settings dialog changes only the routing
    f.feed("xy");
    EXPECT_EQ(row_text(f.screen, 1), "xy");
    f.config.emulation = 2;
    f.feed("\033A");
    f.config.emulation = 1;
    // The VT100 parser resumes and reads 10;5H in all, which is row 11, column 6 counted from 1.
    // Neither "xy" nor the GO51 bytes reached it in between.
    f.feed("0;5H");
    EXPECT_EQ(f.con.wherex(), 6);
    EXPECT_EQ(f.con.wherey(), 11);
    f.config.emulation = 2;
    // The GO51 sequence begun by ESC A gets its two bytes, column then row, both from zero: 3 and
    // 4 give column 4, row 5.
    f.feed("\x03\x04");
    EXPECT_EQ(f.con.wherex(), 4);
    EXPECT_EQ(f.con.wherey(), 5);
}

// A marking in progress is abandoned, and a selected region cleared, before
// the first byte changes the screen: the Dragon's text and a PC command's
// output alike.
TEST(terminal_output, a_marking_is_abandoned_and_a_region_cleared_before_any_output) {
    const struct {
        const char* what;
        bool raw;
    } ways[] = {{"terminal text", false}, {"command output", true}};
    for (const auto& w : ways) {
        output_fixture f(0);
        const auto show = [&](const std::string& s) {
            if (w.raw)
                f.out.write_raw(test::bytes_of(s));
            else
                f.feed(s);
        };
        f.copy.active = true;
        show("ab");
        // One entry for two bytes, taken while the row was empty: the marking was abandoned before
        // the a, and not again at the b.
        EXPECT_EQ(f.copy.row1_at_abandon, (std::vector<std::string>{""})) << w.what;
        EXPECT_TRUE(f.copy.row1_at_clear.empty()) << w.what;
        f.copy.selected = true;
        show("c");
        // The row already held "ab" but not the c, so the clear came between them.
        EXPECT_EQ(f.copy.row1_at_clear, (std::vector<std::string>{"ab"})) << w.what;
        EXPECT_EQ(f.copy.row1_at_abandon.size(), 1u) << w.what;
        EXPECT_TRUE(f.mouse.hidden_by_output()) << w.what;
    }
}

TEST(terminal_output, write_raw_turns_lone_lf_into_cr_lf) {
    struct c_t {
        const char* what;
        std::vector<std::string> chunks;
        std::vector<std::string> rows_1_3;
    };
    // In the split case the LF opens a new call, so the output has to remember the CR from the
    // call before. Taking that LF as a lone one must not add a row.
    const std::vector<c_t> cases = {
        {"lone LF", {"ab\ncd"}, {"ab", "cd", ""}},
        {"CR LF kept", {"ab\r\ncd"}, {"ab", "cd", ""}},
        {"CR and LF in two chunks", {"ab\r", "\ncd"}, {"ab", "cd", ""}},
        {"ESC is not interpreted", {"\033[2J"}, {"\033[2J", "", ""}},
    };
    for (const auto& c : cases) {
        // VT100 is selected, so the ESC row shows that raw output goes past the emulation.
        output_fixture f(1);
        for (const auto& chunk : c.chunks)
            f.out.write_raw(test::bytes_of(chunk));
        EXPECT_EQ(test::rows(f.screen, 1, 3), c.rows_1_3) << c.what;
        EXPECT_EQ(f.capture.bytes, "") << c.what;
    }
    output_fixture f(0);
    f.graphics.shown = true;
    f.out.write_raw(test::bytes_of("x\ny"));
    EXPECT_EQ(f.graphics.teletype, "x\r\ny");
}

TEST(terminal_output, close_video_ctrl_releases_the_clipboard) {
    output_fixture f(0);
    f.out.close_video_ctrl();
    EXPECT_EQ(f.copy.released, 1);
    // Built with no hooks, this output must still write text and close without calling one.
    terminal_output bare(f.con, terminal_settings::of(f.config)); // no hooks at all
    bare.output_text('z');
    bare.close_video_ctrl();
    EXPECT_EQ(row_text(f.screen, 1), "z");
}

} // namespace
} // namespace mk
