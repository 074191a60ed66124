// The copy region: marking sequences -> highlighted cells and copied text,
// select-all, export and capture through a scripted file prompt, and
// positions off the screen.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_info.hpp"
#include "config/terminal_settings.hpp"
#include "display/capture_file.hpp"
#include "display/copy_region.hpp"
#include "display/file_prompts.hpp"
#include "display/terminal_output.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "temp_dir.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;

// Answers the "File Save" prompt with a path (empty: nothing opens) and
// records the message boxes.
struct scripted_prompts final : file_prompts {
    std::string answer;
    std::vector<std::string> prompts;
    std::vector<std::string> boxes;
    // The prompt is recorded even when nothing opens, so a test can check the wording and the
    // failure path separately.
    file_handle open_save_file(std::string_view prompt, const char* mode) override {
        prompts.emplace_back(prompt);
        return answer.empty() ? nullptr : open_user_file(answer, mode);
    }
    void message_box(std::string_view title, std::string_view msg) override {
        boxes.push_back(std::string(title) + "|" + std::string(msg));
    }
};

// Members are built in declaration order from earlier ones, so region has to stay after screen,
// width, mouse and prompts.
struct region_rig {
    text_screen screen;
    console con{screen};
    config_info_type config{};
    text_mode_width width;
    // The third part, the copy region, is null here, so this terminal has no marking to act on.
    // The test of a new text mode builds a second terminal that is given the region.
    terminal_output terminal{con, terminal_settings::of(config),
                             terminal_parts{nullptr, nullptr, nullptr, nullptr, &width}};
    display_state display{con};
    input_queue input;
    mouse_pointer mouse{display, input};
    scripted_prompts prompts;
    copy_region region{screen, width, mouse, prompts};
    test::temp_dir scratch{"mk_copy"};
    fs::path dir = scratch.path();

    region_rig() {
        config.fore_colour = 7;
        // The terminal numbers its modes differently from console::textmode, where mode 1 has 40
        // columns.
        terminal.set_text_mode(1); // 80 x 25, max_x 80
        con.textattr(0x07);
    }
    // Row y (0-based) gets text from column 0.
    void write(int y, const std::string& text) {
        for (std::size_t i = 0; i < text.size(); ++i)
            screen.set(static_cast<int>(i), y, cell{static_cast<std::uint8_t>(text[i]), 0x07});
    }
    // Columns of row y whose attribute is highlighted (0x07 -> 0x78).
    std::string lit(int y) const {
        std::string out;
        for (int x = 0; x < 80; ++x)
            out += screen.at(x, y).attr == 0x78 ? '#' : '.';
        // With trailing dots dropped, an unlit row gives an empty string and the expected strings
        // stay short.
        while (!out.empty() && out.back() == '.')
            out.pop_back();
        return out;
    }
    std::string clipboard() const {
        // Starting at -1 shows up a call that returns no data without setting the size to 0. The
        // size leaves out the NUL after the text, hence the read at data[size] below.
        std::int16_t size = -1;
        const std::uint8_t* data = region.get_clipboard_data(&size);
        if (data == nullptr) return size == 0 ? "<none>" : "<bad size>";
        EXPECT_EQ(data[size], 0) << "a NUL follows the text";
        return std::string(reinterpret_cast<const char*>(data), static_cast<std::size_t>(size));
    }
};

struct point {
    int x, y;
};

struct marking_case {
    const char* name;
    point start;
    std::vector<point> moves;
    std::vector<std::string> lit; // rows 3..6 highlighted columns
    std::string copied;
};

// GoogleTest finds this overload by argument lookup and prints the case's name on a failure
// instead of its raw bytes.
void PrintTo(const marking_case& c, std::ostream* os) {
    *os << c.name;
}

class copy_marking : public ::testing::TestWithParam<marking_case> {};

