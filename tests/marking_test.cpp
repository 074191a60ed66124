// Marking with the mouse and with the keyboard, through the copy region:
// press-drag-release, a click, the right button, text output during a drag,
// graphics and no mouse; the marking cursor's moves, wraps, Enter, Esc and
// the letters that act as arrows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "config/config_info.hpp"
#include "config/terminal_settings.hpp"
#include "display/copy_region.hpp"
#include "display/file_prompts.hpp"
#include "display/terminal_output.hpp"
#include "keyboard/keyboard_marking.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "ui/mouse_handler.hpp"

namespace mk {
namespace {

struct no_prompts final : file_prompts {
    file_handle open_save_file(std::string_view, const char*) override { return nullptr; }
    void message_box(std::string_view, std::string_view) override {}
};

// A graphics screen that is shown or not as the test says.
struct switched_graphics final : graphics_text_hook {
    bool shown = false;
    void graphics_teletype(std::uint8_t) override {}
    void graphics_mode_change(int mode) override { shown = mode != 0; }
    bool graphics_shown() const override { return shown; }
};

struct marking_rig {
    text_screen screen;
    console con{screen};
    config_info_type config{};
    display_state display{con};
    input_queue input;
    mouse_pointer mouse{display, input};
    no_prompts prompts;
    switched_graphics graphics;
    text_mode_width width;
    copy_region region{screen, width, mouse, prompts};
    terminal_output terminal{con, terminal_settings::of(config),
                             terminal_parts{&graphics, nullptr, &region, &mouse, &width}};
    mouse_handler handler{mouse, region, graphics};
    keyboard_marking keys{region, mouse, screen};

