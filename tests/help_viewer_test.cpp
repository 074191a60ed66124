// The help viewer driven through the headless front-end with key and click
// scripts over small help files: the windows it draws, paging by 9, the F2
// references list, F1 and the history walks, Esc, the error box, and help
// files that are missing, removed or malformed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fakes/scripted_pump.hpp"
#include "help_rig.hpp"
#include "screen_rows.hpp"
#include "ui/help_format.hpp"

namespace mk {
namespace {

using test::help_event;
using test::help_rig;
using namespace test; // the script's keys

// Counts from 1 and ends each line with LF, so the results can be strung together as topic bodies
// in a help source; n = 0 gives an empty string.
std::string numbered_lines(const std::string& what, int n) {
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += what + " line " + std::to_string(i) + "\n";
    return out;
}

// Contents (15 lines) refers to A, B, the 10-line and the 9-line topics; A
// to B and C; B to C; C back to the contents.
std::string fixture_source() {
    // The order of the keys after @see is the order of the references list, which the scripts
    // count on: from the contents, F2 and Enter opens A, a click on row 7 opens B, two Downs reach
    // the 10-line topic and three the 9-line one.
    return "@topic contents Contents\n@see topic-a topic-b ten nine\n" +
           numbered_lines("Contents", 15) +
           "@topic topic-a Topic A\n@see topic-b topic-c\nText of A\n"
           "@topic topic-b Topic B\n@see topic-c\nText of B\n"
           "@topic topic-c Topic C\n@see contents\nText of C\n"
           "@topic ten Ten Lines\n" +
           numbered_lines("Ten", 10) + "@topic nine Nine Lines\n" + numbered_lines("Nine", 9);
}

// The help window's title row (5) from column 5 to 50, and its ten lines.
std::string title_row(const text_screen& s) {
    return test::row_text(s, 5).substr(4, 46);
}
// Takes columns 6 to 49, the 44 cells between the side borders, and always returns ten strings, so
// expected values need ten entries too.
std::vector<std::string> window_lines(const text_screen& s) {
    std::vector<std::string> out;
    for (int r = 6; r <= 15; ++r) {
        std::string inside = test::row_text(s, r).substr(5, 44);
        // On a blank row find_last_not_of gives npos, and adding 1 wraps it to 0, so the whole row
        // is erased and becomes an empty string.
        inside.erase(inside.find_last_not_of(' ') + 1);
        out.push_back(inside);
    }
    return out;
}

// Builds the whole 46-cell top border. " Topic A " has 9 characters: left is 37 / 2 = 18, so 17
// bars stand before it and 46 - 18 - 9 - 1 = 18 after it, the odd cell going to the right. A title
// may have at most 44 characters; with more, the unsigned counts wrap.
std::string border_title(const std::string& title) {
    const std::size_t left = (46 - title.size()) / 2;
    return "\xC9" + std::string(left - 1, '\xCD') + title +
           std::string(46 - left - title.size() - 1, '\xCD') + "\xBB";
}

std::vector<std::string> lines_of(const std::string& what, int first, int last) {
    std::vector<std::string> out;
    for (int i = first; i <= last; ++i)
        out.push_back(what + " line " + std::to_string(i));
    out.resize(10);
    return out;
}

// One script from a newly opened viewer and the window expected once its last key has been taken.
// The title includes the blanks around it, as they replace border cells.
struct walk_case {
    const char* name;
    std::vector<help_event> script;
    std::string title;
    std::vector<std::string> lines;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// walk_case; a failure then shows the case's name rather than the raw bytes of the struct.
void PrintTo(const walk_case& c, std::ostream* os) {
    *os << c.name;
}

// These three must stay above walk_cases, which copies them: objects at namespace scope in one
// file are initialized in the order they are defined.
const std::vector<std::string> text_of_a = {"Text of A", "", "", "", "", "", "", "", "", ""};
const std::vector<std::string> text_of_b = {"Text of B", "", "", "", "", "", "", "", "", ""};
const std::vector<std::string> text_of_c = {"Text of C", "", "", "", "", "", "", "", "", ""};

const walk_case walk_cases[] = {
    {"opens at the contents", {}, " Contents ", lines_of("Contents", 1, 10)},
    {"PgDn of a 15-line topic shows lines 10 to 15",
     {pgdn},
     " Contents ",
     lines_of("Contents", 10, 15)},
    {"a second PgDn does nothing", {pgdn, pgdn}, " Contents ", lines_of("Contents", 10, 15)},
    {"PgUp goes back to lines 1 to 10", {pgdn, pgup}, " Contents ", lines_of("Contents", 1, 10)},
    {"PgUp on the first page does nothing", {pgup}, " Contents ", lines_of("Contents", 1, 10)},
    {"a 10-line topic pages to line 10 alone",
     {f2, down, down, enter, pgdn},
     " Ten Lines ",
     lines_of("Ten", 10, 10)},
    {"a 9-line topic does not page",
     {f2, down, down, down, enter, pgdn},
     " Nine Lines ",
     lines_of("Nine", 1, 9)},
    {"F2 and Enter open the first reference", {f2, enter}, " Topic A ", text_of_a},
    {"F2 and a click open the reference clicked",
     {f2, test::click(7, 60, mouse_button::left)},
     " Topic B ",
     text_of_b},
    {"Esc in the references list keeps the topic",
     {f2, down, esc, pgdn},
     " Contents ",
     lines_of("Contents", 10, 15)},
    {"the right button in the list keeps the topic",
     {f2, test::click(7, 60, mouse_button::right)},
     " Contents ",
     lines_of("Contents", 1, 10)},
    {"F2 in a topic without references does nothing",
     {f2, down, down, enter, f2, enter},
     " Ten Lines ",
     lines_of("Ten", 1, 10)},
    {"F1 goes to the contents", {f2, enter, f1}, " Contents ", lines_of("Contents", 1, 10)},
    {"Tab at the newest topic does nothing", {tab}, " Contents ", lines_of("Contents", 1, 10)},
    {"Shift-Tab at the oldest topic does nothing",
     {shift_tab},
     " Contents ",
     lines_of("Contents", 1, 10)},
    {"contents, A, B: Shift-Tab shows A",
     {f2, enter, f2, enter, shift_tab},
     " Topic A ",
     text_of_a},
    {"contents, A, B: Shift-Tab twice shows the contents",
     {f2, enter, f2, enter, shift_tab, shift_tab},
     " Contents ",
     lines_of("Contents", 1, 10)},
    {"then Tab shows A again",
     {f2, enter, f2, enter, shift_tab, shift_tab, tab},
     " Topic A ",
     text_of_a},
    {"F2 from there to C puts C at the end",
     {f2, enter, f2, enter, shift_tab, shift_tab, tab, f2, down, enter},
     " Topic C ",
     text_of_c},
    {"and Tab then does nothing",
     {f2, enter, f2, enter, shift_tab, shift_tab, tab, f2, down, enter, tab},
     " Topic C ",
     text_of_c},
    {"and Shift-Tab shows B",
     {f2, enter, f2, enter, shift_tab, shift_tab, tab, f2, down, enter, shift_tab},
     " Topic B ",
     text_of_b},
    {"F1 is recorded: Shift-Tab after it goes back",
     {f2, enter, f1, shift_tab},
     " Topic A ",
     text_of_a},
    {"other keys and clicks are ignored",
     {key('x'), key(0x4800), key(13), test::click(8, 10, mouse_button::left), pgdn},
     " Contents ",
     lines_of("Contents", 10, 15)},
};

class help_walk : public ::testing::TestWithParam<walk_case> {};

// The run returns the screen as it was while the viewer still waited for a key. The rig's own
// screen would not do here, since it may have been restored by the time main_help returns.
TEST_P(help_walk, shows_the_topic_expected) {
    help_rig t;
    ASSERT_TRUE(t.write_help(fixture_source()));
    const text_screen shown = t.run(GetParam().script);
    EXPECT_EQ(title_row(shown), border_title(GetParam().title));
    EXPECT_EQ(window_lines(shown), GetParam().lines);
}
// The cases are named by their index, so a row put in the middle renumbers those after it.
INSTANTIATE_TEST_SUITE_P(cases, help_walk, ::testing::ValuesIn(walk_cases));

TEST(help_viewer, draws_its_windows_and_restores_the_screen_after_esc) {
    help_rig t;
    ASSERT_TRUE(t.write_help(fixture_source()));
    const text_screen before = t.screen;
    t.stop.script = {};
    const text_screen shown = t.run({});
    // The 24 cells from column 52 in rows 5 to 10: the top border, the four references in @see
    // order, and one blank row to show that the list ends there.
    const std::vector<std::string> references = {
        "\xD5\xCD Referenced Topics \xCD\xCD\xB8", "\xB3  Topic A             \xB3",
        "\xB3  Topic B             \xB3",          "\xB3  Ten Lines           \xB3",
        "\xB3  Nine Lines          \xB3",          "\xB3                      \xB3",
    };
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(test::row_text(shown, 5 + i).substr(51, 24), references[i]) << "row " << 5 + i;
    EXPECT_EQ(test::row_text(shown, 16).substr(51, 24), "\xD4" + std::string(22, '\xCD') + "\xBE");
    EXPECT_EQ(test::row_text(shown, 16).substr(4, 46), "\xC8" + std::string(44, '\xCD') + "\xBC");
    EXPECT_EQ(test::row_text(shown, 22), "\xC9" + std::string(78, '\xCD') + "\xBB");
    const std::string bar_text = help_viewer::key_bar_text;
    // The bar text is padded to the 78 cells between the borders; a text longer than that would
    // wrap the unsigned count.
    EXPECT_EQ(test::row_text(shown, 23),
              "\xBA" + bar_text + std::string(78 - bar_text.size(), ' ') + "\xBA");
    EXPECT_EQ(test::row_text(shown, 24), "\xC8" + std::string(78, '\xCD') + "\xBC");
    EXPECT_EQ(test::row_text(shown, 17), test::row_text(before, 17)) << "nothing else drawn";
    // Colours: help text blue on light grey, border white on blue, title red
    // on light grey; the list black on light grey with the bar white on blue
    // on its first entry, border red and title blue on light grey.
    EXPECT_EQ(test::attr_at(shown, 6, 6), 0x71);
    // attr_at takes the column first and then the row, the other way round from row_text, which
    // takes the row alone. In the attribute the high hex digit is the background and the low one
    // the text colour, so 0x1F is white on blue.
    EXPECT_EQ(test::attr_at(shown, 5, 5), 0x1F);
    // The title " Contents " starts at column 23, after the corner and 17 bars, so column 24 is
    // its first letter.
    EXPECT_EQ(test::attr_at(shown, 24, 5), 0x74);
    EXPECT_EQ(test::attr_at(shown, 55, 6), 0x1F);
    EXPECT_EQ(test::attr_at(shown, 55, 7), 0x70);
    EXPECT_EQ(test::attr_at(shown, 52, 6), 0x74);
    EXPECT_EQ(test::attr_at(shown, 60, 5), 0x71);
    EXPECT_EQ(test::attr_at(shown, 2, 23), 0x71);

    // After Esc every cell is as it was.
    help_rig again;
    // A second rig is needed because the first run was ended by the stop source, which stays
    // stopped, and so says nothing about Esc.
    ASSERT_TRUE(again.write_help(fixture_source()));
    const text_screen start = again.screen;
    // Esc comes last, so the viewer returns before it asks for input with the script empty. No
    // snapshot is taken, and the checks read the rig's screen itself.
    again.run({f2, enter, pgdn, esc});
    EXPECT_FALSE(again.stop.stopped()) << "Esc left the viewer";
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(test::row_text(again.screen, r), test::row_text(start, r)) << "row " << r;
}

TEST(help_viewer, a_title_wider_than_43_characters_is_not_drawn) {
    help_rig t;
    const std::string long_title = " " + std::string(42, 'T') + " "; // 44
    // The files are written by hand, not compiled: a title line after "*", the topic's key, then
    // ":" and the offset of its text.
    const std::string index = "*" + long_title + "\r\ncontents\r\n:0\r\n";
    t.write_files("Some text\r\n@@\r\n", index);
    const text_screen shown = t.run({});
    EXPECT_EQ(title_row(shown), "\xC9" + std::string(44, '\xCD') + "\xBB");
    EXPECT_EQ(window_lines(shown)[0], "Some text");

    help_rig fits;
    // Without its leading blank the title has 43 characters, the widest that is drawn: one bar is
    // left on its right and none on its left.
    fits.write_files("Some text\r\n@@\r\n", "*" + long_title.substr(1) + "\r\ncontents\r\n:0\r\n");
    EXPECT_EQ(title_row(fits.run({})), border_title(long_title.substr(1)));
}

// ---- the error box ----

std::vector<std::string> error_box(const std::string& message) {
    // The column counts from the window's left border as 0, while the row string starts one cell
    // further in, hence col - 1. A text of 20 characters gets column 22 - 10 = 12 and starts at
    // index 11. Texts must be 43 characters or shorter: at 44 the column is 0 and the index wraps.
    const auto centred = [](const std::string& text) {
        // put() centres at (right - left) / 2 - length / 2 from the window's left.
        const std::size_t col = 45 / 2 - text.size() / 2;
        std::string row(44, ' ');
        row.replace(col - 1, text.size(), text);
        // Trailing blanks go, as in window_lines, or the two would never compare equal.
        row.erase(row.find_last_not_of(' ') + 1);
        return row;
    };
    return {"", "", centred(message), centred(help_viewer::error_prompt), "", "", "", "", "", ""};
}

// The two flags say which files are written before the viewer opens; index is used only when
// index_file is set.
struct error_case {
    const char* name;
    bool text_file;
    bool index_file;
    std::string index;
    std::string message;
};

void PrintTo(const error_case& c, std::ostream* os) {
    *os << c.name;
}

class help_error : public ::testing::TestWithParam<error_case> {};

// Each case runs twice: with a key, to see the box close and the screen come back, and with an
// empty script, to catch the box while it is still waiting.
TEST_P(help_error, shows_the_error_box_and_closes_after_a_key) {
    const error_case& c = GetParam();
    help_rig t;
    // Also compared with the second rig further down, which works because the constructor fills
    // each rig's screen the same way.
    const text_screen before = t.screen;
    if (c.text_file) test::write_bytes(t.help_dir / help_format::text_file_name, "x\r\n@@\r\n");
    if (c.index_file) test::write_bytes(t.help_dir / help_format::index_file_name, c.index);
    // The key during the box's wait closes it; the script is then spent
    // without the viewer asking for more.
    t.run({key('q')});
    EXPECT_FALSE(t.stop.stopped()) << "the key ended the wait";
    EXPECT_TRUE(t.input.keys.empty()) << "the key was consumed";
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(test::row_text(t.screen, r), test::row_text(before, r)) << "row " << r;

    help_rig shown;
    if (c.text_file) test::write_bytes(shown.help_dir / help_format::text_file_name, "x\r\n");
    if (c.index_file) test::write_bytes(shown.help_dir / help_format::index_file_name, c.index);
    // With no key to close it, the box is still up when the stop source takes its snapshot.
    const text_screen box = shown.run({});
    EXPECT_EQ(title_row(box), border_title(help_viewer::error_title));
    EXPECT_EQ(window_lines(box), error_box(c.message));
    EXPECT_EQ(test::row_text(box, 23), test::row_text(before, 23)) << "no key bar";
}

const std::string good_index = "* Contents \r\ncontents\r\n:0\r\n";
// A missing file and an index without a "contents" key give different messages. An empty index
// file counts as present, so it gets the second one.
const error_case error_cases[] = {
    {"no help text", false, true, good_index, help_viewer::files_error},
    {"no index", true, false, good_index, help_viewer::files_error},
    {"neither file", false, false, good_index, help_viewer::files_error},
    {"an index without a contents entry", true, true, "* Keys \r\nkeys\r\n:0\r\n",
     help_viewer::contents_error},
    {"an empty index", true, true, "", help_viewer::contents_error},
};
INSTANTIATE_TEST_SUITE_P(cases, help_error, ::testing::ValuesIn(error_cases));

TEST(help_viewer, the_error_box_closes_by_itself_after_540_ticks) {
    help_rig t; // only for its screen and directory; nothing is written
    manual_clock clock;
    // The rig's own pump will not do: its stop source would end the wait as soon as it found the
    // script empty, before the time had run out.
    scripted_pump pump({.clock = &clock}); // every rest moves the clock: the wait runs its course
    input_queue input;
    key_input keys(pump, input, clock);
    help_viewer viewer(t.con, keys, input.mouse, t.files, t.drives, t.config);
    const std::uint64_t start = clock.now_ms();
    viewer.main_help();
    // Equality checks both sides: the box closes neither before the 540 ticks nor after them.
    EXPECT_EQ(clock.now_ms() - start, static_cast<std::uint64_t>(key_input::ticks_to_ms(540)));
}

TEST(help_viewer, reads_the_files_at_every_opening) {
    help_rig t;
    ASSERT_TRUE(t.write_help(fixture_source()));
    t.run({esc});
    // This matters for the second run too: once stopped, the stop source stays so, and the next
    // viewer would be told to give up from the start.
    EXPECT_FALSE(t.stop.stopped());
    std::filesystem::remove(t.help_dir / help_format::text_file_name);
    // The same viewer object is opened again, so text kept from the first opening would show the
    // contents here instead of the error box.
    const text_screen box = t.run({});
    EXPECT_EQ(title_row(box), border_title(help_viewer::error_title)) << "removed since";
}

// ---- help files that do not follow the format ----

struct bad_case {
    const char* name;
    std::string text;
    std::string index;
    std::vector<std::string> lines; // the first topic's window lines; empty: not checked
};

void PrintTo(const bad_case& c, std::ostream* os) {
    *os << c.name;
}

std::string many_lines(int n) {
    std::string out;
    for (int i = 1; i <= n; ++i)
        out += "L" + std::to_string(i) + "\r\n";
    return out;
}

// Each reference names the index's only topic, so every entry of the list exists and only their
// number is out of the ordinary.
std::string many_references(int n) {
    std::string out = "* Contents \r\ncontents\r\n:0\r\n";
    for (int i = 0; i < n; ++i)
        out += "%%contents\r\n";
    return out;
}

// Ten empty rows, which is a real expectation; an empty vector in bad_case means that the lines
// are not checked at all.
const std::vector<std::string> no_lines(10);

// The array length takes in NULs inside the literal, where a string made from a plain pointer
// would end at the first one. Only the closing NUL is dropped: "a\0b" is an array of 4 and gives 3
// characters.
template <std::size_t n> std::string with_nuls(const char (&s)[n]) {
    return std::string(s, n - 1);
}

// Bad positions give an empty window rather than an error box, since the contents entry itself is
// found. Offset 3 into "abcdef" starts at "def", and a blank before the number is accepted. The
// 300 x's fill two rows cut at 44 cells, not the seven that wrapping would take.
const bad_case bad_cases[] = {
    {"an offset past the end of the text", "abc\r\n", "* C \r\ncontents\r\n:999\r\n", no_lines},
    {"a negative offset", "abc\r\n", "* C \r\ncontents\r\n:-5\r\n", no_lines},
    {"a position line that is not a number", "abc\r\n", "* C \r\ncontents\r\nzero\r\n", no_lines},
    {"no position line", "abc\r\n", "* C \r\ncontents", no_lines},
    {"an offset inside a line starts there",
     "abcdef\r\n",
     "* C \r\ncontents\r\n: 3\r\n",
     {"def", "", "", "", "", "", "", "", "", ""}},
    {"lines ending in LF alone",
     "one\ntwo\n@@\nthree\n",
     "* C \ncontents\n:0\n",
     {"one", "two", "", "", "", "", "", "", "", ""}},
    {"no line end at all",
     "only line",
     "* C \r\ncontents\r\n:0",
     {"only line", "", "", "", "", "", "", "", "", ""}},
    {"a line longer than the window is cut at its border",
     std::string(300, 'x') + "\r\n",
     "* C \r\ncontents\r\n:0\r\n",
     {std::string(44, 'x'), std::string(44, 'x'), "", "", "", "", "", "", "", ""}},
    {"a title of 300 characters",
     "t\r\n",
     "*" + std::string(300, 'T') + "\r\ncontents\r\n:0\r\n",
     {"t", "", "", "", "", "", "", "", "", ""}},
    {"30 references", "t\r\n", many_references(30), {}},
    {"a reference to a missing key", "t\r\n", "* C \r\ncontents\r\n:0\r\n%%nowhere\r\n", {}},
    {"300 lines", many_lines(300), "* C \r\ncontents\r\n:0\r\n", {}},
    {"control bytes and NULs",
     with_nuls("a\0b\x1b[2J\rc\r\n"),
     with_nuls("*\0\r\ncontents\r\n:0\r\n%%\0\r\n"),
     {}},
    {"a truncated index", "t\r\n", "* C \r\ncontents\r\n:0\r\n%%cont", {}},
};

class help_bad_files : public ::testing::TestWithParam<bad_case> {};

TEST_P(help_bad_files, are_shown_as_far_as_they_go_and_the_viewer_can_be_left) {
    const bad_case& c = GetParam();
    help_rig t;
    t.write_files(c.text, c.index);
    const text_screen shown = t.run({});
    if (!c.lines.empty()) {
        EXPECT_EQ(window_lines(shown), c.lines);
    }

    // Every key of the viewer, then Esc: it leaves (or closes on a missing
    // topic) and the screen is as it was.
    help_rig left;
    left.write_files(c.text, c.index);
    const text_screen before = left.screen;
    std::vector<help_event> all_keys;
    // More presses than the longest case needs: its last page is reached after 22.
    for (int i = 0; i < 30; ++i)
        all_keys.push_back(pgdn);
    // The first F2 opens the list and Esc leaves it without a choice; the second F2 and Enter
    // follow the first reference, which closes the viewer when its topic is missing. The keys
    // after that are then never fed.
    for (const help_event& k : {pgup, tab, shift_tab, f2, down, down, esc, f2, enter})
        all_keys.push_back(k);
    // F1 is recorded in the history, so each round steps back once and then asks for one more
    // entry, 30 in all.
    for (int i = 0; i < 30; ++i) {
        all_keys.push_back(shift_tab);
        all_keys.push_back(f1);
    }
    all_keys.push_back(esc);
    left.run(all_keys);
    for (int r = 1; r <= 25; ++r)
        EXPECT_EQ(test::row_text(left.screen, r), test::row_text(before, r)) << "row " << r;
}
INSTANTIATE_TEST_SUITE_P(cases, help_bad_files, ::testing::ValuesIn(bad_cases));

TEST(help_viewer, a_topic_of_300_lines_pages_to_its_199th) {
    help_rig t;
    t.write_files(many_lines(300), "* C \r\ncontents\r\n:0\r\n");
    // Starting at 198 takes 22 presses, and the other 8 must change nothing. If all 300 lines were
    // kept, 30 presses would start at 270 and show L271 first.
    const text_screen shown = t.run(std::vector<help_event>(30, pgdn));
    // Pages start at 0, 9, ... 198: the last shows line 199 alone.
    EXPECT_EQ(window_lines(shown),
              (std::vector<std::string>{"L199", "", "", "", "", "", "", "", "", ""}));
}

TEST(help_viewer, lists_19_references_and_marks_a_missing_one) {
    help_rig t;
    t.write_files("t\r\n", many_references(30));
    // Two pages down: the bar on the 19th entry, the last, on the last row
    // (with more than 19 it would be on the first row).
    const text_screen shown = t.run({f2, key(0x5100), key(0x5100)});
    // The list has ten rows, 6 to 15, so the 19th entry can stand on row 15 only after scrolling;
    // the bar's colour shows that it is the chosen one.
    EXPECT_EQ(test::attr_at(shown, 60, 15), 0x1F);
    EXPECT_EQ(test::row_text(shown, 15).substr(52, 12), "  Contents  ");

    help_rig missing;
    missing.write_files("t\r\n", "* C \r\ncontents\r\n:0\r\n%%nowhere\r\n");
    // A reference whose key is not in the index has no title to show, so the key itself stands in
    // the list with the mark after it.
    EXPECT_EQ(test::row_text(missing.run({}), 6).substr(52, 19), " nowhere (missing) ");
    // Choosing it finds nothing: the viewer closes.
    help_rig chosen;
    chosen.write_files("t\r\n", "* C \r\ncontents\r\n:0\r\n%%nowhere\r\n");
    chosen.run({f2, enter});
    EXPECT_FALSE(chosen.stop.stopped()) << "closed without asking for another key";
}

} // namespace
} // namespace mk
