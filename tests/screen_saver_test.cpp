// The screen saver on a fake clock: the deadline, the steps and their
// colours, the text file's rules, the failures that keep it away, and the
// text screen restored exactly.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "display/idle_screen_saver.hpp"
#include "display/terminal_output.hpp"
#include "fakes/fake_clock.hpp"
#include "graphics_rig.hpp"
#include "platform/idle_waiter.hpp"
#include "screen_rows.hpp"

namespace mk {
namespace {

// Stands in for the program's idle wait: it neither sleeps nor reacts to activity, and only keeps
// the due times the saver hands to wake_by, so a test can check when the saver wants its next
// pass.
struct recording_idle final : idle_waiter {
    // Due times in clock milliseconds, oldest first; back() is the latest one asked for.
    std::vector<std::uint64_t> wakes;
    void activity() override {}
    void wait_idle(int) override {}
    void wake_by(std::uint64_t due_ms) override { wakes.push_back(due_ms); }
};

// Runs a real saver, terminal and graphics library on a clock that moves only when a test advances
// it. The saver is built last, in the constructor body, and works on the fixture's own members, so
// what it does shows in display, graphics and terminal.
class saver_fixture {
  public:
    // The process id and the counter give each fixture its own directory, so fixtures in one
    // process, or test processes running side by side, do not share an s_save.txt. With with_file
    // false the directory exists but holds no file.
    explicit saver_fixture(const std::string& text, bool with_file = true,
                           std::string font = stroked_font::triplex_path)
        : dir_(testing::TempDir() + "saver_" + std::to_string(::getpid()) + "_" +
               std::to_string(++counter())) {
        std::filesystem::create_directories(dir_);
        if (with_file) write_text(text);
        config.load_defaults();
        // The text file is given as a function that returns its path, the font as a plain path; a
        // font path that does not exist selects the bitmap font.
        saver = std::make_unique<idle_screen_saver>(
            terminal, graphics, clock, idle,
            idle_screen_saver::files{[this] { return std::optional(dir_ + "/s_save.txt"); },
                                     std::move(font)});
    }
    ~saver_fixture() { std::filesystem::remove_all(dir_); }

    // Binary mode keeps CR, LF and 0x1A as given on any platform. The temporary stream closes at
    // the end of the statement, so the file is complete before the next idle pass reads it.
    void write_text(const std::string& text) {
        std::ofstream(dir_ + "/s_save.txt", std::ios::binary) << text;
    }
    // Activity, then an idle pass after the deadline: the saver shows.
    void start() {
        // An argument of 1 reports activity and sets the deadline; 0 is an idle pass, which may
        // start the saver or make a step.
        saver->screen_saver(1);
        // The extra millisecond is needed: at exactly 600 s the deadline is reached but not yet
        // past, and the saver stays away.
        clock.advance(600 * 1000 + 1);
        saver->screen_saver(0);
    }
    // One idle pass with the next step due.
    void step() {
        // Advancing by exactly one step length makes one step due, so each call handles one drawn
        // character, one blank or one rewind.
        clock.advance(idle_screen_saver::step_ms);
        saver->screen_saver(0);
    }
    // The colours in the strip's rightmost columns (where the newest
    // character is drawn), background left out.
    std::set<int> right_end_colours(int columns = 40) const {
        // Colour 0 is the background and is skipped, so an empty set means that nothing is drawn
        // in those columns. Both the first and the last row of the strip are looked at.
        std::set<int> out;
        const frame_buffer& f = display.frame();
        for (int y = saver->top_y(); y <= saver->top_y() + saver->height(); ++y)
            for (int x = f.width() - columns; x < f.width(); ++x)
                if (f.pixel(x, y) != 0) out.insert(f.pixel(x, y));
        return out;
    }
    // Counts the non-background pixels of the whole frame; tests compare two counts to tell
    // whether a pass drew anything.
    std::size_t drawn_pixels() const {
        std::size_t n = 0;
        const frame_buffer& f = display.frame();
        for (int y = 0; y < f.height(); ++y)
            for (int x = 0; x < f.width(); ++x)
                n += f.pixel(x, y) != 0;
        return n;
    }