TEST_P(copy_marking, highlight_and_copied_text) {
    region_rig t;
    // Seventy dashes, the word and three blanks make exactly 80 columns, so a copy from column 70
    // shows whether trailing blanks are dropped.
    t.write(3, std::string(70, '-') + "seventy   ");
    t.write(4, "row four text");
    t.write(5, "0123456789ABCDEFGHIJ");
    const marking_case& c = GetParam();
    t.region.start_copy_region(c.start.x, c.start.y);
    for (const point& p : c.moves)
        t.region.mark_copy_region(p.x, p.y);
    t.region.end_copy_region();
    for (int y = 3; y <= 6; ++y)
        EXPECT_EQ(t.lit(y), c.lit[static_cast<std::size_t>(y - 3)]) << "row " << y;
    // An argument of 1 copies to the clipboard; 0, used in the export test, asks for a file
    // instead.
    t.region.copy_selected_region(1);
    EXPECT_EQ(t.clipboard(), c.copied);
}

// Whichever end comes first, the highlight stops before the later end but the copy includes it: 10
// to 15 lights five cells and copies the six letters A to F. An end at column 80 adds no
// character, so 78 to 80 copies two blanks. In the blank-row case row 6 shrinks to one blank,
// while row 7, the last, keeps all four of its columns.
const marking_case marking_cases[] = {
    {"columns 10 to 15: 10-14 lit, 10-15 copied",
     {10, 5},
     {{15, 5}},
     {"", "", "..........#####", ""},
     "ABCDEF\r\n"},
    {"backwards from 15 to 10",
     {15, 5},
     {{12, 5}, {10, 5}},
     {"", "", "..........#####", ""},
     "ABCDEF\r\n"},
    {"(70,3) to (5,5): trailing blanks dropped but on the last row",
     {70, 3},
     {{5, 5}},
     {std::string(70, '.') + std::string(10, '#'), std::string(80, '#'), "#####", ""},
     "seventy\r\nrow four text\r\n012345\r\n"},
    {"a blank middle row is one blank",
     {2, 5},
     {{3, 7}},
     {"", "", ".." + std::string(78, '#'), std::string(80, '#')},
     "23456789ABCDEFGHIJ\r\n \r\n    \r\n"},
    {"past the start and back onto it: nothing lit",
     {10, 5},
     {{14, 5}, {6, 5}, {10, 5}},
     {"", "", "", ""},
     "<none>"},
    {"on to the other side: only the new side lit",
     {10, 5},
     {{14, 5}, {6, 5}},
     {"", "", "......####", ""},
     "6789A\r\n"},
    {"the end past the row's last column",
     {78, 4},
     {{80, 4}},
     {"", std::string(78, '.') + "##", "", ""},
     "  \r\n"},
};

INSTANTIATE_TEST_SUITE_P(cases, copy_marking, ::testing::ValuesIn(marking_cases));

TEST(copy_region, clamped_marking_copies_the_whole_screen_and_reads_nothing_outside) {
    region_rig t;
    t.write(24, "last row");
    // Both ends lie off the screen and are pulled back to it. Unlike an ordinary end cell, the
    // bottom-right one is lit too, so the whole of row 24 counts as marked.
    t.region.start_copy_region(-5, -2);
    t.region.mark_copy_region(500, 90);
    t.region.end_copy_region();
    for (int y = 0; y < 25; ++y)
        EXPECT_EQ(t.lit(y), std::string(80, '#')) << "row " << y;
    t.region.copy_selected_region(1);
    const std::string text = t.clipboard();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    // The last row keeps its trailing blanks: 8 characters of text and 72 blanks make 80.
    EXPECT_TRUE(text.ends_with("last row" + std::string(72, ' ') + "\r\n"))
        << text.substr(text.size() - 90);
}

