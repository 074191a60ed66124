// The dialog utilities: the entry box's echo and limits, the message box
// closing by itself or at a key, the file prompts, and windows that do not
// fit the screen.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "ui_rig.hpp"

namespace mk {
namespace {

using namespace mk::ui_test;

// The tests queue keys, clicks, pauses and snapshots in the rig's pump and then call a dialog,
// which uses up that script while it waits. The script must be queued first, because the call
// returns only when the box has closed. A snapshot step is the way to see a box on the screen,
// since the old rows are back by the time the call returns. The results are judged by the returned
// text or file handle, the rig's clock, the pointer state and the rows before and after. The file
// prompts use the same entry box, with a scratch directory behind drive C.
struct entry_case {
    const char* name;
    // The limit handed to edit_box. It counts the characters held at one time, not the keys
    // pressed, so a BackSpace makes room again.
    int max_edits;
    std::vector<script_step> keys;
    // The text edit_box must return, compared byte for byte, control characters and codes above
    // 127 included.
    std::string typed;
};

// googletest finds this overload by the argument's type and prints the case's name in its messages
// instead of a dump of the struct's bytes.
void PrintTo(const entry_case& c, std::ostream* os) {
    *os << c.name;
}

class edit_box_input : public ::testing::TestWithParam<entry_case> {};

TEST_P(edit_box_input, gives_the_text_typed) {
    const entry_case& c = GetParam();
    // The rig gets a mouse because one case clicks on the box and expects the clicks to be
    // ignored.
    ui_rig t(true);
    const auto before = t.all_rows();
    t.pump.add(c.keys);
    EXPECT_EQ(t.dialog.edit_box("Title", "Prompt", c.max_edits), c.typed);
    // Both checks are needed: the first finds a box that returned before its script was used up,
    // the second one that went on waiting after Enter, when the pump had nothing left to give.
    EXPECT_TRUE(t.pump.script_done());
    EXPECT_FALSE(t.pump.ran_dry()) << "Enter ends the box";
    EXPECT_EQ(t.all_rows(), before) << "the box is removed";
}

// In the case of the limit, a, b and c fill the 3 places and d is dropped, not kept for later;
// BackSpace then takes c away and e gets its place, which leaves "abe". The Esc case splits its
// literal because b is a hex digit: "\x1bb" would be read as one escape and not as Esc followed by
// b.
const entry_case entry_cases[] = {
    {"Enter alone gives an empty text", 10, {enter}, ""},
    {"max_edits 1 takes one character", 1, {key('a'), key('b'), key('c'), enter}, "a"},
    {"max_edits 1, BackSpace frees the place",
     1,
     {key('a'), key('b'), backspace, key('c'), enter},
     "c"},
    {"the limit, then BackSpace",
     3,
     {key('a'), key('b'), key('c'), key('d'), backspace, key('e'), enter},
     "abe"},
    {"Esc is a character, not a way out",
     5,
     {key('a'), esc, key('b'), enter},
     "a\x1b"
     "b"},
    {"BackSpace and Left take characters back",
     9,
     {key('a'), key('b'), key('c'), backspace, left, key('d'), enter},
     "ad"},
    {"BackSpace on nothing does nothing", 9, {backspace, left, key('x'), enter}, "x"},
    {"other extended keys and clicks are ignored",
     9,
     {key('a'), f5, up, right, home, alt_f10, click(4, 40), click(4, 40, mouse_button::right),
      key('b'), enter},
     "ab"},
    {"Tab and codes above 127 are text",
     9,
     {tab, pc_key::character(0x82), pc_key::character(0xFF), enter},
     "\t\x82\xFF"},
    {"max_edits 0 takes nothing", 0, {key('a'), enter}, ""},
    {"max_edits above 197 is 197", 500, typed(std::string(200, 'x') + "\r"), std::string(197, 'x')},
};
INSTANTIATE_TEST_SUITE_P(cases, edit_box_input, ::testing::ValuesIn(entry_cases));

// The cursor and the attribute are set to unusual values first, so that the checks at the end can
// tell a restored console from one left at its defaults.
TEST(edit_box, window_title_prompt_and_echo) {
    ui_rig t;
    t.con.gotoxy(5, 20);
    t.con.textattr(0x1E);
    t.pump.add({key('1'), key('2'), snapshot("typed"), enter});
    EXPECT_EQ(t.dialog.edit_box("Mi-Korda Config", "Hard Disks to Mount", 2), "12");
    // w = 19 + 2 + 8 = 29: columns 40 - 14 = 26 to 40 + 14 = 54, rows 3 to 5.
    const std::string c(25, 'c'), d(25, 'd'), e(25, 'e'), tail_c(26, 'c'), tail_d(26, 'd'),
        tail_e(26, 'e');
    // Each row of the rig's screen is filled with a letter of its own, b for row 2 up to f for row
    // 6, so a cell drawn outside the box would show. The box row is 25 + 29 + 26 = 80 cells.
    EXPECT_TRUE(same_rows(t.shot("typed", 2, 6),
                          {std::string(80, 'b'), c + "╔══════Mi-Korda Config══════╗" + tail_c,
                           d + "║ Hard Disks to Mount : 12  ║" + tail_d,
                           e + "╚═══════════════════════════╝" + tail_e, std::string(80, 'f')},
                          2));
    EXPECT_EQ(t.shot_attr("typed", 26, 3), 0x2F) << "border white on green";
    // The low four bits are the text colour and the next three the background. Light green is
    // colour 10, of which three bits keep 2, so red (4) on it reads back as 0x24. The title begins
    // at column 33, which puts column 34 inside it.
    EXPECT_EQ(t.shot_attr("typed", 34, 3), 0x24) << "title red on (light) green";
    EXPECT_EQ(t.shot_attr("typed", 28, 4), 0x71) << "prompt blue on light grey";
    // The echo begins at column 50: the prompt takes 28 to 46, and a blank, the colon and another
    // blank take 47 to 49.
    EXPECT_EQ(t.shot_attr("typed", 50, 4), 0x71) << "echo blue on light grey";
    EXPECT_EQ(t.front.last_pointer().shown, false) << "no mouse: the pointer stays hidden";
    // The console is as it was: cursor, attribute, window.
    EXPECT_EQ(t.con.wherex(), 5);
    EXPECT_EQ(t.con.wherey(), 20);
    EXPECT_EQ(t.con.attribute(), 0x1E);
}

TEST(edit_box, the_cursor_follows_the_echo) {
    ui_rig t;
    t.pump.add({snapshot("empty"), key('a'), snapshot("one"), key('b'), snapshot("two"), backspace,
                snapshot("back"), enter});
    // w = 6 + 3 + 8 = 17: from column 32; the text starts at 32 + 2 + 6 + 3 = 43.
    t.dialog.edit_box("T", "Prompt", 3);
    using cell_pos = std::pair<int, int>;
    // The recorded cursors count from 0 while the comment above counts from 1, so the text's first
    // column 43 is 42 here and screen row 4 is 3.
    EXPECT_EQ(t.pump.cursors["empty"], cell_pos(42, 3));
    EXPECT_EQ(t.pump.cursors["one"], cell_pos(43, 3));
    EXPECT_EQ(t.pump.cursors["two"], cell_pos(44, 3));
    EXPECT_EQ(t.pump.cursors["back"], cell_pos(43, 3));
    // row_text takes the row from 1, but substr counts the columns from 0. The third cell is the
    // place still free under a limit of 3.
    EXPECT_EQ(row_text(t.pump.snapshots["two"], 4).substr(42, 3), "ab ");
    EXPECT_EQ(row_text(t.pump.snapshots["back"], 4).substr(42, 3), "a  ")
        << "BackSpace blanks the character";
}

TEST(message_box, closes_by_itself_after_about_1_5_seconds) {
    ui_rig t;
    const auto before = t.all_rows();
    // This key goes straight into the input and not through the script, so it is waiting when the
    // box opens. Were it not dropped, it would close the box at once and the elapsed time below
    // would be too short.
    t.input.push(pc_key::character('x')); // typed before it opened: dropped
    t.pump.add(snapshot("shown"));
    const std::uint64_t start = t.clock.now_ms();
    t.dialog.message_box("Entry Error", "Max. Disks is 10");
    // The integer division gives 270000 / 182 = 1483 ms. The rig's own clock does the waiting, so
    // the comparison can be exact.
    EXPECT_EQ(t.clock.now_ms() - start, 27u * 10000u / 182u);
    EXPECT_EQ(t.all_rows(), before);
    EXPECT_TRUE(t.input.keys.empty());
    // w = 16 + 5 = 21: columns 30 to 50, rows 12 to 14.
    const std::string l(29, 'l'), m(29, 'm'), n(29, 'n'), tail_l(30, 'l'), tail_m(30, 'm'),
        tail_n(30, 'n');
    EXPECT_TRUE(
        same_rows(t.shot("shown", 12, 14),
                  {l + "╔════Entry Error════╗" + tail_l, m + "║ Max. Disks is 10  ║" + tail_m,
                   n + "╚═══════════════════╝" + tail_n},
                  12));
    // Backgrounds take three bits: light cyan shows as cyan, light green as green.
    EXPECT_EQ(t.shot_attr("shown", 32, 13), 0x34) << "text red on light cyan";
    EXPECT_EQ(t.shot_attr("shown", 35, 12), 0x2F) << "title white on light green";
    EXPECT_EQ(t.shot_attr("shown", 30, 12), 0x2F) << "border white on green";
}

TEST(message_box, a_key_or_click_closes_it_at_once_and_is_consumed) {
    for (const script_step& s : {key('k'), click(13, 40), click(1, 1, mouse_button::right)}) {
        ui_rig t(true);
        // The pause lets the box open before the key or click arrives; input from before the
        // opening would be thrown away and the box would run its full time.
        t.pump.add({pause(300), s});
        const std::uint64_t start = t.clock.now_ms();
        t.dialog.message_box("File Status", "Capture Log Closed");
        // The bound leaves room above the 300 ms pause, yet stays far below the 1483 ms the box
        // takes when nobody touches it.
        EXPECT_LT(t.clock.now_ms() - start, 600u);
        EXPECT_TRUE(t.pump.script_done());
        EXPECT_FALSE(t.keys.read(0).has_value()) << "the key or click is consumed";
    }
}

// The dialogs opened from the main loop (an export's file prompt, a capture
// failure's message) show the pointer as the menus do.
TEST(dialogs, show_the_pointer_to_click_with) {
    for (const bool with_mouse : {true, false}) {
        ui_rig t(with_mouse);
        // A pointer without a known cell has nothing to draw, so it is given one before the
        // dialogs are asked to show it.
        t.mouse.set_mpos(5, 5);
        // The pointer starts in the opposite state to the one expected, so a dialog that leaves it
        // alone fails the test with and without a mouse.
        if (with_mouse)
            t.mouse.hide_mouse();
        else
            t.mouse.show_pointer_anyway();
        t.pump.add({pause(100), enter});
        t.dialog.edit_box("Title", "Prompt", 5);
        EXPECT_EQ(t.front.last_pointer().shown, with_mouse) << "edit box, mouse " << with_mouse;

        if (with_mouse)
            t.mouse.hide_mouse();
        else
            t.mouse.show_pointer_anyway();
        // The script was used up by the entry box, so this box closes by its own wait.
        t.dialog.message_box("Title", "Text");
        EXPECT_EQ(t.front.last_pointer().shown, with_mouse) << "message box, mouse " << with_mouse;
        EXPECT_EQ(t.mouse.shown(), with_mouse) << "after them, mouse " << with_mouse;
    }
}

TEST(dialogs, windows_too_large_are_not_drawn_but_still_work) {
    ui_rig t;
    const auto before = t.all_rows();
    t.pump.add({key('a'), snapshot("entry"), enter});
    // A prompt of 100 characters cannot fit in 80 columns. The key is still taken and returned, so
    // a caller gets an answer even though the user saw no box.
    EXPECT_EQ(t.dialog.edit_box("Title", std::string(100, 'p'), 10), "a");
    EXPECT_EQ(t.shot("entry", 1, 25), utf8(before)) << "nothing drawn, no echo off the screen";
    const std::uint64_t start = t.clock.now_ms();
    t.dialog.message_box("Title", std::string(90, 'm'));
    EXPECT_EQ(t.clock.now_ms() - start, 27u * 10000u / 182u) << "the wait still happens";
    EXPECT_EQ(t.all_rows(), before);
}

TEST(dialogs, a_stop_ends_every_wait) {
    ui_rig t;
    t.pump.add({key('a')});
    // The stop is set before either dialog opens. The entry box then returns an empty text without
    // taking the waiting key, and the message box does not wait for one.
    t.pump.request_stop();
    EXPECT_EQ(t.dialog.edit_box("T", "P", 5), "");
    t.dialog.message_box("T", "M");
    EXPECT_FALSE(t.pump.ran_dry());
}

// ---- the file prompts ----

struct file_rig : ui_rig {
    // The base class has made the scratch directory before this body runs. The stream is a
    // temporary, so the file is closed and its five bytes are written by the end of the statement.
    file_rig() {
        std::ofstream(scratch.path() / "notes.txt") << "hello";
        std::filesystem::create_directories(scratch.path() / "dir");
    }
};

TEST(file_prompts, open_what_the_user_names) {
    struct file_case {
        const char* name;
        bool save;
        std::string typed;
        const char* mode;
        bool opens;
    };
    // A leading @ stands for the scratch directory, whose path is known only at run time. The
    // other names go through the DOS drive mapping, where C:\NOTES.TXT finds notes.txt in spite of
    // the case.
    const file_case cases[] = {
        {"an existing file by its host path", false, "@/notes.txt", "rb", true},
        {"a DOS name, any case", false, "C:\\NOTES.TXT", "rb", true},
        {"a missing file does not open for reading", false, "C:\\missing.txt", "rb", false},
        {"an empty name opens nothing", false, "", "rb", false},
        {"a directory is no file", false, "C:\\dir", "rb", false},
        {"a new file for writing", true, "C:\\dir\\new.bin", "wb", true},
        {"text mode for the capture log", true, "C:\\cap.txt", "wt", true},
        {"a file in a directory that does not exist", true, "C:\\none\\x.txt", "wb", false},
        {"a drive that is not mapped", true, "Q:\\x.txt", "wb", false},
    };
    for (const file_case& c : cases) {
        file_rig t;
        std::vector<script_step> script = {snapshot("prompt")};
        std::string name = c.typed;
        if (name.starts_with("@")) name = t.scratch.path().string() + name.substr(1);
        for (const auto& k : typed(name))
            script.push_back(k);
        script.push_back(enter);
        t.pump.add(script);
        // The dialog opens the file itself and answers null when it cannot, so the caller gets
        // either an open file or nothing.
        const file_handle f = c.save ? t.dialog.open_save_file("Export Filename", c.mode)
                                     : t.dialog.open_load_file("Import Filename", c.mode);
        EXPECT_EQ(f != nullptr, c.opens) << c.name;
        const std::string title = c.save ? "File Save" : "File Open";
        EXPECT_NE(t.shot("prompt", 3, 3)[0].find(title), std::string::npos) << c.name;
        EXPECT_NE(
            t.shot("prompt", 4, 4)[0].find(c.save ? "Export Filename : " : "Import Filename : "),
            std::string::npos)
            << c.name;
    }
}

TEST(file_prompts, a_loaded_file_reads_and_a_saved_one_writes) {
    // One file serves both halves: it is read first and then overwritten, so the old "hello" would
    // show through if opening for writing did not cut the file.
    file_rig t;
    t.pump.add(typed("c:\\notes.txt\r"));
    const file_handle in = t.dialog.open_load_file("Load Keymap", "rb");
    ASSERT_NE(in, nullptr);
    char buf[8] = {};
    EXPECT_EQ(std::fread(buf, 1, sizeof buf, in.get()), 5u);
    EXPECT_EQ(std::string(buf, 5), "hello");

    t.pump.add(typed("c:\\notes.txt\r"));
    {
        // The handle lives in a block of its own because its end closes the file and flushes the
        // two bytes; the check below reads the file through a second stream.
        const file_handle out = t.dialog.open_save_file("Save Keymap", "wb");
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(std::fwrite("xy", 1, 2, out.get()), 2u);
    }
    std::ifstream back(t.scratch.path() / "notes.txt");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(back), {}), "xy") << "cut, then written";
}

} // namespace
} // namespace mk