    text_screen screen;
    console con{screen};
    display_state display{con};
    graphics_library graphics{display, test::console_glyphs()};
    config_info_type config;
    // The Dragon's graphics screen, shown or not as the test says.
    struct switched_graphics final : graphics_text_hook {
        // A test may set this directly, or a mode change does: any mode but 0 counts as shown.
        bool shown = false;
        void graphics_teletype(std::uint8_t) override {}
        void graphics_mode_change(int mode) override { shown = mode != 0; }
        bool graphics_shown() const override { return shown; }
    } dragon_graphics;
    terminal_output terminal{con, terminal_settings::of(config), terminal_parts{&dragon_graphics}};
    manual_clock clock;
    recording_idle idle;
    std::unique_ptr<idle_screen_saver> saver;

  private:
    // The static lives as long as the process, so the number grows with each fixture, also when
    // one test builds several of them in a loop.
    static int& counter() {
        static int n = 0;
        return n;
    }
    std::string dir_;
};

// Walks up to the deadline from below: 599 s and exactly 600 s leave the text screen, and one
// millisecond more starts the saver in 640 by 480 graphics.
TEST(screen_saver, starts_after_600_idle_seconds) {
    saver_fixture f("Hello ");
    f.saver->screen_saver(1);
    EXPECT_EQ(f.saver->time_to_save(), 600);
    f.clock.advance(599 * 1000);
    f.saver->screen_saver(0);
    EXPECT_FALSE(f.saver->saver_active()) << "599 s";
    f.clock.advance(1000);
    f.saver->screen_saver(0);
    EXPECT_FALSE(f.saver->saver_active()) << "600 s: not yet past the deadline";
    f.clock.advance(1);
    f.saver->screen_saver(0);
    EXPECT_TRUE(f.saver->saver_active()) << "just past 600 s";
    EXPECT_EQ(f.display.shown(), shown_screen::graphics);
    EXPECT_EQ(f.display.frame().width(), 640);
    EXPECT_EQ(f.display.frame().height(), 480);
}

// Switched on before any key or link byte has come (the settings dialog
// right after start-up): the idle time counts from start-up, not from zero.
TEST(screen_saver, idle_time_counts_from_start_up_before_any_activity) {
    saver_fixture f("Hello ");
    EXPECT_EQ(f.saver->time_to_save(), 600);
    f.clock.advance(1000);
    f.saver->screen_saver(0);
    EXPECT_FALSE(f.saver->saver_active()) << "started at once, without any idle time";
    f.clock.advance(599 * 1000);
    f.saver->screen_saver(0);
    EXPECT_FALSE(f.saver->saver_active()) << "600 s after start-up: not yet past the deadline";
    f.clock.advance(1);
    f.saver->screen_saver(0);
    EXPECT_TRUE(f.saver->saver_active()) << "just past 600 s after start-up";
}

// Activity at 0 s puts the deadline at 600 s, and activity at 500 s moves it to 1100 s. The idle
// pass at 700 s is past the first deadline but not the second, so nothing may start.
TEST(screen_saver, activity_moves_the_deadline_on) {
    saver_fixture f("Hello ");
    f.saver->screen_saver(1);
    f.clock.advance(500 * 1000);
    f.saver->screen_saver(1);
    EXPECT_EQ(f.saver->time_to_save(), 1100);
    f.clock.advance(200 * 1000);
    f.saver->screen_saver(0);
    EXPECT_FALSE(f.saver->saver_active());
}

// The text screen, its window, cursor, attribute and mode come back exactly.
TEST(screen_saver, activity_restores_the_text_screen_exactly) {
    saver_fixture f("Hello there ");
    // The mode, window, cursor and attribute are all set away from the usual values, so a restore
    // that merely reset the console would fail the comparisons below.
    f.con.textmode(console::mode_40x25);
    test::fill_rows(f.screen);
    f.con.window(3, 2, 30, 20);
    f.con.gotoxy(5, 7);
    f.con.textattr(0x1E);
    const auto before_rows = test::rows(f.screen, 1, 25);
    const text_info before = f.con.info();
    f.start();
    // The text has 12 characters, so 20 steps run through it, rewind at the 13th and draw again
    // before the activity comes.
    for (int i = 0; i < 20; ++i)
        f.step();
    f.saver->screen_saver(1);
    EXPECT_FALSE(f.saver->saver_active());
    EXPECT_EQ(f.display.shown(), shown_screen::text);
    EXPECT_EQ(test::rows(f.screen, 1, 25), before_rows);
    const text_info after = f.con.info();
    EXPECT_EQ(after.currmode, before.currmode);
    EXPECT_EQ(after.screenwidth, 40);
    EXPECT_EQ(after.winleft, before.winleft);
    EXPECT_EQ(after.wintop, before.wintop);
    EXPECT_EQ(after.winright, before.winright);
    EXPECT_EQ(after.winbottom, before.winbottom);
    EXPECT_EQ(after.curx, before.curx);
    EXPECT_EQ(after.cury, before.cury);
    EXPECT_EQ(after.attribute, 0x1E);
    // The copy taken when the saver started must be given back once it is restored.
    EXPECT_FALSE(f.terminal.has_saved_screen());
}

// The height is 3 * 32 + 24 = 120 rows and the top is 239 - 60 = 179 in whole numbers, so rows 0
// to 178 must stay background.
TEST(screen_saver, strip_in_the_middle_in_triple_size_triplex) {
    saver_fixture f("A");
    f.start();
    EXPECT_EQ(f.saver->height(), 3 * 32 + 24);
    EXPECT_EQ(f.saver->top_y(), 479 / 2 - (3 * 32 + 24) / 2);
    f.step();
    // 'A' at the right edge in the default colour (the mode's highest).
    EXPECT_EQ(f.right_end_colours(60), (std::set<int>{15}));
    for (int y = 0; y < f.saver->top_y(); ++y)
        for (int x = 0; x < 640; ++x)
            ASSERT_EQ(f.display.frame().pixel(x, y), 0) << "nothing above the strip";
}

// "H", "i", blank, "there", CR LF: the letters before the first blank in
// the default colour, then 2 from the blank, 3 from the LF (the CR
// skipped), and the file starts again.
TEST(screen_saver, colours_change_at_blanks) {
    // Nine steps read the ten bytes, because the CR is passed over within the step that reads the
    // LF. The tenth step finds the end and only rewinds, and the eleventh draws the H again.
    saver_fixture f("Hi there\r\n");
    f.start();
    struct expect_step {
        const char* what;
        // Stays 1 until the first blank although the letters are drawn in 15: the counter takes
        // effect only when a blank sets the colour.
        int c_colour;
        std::set<int> right_end; // colours at the strip's right end after the step
    };
    const expect_step steps[] = {
        {"H", 1, {15}}, {"i", 1, {15}}, {"blank", 2, {}},
        {"t", 2, {2}},  {"h", 2, {2}},  {"e", 2, {2}},
        {"r", 2, {2}},  {"e", 2, {2}},  {"LF as a blank", 3, {}},
    };
    for (const auto& s : steps) {
        f.step();
        EXPECT_EQ(f.saver->c_colour(), s.c_colour) << s.what;
        EXPECT_EQ(f.right_end_colours(16), s.right_end) << s.what;
    }
    // A rewind must not scroll or draw, so the count is taken just before it.
    const std::size_t before_rewind = f.drawn_pixels();
    f.step();
    EXPECT_EQ(f.drawn_pixels(), before_rewind) << "the end: rewound, nothing drawn";
    f.step();
    EXPECT_EQ(f.right_end_colours(16), (std::set<int>{3})) << "H again, in colour 3";
}

// Sixteen blanks pass through the 14 colours 2 to 15 and go on with 2 and 3; 0, the background,
// and 1 are left out of the cycle.
TEST(screen_saver, colours_run_2_to_15_then_2_again) {
    saver_fixture f(std::string(16, ' '));
    f.start();
    std::vector<int> set_at_blanks;
    for (int i = 0; i < 16; ++i) {
        f.step();
        set_at_blanks.push_back(f.graphics.getcolor());
    }
    EXPECT_EQ(set_at_blanks,
              (std::vector<int>{2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 2, 3}));
}

// Each showing makes two steps, a letter and a blank. The first blank sets 2, so the one in the
// second showing must set 3; a saver that began its colours anew would set 2 again.
TEST(screen_saver, colour_carries_over_to_the_next_showing) {
    saver_fixture f("a b c ");
    f.start();
    f.step();
    f.step(); // the first blank: 2
    EXPECT_EQ(f.saver->c_colour(), 2);
    f.saver->screen_saver(1);
    f.clock.advance(601 * 1000);
    f.saver->screen_saver(0);
    ASSERT_TRUE(f.saver->saver_active());
    f.step();
    f.step();
    EXPECT_EQ(f.saver->c_colour(), 3);
    EXPECT_EQ(f.graphics.getcolor(), 3);
}

// The colour counter tells how a byte was taken: it rises at a blank and stays for a drawn
// character or the end. With "a", 0x1A, blank, "b" the third step draws "a" again and gives 1; had
// 0x1A not ended the file, that step would reach the blank and give 2. The lone 0x80 gives 2, then
// 2 at the rewind, then 3.
TEST(screen_saver, file_bytes_as_text) {
    struct c_t {
        const char* what;
        std::string text;
        std::vector<int> c_colours; // after each step
    };
    const c_t cases[] = {
        {"0x1A ends the file", std::string("a\x1A b", 4), {1, 1, 1}},
        {"0xFF ends the file", "a\xFF b", {1, 1, 1}},
        {"0xE9 is a blank", "a\xE9", {1, 2, 2}},
        {"a TAB is a blank", "\tb", {2, 2, 2}},
        {"0x7F is drawn, not a blank", "\x7F", {1, 1, 1}},
        {"0x80 is a blank", "\x80", {2, 2, 3}},
        {"CR is skipped, not a blank", "\r\ra", {1, 1, 1}},
    };
    for (const auto& c : cases) {
        // A fresh fixture for each case, because the colour counter carries over between showings
        // of the same saver.
        saver_fixture f(c.text);
        f.start();
        std::vector<int> seen;
        for (std::size_t i = 0; i < c.c_colours.size(); ++i) {
            f.step();
            seen.push_back(f.saver->c_colour());
        }
        EXPECT_EQ(seen, c.c_colours) << c.what;
    }
}

// A pass that comes too early must return without drawing and leave the due time as it was. Were
// the wait counted anew at each pass, frequent passes would hold the next character back for good.
TEST(screen_saver, steps_wait_100_ms_without_sleeping) {
    saver_fixture f("abcdef");
    f.start();
    f.saver->screen_saver(0); // the first step is due at once
    const std::size_t after_one = f.drawn_pixels();
    ASSERT_GT(after_one, 0u);
    ASSERT_FALSE(f.idle.wakes.empty());
    const std::uint64_t due = f.idle.wakes.back();
    EXPECT_EQ(due, f.clock.now_ms() + idle_screen_saver::step_ms);
    f.clock.advance(99);
    f.saver->screen_saver(0);
    EXPECT_EQ(f.drawn_pixels(), after_one) << "not yet due";
    EXPECT_EQ(f.idle.wakes.back(), due) << "the idle wait is told when";
    f.clock.advance(1);
    f.saver->screen_saver(0);
    EXPECT_NE(f.drawn_pixels(), after_one) << "due: the next character";
}

TEST(screen_saver, the_strip_scrolls_left_by_the_character_width) {
    saver_fixture f("I");
    f.start();
    f.step();
    // Measured while the saver shows, so the width is that of the font and size it left set in the
    // shared graphics library.
    const int w = f.graphics.textwidth("I");
    std::vector<std::uint8_t> first(f.graphics.imagesize(640 - w, 0, 639, 479));
    f.graphics.getimage(640 - w, 0, 639, 479, first);
    f.step(); // the end: rewind
    f.step(); // I again
    // Both images are w columns wide and full height, so the buffers compare byte for byte. The
    // second is read w columns further left, from 640 - 2w to 639 - w.
    std::vector<std::uint8_t> moved(first.size());
    f.graphics.getimage(640 - 2 * w, 0, 639 - w, 479, moved);
    EXPECT_EQ(moved, first) << "the first I moved left by its width";
}

// The deadline has passed here, so only the shown Dragon graphics hold the saver back, and no
// screen copy may be taken either.
TEST(screen_saver, never_while_the_dragon_graphics_show) {
    saver_fixture f("Hello ");
    f.dragon_graphics.shown = true;
    f.start();
    EXPECT_FALSE(f.saver->saver_active());
    EXPECT_FALSE(f.terminal.has_saved_screen());
    EXPECT_EQ(f.display.shown(), shown_screen::text);
}

// Without the file the saver never starts, every idle pass tries again,
// and each try gives back the screen copy it took.
TEST(screen_saver, missing_file_tried_again_without_growing_memory) {
    saver_fixture f("", false);
    test::fill_rows(f.screen);
    // Cleared after the filling, so that any later write to the text screen shows up as damage.
    f.screen.clear_damage();
    f.start();
    // The clock stands still past the deadline, so each of these passes is a full attempt to start
    // that fails at the file.
    for (int i = 0; i < 1000; ++i) {
        f.saver->screen_saver(0);
        ASSERT_FALSE(f.saver->saver_active());
        ASSERT_FALSE(f.terminal.has_saved_screen());
    }
    EXPECT_EQ(f.display.shown(), shown_screen::text);
    EXPECT_FALSE(f.screen.damaged()) << "the text screen was not touched";
    // No new activity is needed: the deadline is still past, so the very next pass succeeds.
    f.write_text("Now ");
    f.saver->screen_saver(0);
    EXPECT_TRUE(f.saver->saver_active()) << "the file appears: the next pass starts";
}

// An empty file is not a missing one: the saver starts, and each step meets the end at once and
// returns with nothing drawn.
TEST(screen_saver, empty_file_keeps_the_screen_blank) {
    saver_fixture f("");
    f.start();
    ASSERT_TRUE(f.saver->saver_active());
    for (int i = 0; i < 5; ++i)
        f.step();
    EXPECT_EQ(f.drawn_pixels(), 0u);
}

TEST(screen_saver, without_the_triplex_font_writes_in_the_bitmap_font) {
    saver_fixture f("H", true, "/nonexistent/rowmant.jhf");
    f.start();
    ASSERT_TRUE(f.saver->saver_active());
    EXPECT_EQ(f.saver->height(), 3 * 8 + 24);
    f.step();
    // The 8x8 H three times over, 24 by 24, drawn from getmaxx() - 24.
    EXPECT_GT(f.drawn_pixels(), 0u);
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if (f.display.frame().pixel(x, y) != 0) {
                // 639 - 24 = 615, so the letter may fill columns 615 to 638 and the first 24 rows
                // of the strip; the other 24 rows of its height stay empty.
                ASSERT_GE(x, 639 - 24);
                ASSERT_LT(x, 639);
                ASSERT_GE(y, f.saver->top_y());
                ASSERT_LT(y, f.saver->top_y() + 24);
            }
}

} // namespace
} // namespace mk