TEST(copy_region, copy_with_the_end_on_the_start_keeps_the_clipboard) {
    region_rig t;
    t.write(0, "hello");
    t.region.start_copy_region(0, 0);
    t.region.mark_copy_region(4, 0);
    t.region.end_copy_region();
    t.region.copy_selected_region(1);
    // This second marking never moves, so it is empty. Copying it must leave the earlier text
    // alone rather than replace it with nothing.
    t.region.start_copy_region(3, 3);
    t.region.end_copy_region();
    t.region.copy_selected_region(1);
    EXPECT_EQ(t.clipboard(), "hello\r\n");
}

TEST(copy_region, select_all_copies_every_row_and_clear_takes_the_highlight_off) {
    region_rig t;
    t.write(0, "top");
    // A full last row shows that select_all reaches column 79, while row 0 still loses its
    // trailing blanks.
    t.write(24, std::string(80, 'z'));
    t.region.select_all();
    EXPECT_TRUE(t.region.copying_selected());
    EXPECT_EQ(t.lit(0), std::string(80, '#'));
    EXPECT_EQ(t.lit(24), std::string(80, '#'));
    t.region.copy_selected_region(1);
    const std::string text = t.clipboard();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    EXPECT_TRUE(text.starts_with("top\r\n"));
    EXPECT_TRUE(text.ends_with(std::string(80, 'z') + "\r\n"));
    // The highlight is a toggle on the attribute, so clearing must touch exactly the cells that
    // were lit; a cell toggled once more or less would stay wrong.
    t.region.clear_copy_region();
    for (int y = 0; y < 25; ++y)
        EXPECT_EQ(t.lit(y), "") << "row " << y;
    EXPECT_EQ(t.screen.at(5, 5).attr, 0x07) << "toggled twice: the attribute is back";
}

// Request 30 lays the screen out anew under a selected region: the highlight
// comes off the old cells (the Dragon's next text must not toggle the new
// ones), and a Copy then covers the new screen only.
TEST(copy_region, a_new_text_mode_takes_the_highlight_off_and_copies_the_new_screen) {
    region_rig t;
    // This terminal shares the rig's console and width but also knows the region, so its mode
    // changes can reach the selection.
    terminal_output wired{t.con, terminal_settings::of(t.config),
                          terminal_parts{nullptr, nullptr, &t.region, nullptr, &t.width}};
    // Starting from 50 rows makes the next mode shrink the screen under the selection, so the old
    // range ends below the new last row.
    wired.set_text_mode(2); // 80 x 50
    t.region.select_all();
    wired.set_text_mode(1); // 80 x 25
    wired.output_text('a');
    for (int y = 0; y < 25; ++y)
        EXPECT_EQ(t.lit(y), "") << "row " << y;
    EXPECT_FALSE(t.region.copying_selected());
    // Copy still works although copying_selected is now false. It yields 25 lines, not the 50 that
    // were selected.
    t.region.copy_selected_region(1);
    const std::string text = t.clipboard();
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 25);
    EXPECT_TRUE(text.starts_with("a\r\n")) << text.substr(0, 10);
}

// A marking abandoned (text came while it was under way) takes its
// highlight off and leaves no region: ending it afterwards selects nothing
// to copy and lights nothing.
TEST(copy_region, an_abandoned_marking_takes_its_highlight_off_and_leaves_no_region) {
    region_rig t;
    t.write(3, "abandon me");
    t.region.start_copy_region(8, 3);
    // Marking backwards from 8 to 2 lights columns 2 to 7, six cells, with the start cell left
    // dark.
    t.region.mark_copy_region(2, 3);
    EXPECT_EQ(t.lit(3), "..######");
    t.region.abandon_marking();
    EXPECT_EQ(t.lit(3), "");
    EXPECT_FALSE(t.region.copying_active());
    // Both calls would act on a leftover range: clearing one whose highlight is already off would
    // toggle it back on.
    t.region.end_copy_region();
    t.region.clear_copy_region();
    EXPECT_EQ(t.lit(3), "") << "nothing toggled back on";
    t.region.copy_selected_region(1);
    EXPECT_EQ(t.clipboard(), "<none>") << "an empty region copies nothing";
}