    marking_rig() {
        terminal.set_text_mode(1);
        input.mouse_available = true;
        mouse.attach_mouse();
        mouse.show_mouse();
        for (int x = 0; x < 80; ++x)
            screen.set(x, 5, cell{static_cast<std::uint8_t>('a' + x % 26), 0x07});
    }
    // The pump's part: the pointer follows the mouse once it has reported.
    void pump() {
        if (input.mouse.reported()) display.move_pointer(input.mouse.col(), input.mouse.row());
    }
    // The main loop's mouse step after the mouse reported (x, y, buttons).
    void mouse_at(int x, int y, std::uint8_t buttons) {
        report(mouse_report{x, y, buttons, 0, 0, true});
    }
    void report(const mouse_report& r) {
        input.push(r);
        pump();
        if (handler.mouse_event() == 1) handler.process_mouse_event();
    }
    std::string lit(int y) const {
        std::string out;
        for (int x = 0; x < 80; ++x)
            out += screen.at(x, y).attr == 0x78 ? '#' : '.';
        while (!out.empty() && out.back() == '.')
            out.pop_back();
        return out;
    }
    std::string copied() {
        region.copy_selected_region(1);
        std::int16_t size = 0;
        const std::uint8_t* d = region.get_clipboard_data(&size);
        return d ? std::string(reinterpret_cast<const char*>(d), static_cast<std::size_t>(size))
                 : "";
    }
};

TEST(mouse_marking, press_move_three_cells_release_selects_the_region) {
    marking_rig t;
    t.mouse_at(10, 5, 0);
    t.mouse_at(10, 5, mouse_button::left); // the press: starts at the stored cell
    EXPECT_TRUE(t.handler.marking());
    EXPECT_FALSE(t.display.pointer().shown) << "hidden while marking";
    t.mouse_at(11, 5, mouse_button::left);
    t.mouse_at(13, 5, mouse_button::left);
    EXPECT_EQ(t.lit(5), "..........###");
    t.mouse_at(13, 5, 0);
    EXPECT_FALSE(t.handler.marking());
    EXPECT_TRUE(t.region.copying_selected());
    EXPECT_TRUE(t.display.pointer().shown);
    EXPECT_EQ(t.copied(), "klmn\r\n");
}

// A button report carries its own cell: the press starts the region there
// and the release ends it there, with no motion report before either (the
// first press after start-up; a terminal that reports motion only while a
// button is held).
TEST(mouse_marking, a_button_report_is_a_move_to_its_cell_first) {
    struct report_case {
        const char* what;
        std::vector<mouse_report> reports;
        const char* copied;
        const char* lit_while_held; // row 5 before the release
    };
    const report_case cases[] = {
        {"the first press after start-up",
         {{10, 5, mouse_button::left, 1, 0, false},
          {13, 5, mouse_button::left, 0, 0, true},
          {13, 5, 0, 0, 0, false}},
         "klmn\r\n",
         "..........###"},
        {"a press after a click elsewhere, with no motion between",
         {{20, 5, mouse_button::left, 1, 0, false},
          {20, 5, 0, 0, 0, false},
          {4, 5, mouse_button::left, 1, 0, false},
          {6, 5, mouse_button::left, 0, 0, true},
          {6, 5, 0, 0, 0, false}},
         "efg\r\n",
         "....##"},
        {"a release on a cell no motion report named",
         {{3, 5, mouse_button::left, 1, 0, false},
          {5, 5, mouse_button::left, 0, 0, true},
          {8, 5, 0, 0, 0, false}},
         "defghi\r\n",
         "...##"},
        {"a press on another row than the last report",
         {{0, 0, 0, 0, 0, true},
          {70, 5, mouse_button::left, 1, 0, false},
          {75, 5, mouse_button::left, 0, 0, true},
          {75, 5, 0, 0, 0, false}},
         "stuvwx\r\n",
         "......................................................................#####"},
    };
    for (const auto& c : cases) {
        marking_rig t;
        for (std::size_t i = 0; i + 1 < c.reports.size(); ++i)
            t.report(c.reports[i]);
        EXPECT_TRUE(t.handler.marking()) << c.what;
        EXPECT_EQ(t.lit(5), c.lit_while_held) << c.what;
        t.report(c.reports.back());
        EXPECT_FALSE(t.handler.marking()) << c.what;
        EXPECT_EQ(t.copied(), c.copied) << c.what;
    }
}

// Until the mouse has reported, the terminal has not said where it is: the
// pointer, shown since start-up, is not drawn in the middle of the screen.
TEST(mouse_marking, no_pointer_drawn_before_the_first_report) {
    marking_rig t;
    t.pump();
    EXPECT_EQ(t.handler.mouse_event(), 0);
    EXPECT_TRUE(t.mouse.shown());
    EXPECT_FALSE(t.display.pointer().shown);
    EXPECT_EQ(t.mouse.get_mpos().row, 13) << "the driver still has it in the middle";
    EXPECT_EQ(t.mouse.get_mpos().col, 41);
    t.mouse_at(30, 9, 0);
    EXPECT_EQ(t.display.pointer(), (pointer_state{true, 30, 9}));
}

TEST(mouse_marking, a_click_without_moving_selects_one_cell_unlit) {
    marking_rig t;
    t.mouse_at(4, 5, 0);
    t.mouse_at(4, 5, mouse_button::left);
    t.mouse_at(4, 5, 0);
    EXPECT_TRUE(t.region.copying_selected());
    EXPECT_EQ(t.lit(5), "");
}

TEST(mouse_marking, the_right_button_ends_or_restarts_a_marking) {
    marking_rig t;
    t.mouse_at(2, 5, 0);
    t.mouse_at(2, 5, mouse_button::left);
    t.mouse_at(6, 5, mouse_button::left);
    t.mouse_at(6, 5, mouse_button::both); // right while left held: starts afresh at (2,5)
    EXPECT_TRUE(t.handler.marking());
    t.mouse_at(6, 5, mouse_button::left); // right let go, left still held: starts again
    t.mouse_at(6, 5, 0);
    EXPECT_FALSE(t.handler.marking());
    t.mouse_at(8, 5, mouse_button::right); // right click with the left up ends a marking
    EXPECT_FALSE(t.handler.marking());
    EXPECT_TRUE(t.region.copying_selected());
}

TEST(mouse_marking, text_output_hides_the_pointer_and_the_next_move_abandons_the_drag) {
    marking_rig t;
    t.mouse_at(2, 5, 0);
    t.mouse_at(2, 5, mouse_button::left);
    t.mouse_at(5, 5, mouse_button::left);
    t.terminal.output_text('Z');
    EXPECT_FALSE(t.display.pointer().shown);
    t.mouse_at(7, 5, mouse_button::left);
    EXPECT_TRUE(t.display.pointer().shown);
    EXPECT_FALSE(t.handler.marking());
    EXPECT_FALSE(t.region.copying_selected());
}

TEST(mouse_marking, graphics_and_no_mouse_ignore_it) {
    marking_rig t;
    t.graphics.shown = true;
    t.mouse_at(2, 5, mouse_button::left);
    EXPECT_FALSE(t.handler.marking());
    t.graphics.shown = false;
    t.input.mouse_available = false;
    t.input.push(mouse_report{3, 5, 0, 0, 0, true});
    EXPECT_EQ(t.handler.mouse_event(), 0);
    t.input.push(mouse_report{3, 5, mouse_button::left, 1, 0, false});
    EXPECT_EQ(t.handler.mouse_event(), 0);
}

TEST(keyboard_marking, moves_and_wraps_within_the_screen) {
    marking_rig t;
    t.keys.set_keyboard_marking();
    EXPECT_TRUE(t.keys.marking());
    EXPECT_TRUE(t.display.pointer().shown);
    const struct {
        std::uint8_t key;
        int x, y;
    } steps[] = {
        {0x4B, 0, 0},  // Left at the top-left stays
        {0x48, 0, 0},  // Up at the top stays
        {0x4D, 1, 0},  // Right
        {0x4B, 0, 0},  // Left
        {0x4B, 0, 0},  // stays
        {0x50, 0, 1},  // Down
        {0x4B, 79, 0}, // Left at column 0: last column of the row above
        {0x4D, 0, 1},  // Right at the last column: column 0 of the row below
        {'K', 79, 0},  // K acts as Left
        {'P', 79, 1},  // P as Down
        {'x', 79, 1},  // anything else: no move
    };
    for (const auto& s : steps) {
        t.keys.process_mark_key(s.key);
        EXPECT_EQ(t.keys.key_x(), s.x) << "key " << int(s.key);
        EXPECT_EQ(t.keys.key_y(), s.y) << "key " << int(s.key);
        EXPECT_EQ(t.display.pointer().col, s.x);
        EXPECT_EQ(t.display.pointer().row, s.y);
    }
    for (int i = 0; i < 30; ++i)
        t.keys.process_mark_key(0x50);
    for (int i = 0; i < 5; ++i)
        t.keys.process_mark_key(0x4D);
    EXPECT_EQ(t.keys.key_x(), 79) << "the bottom-right cell stays";
    EXPECT_EQ(t.keys.key_y(), 24);
}

TEST(keyboard_marking, enter_three_rights_enter_selects_and_esc_leaves_nothing) {
    marking_rig t;
    t.keys.set_keyboard_marking();
    for (int i = 0; i < 5; ++i)
        t.keys.process_mark_key(0x50);
    t.keys.process_mark_key(0x4D);
    t.keys.process_mark_key(0x0D);
    for (int i = 0; i < 3; ++i)
        t.keys.process_mark_key(0x4D);
    EXPECT_EQ(t.lit(5), ".###");
    t.keys.process_mark_key(0x0D);
    EXPECT_FALSE(t.keys.marking());
    EXPECT_TRUE(t.region.copying_selected());
    EXPECT_EQ(t.copied(), "bcde\r\n");

    t.keys.set_keyboard_marking();
    EXPECT_EQ(t.lit(5), "") << "a new marking takes the old highlight off";
    t.keys.process_mark_key(0x0D);
    t.keys.process_mark_key(0x4D);
    t.keys.process_mark_key(0x1B);
    EXPECT_FALSE(t.keys.marking());
    EXPECT_FALSE(t.region.copying_selected());
    EXPECT_EQ(t.lit(0), "");
    EXPECT_TRUE(t.mouse.hidden_by_output());
}

TEST(keyboard_marking, text_written_sends_the_next_key_to_the_top_left) {
    marking_rig t;
    t.keys.set_keyboard_marking();
    t.keys.process_mark_key(0x50);
    t.keys.process_mark_key(0x0D);
    t.keys.process_mark_key(0x4D);
    t.terminal.output_text('!');
    t.keys.process_mark_key(0x4D);
    EXPECT_EQ(t.keys.key_x(), 1);
    EXPECT_EQ(t.keys.key_y(), 0);
    t.keys.process_mark_key(0x0D); // a first corner again, not the end
    EXPECT_TRUE(t.keys.marking());
}

} // namespace
} // namespace mk