TEST(copy_region, export_writes_the_text_and_empties_the_clipboard) {
    region_rig t;
    t.write(2, "export me");
    t.region.start_copy_region(0, 2);
    t.region.mark_copy_region(8, 2);
    t.region.end_copy_region();
    t.prompts.answer = (t.dir / "out.txt").string();
    // The exported text has the same form as a clipboard copy, CR LF included, and after a
    // successful write the clipboard is left empty.
    t.region.copy_selected_region(0);
    EXPECT_EQ(t.prompts.prompts, (std::vector<std::string>{"Export Filename"}));
    std::ifstream in(t.dir / "out.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "export me\r\n");
    EXPECT_EQ(t.clipboard(), "<none>");
    EXPECT_TRUE(t.prompts.boxes.empty());

    t.prompts.answer.clear(); // nothing opens
    // The region is still marked after the first export, so a second one needs no new marking.
    // When no file opens, the text isn't lost but remains in the clipboard.
    t.region.copy_selected_region(0);
    EXPECT_EQ(t.prompts.boxes, (std::vector<std::string>{"IO Error|Error Creating File"}));
    EXPECT_EQ(t.clipboard(), "export me\r\n") << "the text stays in the clipboard";
}

TEST(capture_file, on_then_off_with_lf_stored_as_cr_lf) {
    region_rig t;
    capture_file capture(t.prompts);
    t.prompts.answer = (t.dir / "cap.log").string();
    capture.toggle_capture();
    EXPECT_TRUE(capture.capturing());
    EXPECT_EQ(t.prompts.prompts, (std::vector<std::string>{"Capture filename"}));
    for (std::uint8_t b : std::string("one\ntwo\r\n"))
        capture.capture_byte(b);
    // The same call closes an open capture. It has to come before the file is read back, so that
    // buffered bytes are written.
    capture.toggle_capture();
    EXPECT_FALSE(capture.capturing());
    EXPECT_EQ(t.prompts.boxes, (std::vector<std::string>{"File Status|Capture Log Closed"}));
    std::ifstream in(t.dir / "cap.log", std::ios::binary);
    // Each LF gets a CR put before it, whatever came earlier, and a CR passes through unchanged.
    // So one LF becomes CR LF, but an incoming CR LF becomes CR CR LF.
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "one\r\ntwo\r\r\n");

    t.prompts.answer.clear();
    capture.toggle_capture();
    EXPECT_FALSE(capture.capturing());
    EXPECT_EQ(t.prompts.boxes.back(), "IO Error|Error creating file");
}

// A file-size limit stands in for a full disk: the write that crosses it fails.
TEST(capture_file, a_failed_write_ends_the_capture_with_one_message) {
    region_rig t;
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    // By default SIGXFSZ ends the process. Ignored, it lets the write past the limit fail with an
    // error that the capture can notice, so this must come before the limit is lowered.
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    rlimit small = saved;
    // Just the soft limit drops; the hard limit stays, so the process may raise the soft one again
    // afterwards.
    small.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    capture_file capture(t.prompts);
    t.prompts.answer = (t.dir / "cap.log").string();
    capture.toggle_capture();
    ASSERT_TRUE(capture.capturing());
    // 20000 bytes are well past the 4096 allowed. The loop stops early once the capture has ended
    // itself, and the flush after it pushes out bytes that may still be buffered.
    for (int i = 0; i < 20000 && capture.capturing(); ++i)
        capture.capture_byte('x');
    capture.flush();
    // The limit holds for the whole process, so it is lifted before later tests write files, and
    // before the old signal handler returns.
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, old_handler);
    EXPECT_FALSE(capture.capturing());
    capture.report_failure();
    // The second call must add no box: a failure is reported once, however often it is asked for.
    capture.report_failure();
    EXPECT_EQ(t.prompts.boxes,
              (std::vector<std::string>{"IO Error|Capture Log Write Failed - Closed"}));
}

} // namespace
} // namespace mk
