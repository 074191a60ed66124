// The main menu driven as the user drives it: Alt-F10 through the key
// handler, then scripted keys and clicks; what each path returns and calls,
// what each window looks like, and that the screen and cursor come back.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/action_codes.hpp"
#include "keyboard/key_tables.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "keyboard/keypress_handler.hpp"
#include "ui_rig.hpp"

namespace mk {
namespace {

using namespace mk::ui_test;

// The key handler's hooks as the program wires them: Alt-F10 opens the menu.
class menu_hooks final : public keyboard_hooks {
  public:
    // Keeps a reference, so the menu must outlive the hooks; in menu_rig it belongs to the base
    // class, which is built first and destroyed last.
    explicit menu_hooks(main_menu& menu) : menu_(menu) {}
    int activate_main_menu() override { return menu_.activate_main_menu(); }

  private:
    main_menu& menu_;
};

// Adds the keyboard side to ui_rig. The handler is built from tables, buffer and hooks, so they
// are declared before it. The tables are filled only in the constructor body, which is early
// enough because no key is handled until then. The cursor is put at (33, 17), a place the path
// tests can recognise afterwards.
struct menu_rig : ui_rig {
    key_translation tables;
    keyboard_buffer buffer;
    menu_hooks hooks{menu};
    keypress_handler handler{input.keys, tables, config.keymap, buffer, hooks, con};

    explicit menu_rig(bool with_mouse = false) : ui_rig(with_mouse) {
        tables.init_keyboard_tables();
        con.gotoxy(33, 17);
    }
    // Alt-F10 typed at the terminal, then the script as the menus wait.
    int alt_f10(const std::vector<script_step>& script) {
        // The order matters: process_keypress does not return until the menus have closed, so the
        // script has to be queued before it. The pump call brings the injected Alt-F10 to the
        // input queue, where the handler finds it.
        front.inject(pc_key::extended_key(0x71));
        pump.add(script);
        pump.pump();
        return handler.process_keypress();
    }
};

// One route through the menus. code is what process_keypress must return, and calls lists the
// actions run while the menus are still in charge. mouse comes last with a default, so the
// keyboard cases can leave it out.
struct path_case {
    const char* name;
    std::vector<script_step> script;
    int code;
    std::vector<std::string> calls;
    bool mouse = false;
};

// Found by googletest through the argument's namespace; a failing case is then printed by its name
// instead of as raw bytes.
void PrintTo(const path_case& c, std::ostream* os) {
    *os << c.name;
}

class menu_paths : public ::testing::TestWithParam<path_case> {};

// script_done and ran_dry catch opposite errors: menus that close too early leave steps unplayed,
// while menus that stay open use up the script and still wait. Each script must therefore contain
// the step that closes the menus.
TEST_P(menu_paths, return_their_code_and_give_the_screen_back) {
    const path_case& c = GetParam();
    menu_rig t(c.mouse);
    const auto before = t.all_rows();
    EXPECT_EQ(t.alt_f10(c.script), c.code);
    EXPECT_EQ(t.actions.calls, c.calls);
    EXPECT_TRUE(t.pump.script_done()) << "the menus closed before the script ended";
    EXPECT_FALSE(t.pump.ran_dry()) << "the menus did not close";
    EXPECT_EQ(t.all_rows(), before) << "every window removed";
    EXPECT_EQ(t.con.wherex(), 33);
    EXPECT_EQ(t.con.wherey(), 17);
    EXPECT_EQ(t.buffer.keyb_write(), 0) << "no key reached the Dragon";
}

// Some entries return a code for the main loop to carry out, such as export or copy, and leave
// calls empty; others, such as import or paste, run inside the menus and return none. Where the
// keys under test do nothing, the script ends with one that closes the menus: after Esc, Home, x,
// F5 and Up on the bar, Q still has to work, which also shows that the bar was still open.
const path_case path_cases[] = {
    {"Q quits at once", {key('Q')}, action_code::quit, {}},
    {"q in lower case", {key('q')}, action_code::quit, {}},
    {"E M marks", {key('E'), key('M')}, action_code::start_marking, {}},
    {"E C copies", {key('E'), key('C')}, action_code::copy, {}},
    {"E S selects all", {key('e'), key('s')}, action_code::select_all, {}},
    {"F E exports", {key('F'), key('E')}, action_code::export_text, {}},
    {"F I imports inside the menus", {key('F'), key('I')}, action_code::none, {"import_file"}},
    {"F C toggles capture", {key('f'), key('c')}, action_code::none, {"toggle_capture"}},
    {"E P pastes", {key('E'), key('P')}, action_code::none, {"paste_clipboard"}},
    {"H runs the help", {key('H')}, action_code::none, {"main_help"}},
    {"c k l loads a key map", {key('c'), key('k'), key('l')}, action_code::none, {"load_keymap"}},
    {"C K K defines a key map",
     {key('C'), key('K'), key('K')},
     action_code::none,
     {"define_keymap"}},
    {"C K S saves a key map", {key('C'), key('K'), key('S')}, action_code::none, {"save_keymap"}},
    {"Esc, Home and other keys on the bar do nothing",
     {esc, home, key('x'), f5, up, key('Q')},
     action_code::quit,
     {}},
    {"F then Esc closes both", {key('F'), esc}, action_code::none, {}},
    {"a key of no entry leaves the pull-down open",
     {key('E'), key('z'), key('M')},
     action_code::start_marking,
     {}},
    {"Left in a pull-down closes both", {key('E'), left}, action_code::none, {}},
    {"Right in a pull-down closes both", {key('F'), right}, action_code::none, {}},
    {"C then Esc: the Config field yields 0", {key('C'), esc}, action_code::none, {}},
    {"Esc in the Keyboard Map menu closes all three",
     {key('C'), key('K'), esc},
     action_code::none,
     {}},
    {"Enter on the bar opens File, Enter takes Import",
     {enter, enter},
     action_code::none,
     {"import_file"}},
    {"Tab Tab Right reaches Help", {tab, tab, right, enter}, action_code::none, {"main_help"}},
    {"Left wraps from File to Quit", {left, enter}, action_code::quit, {}},
    {"Shift-Tab wraps from File to Quit, then back",
     {shift_tab, shift_tab, enter},
     action_code::none,
     {"main_help"}},
    {"Down Enter in File exports", {key('F'), down, enter}, action_code::export_text, {}},
    {"Up wraps to the last entry", {key('F'), up, enter}, action_code::none, {"toggle_capture"}},
    {"Page Down, Tab, Page Up, Shift-Tab move",
     {key('E'), page_down, tab, page_up, shift_tab, enter},
     action_code::copy,
     {}},
    {"Shift-Tab in the Edit menu wraps to Mark",
     {key('E'), shift_tab, enter},
     action_code::start_marking,
     {}},
    // Clicks: "Edit" is at screen column 16, row 2; the Edit menu's rows
    // are 4 (Copy) to 7 (Mark).
    {"click on Edit, click on Select All",
     {click(2, 16), click(6, 20)},
     action_code::select_all,
     {},
     true},
    {"clicks beside the fields are ignored",
     {click(2, 9), click(1, 3), click(2, 16, mouse_button::right), click(2, 71)},
     action_code::quit,
     {},
     true},
    {"a click beside the entries is ignored",
     {key('E'), click(9, 20), click(7, 29)},
     action_code::start_marking,
     {},
     true},
    {"the right button leaves a pull-down",
     {key('F'), click(4, 5, mouse_button::right)},
     action_code::none,
     {},
     true},
};
INSTANTIATE_TEST_SUITE_P(cases, menu_paths, ::testing::ValuesIn(path_cases));

// ---- what the windows look like ----

std::string rep(const std::string& s, int n) {
    // Builds by appending strings, because a box-drawing character is several bytes in UTF-8 and
    // the std::string fill constructor repeats only a single char. A count of zero or less gives
    // an empty string.
    std::string out;
    for (int i = 0; i < n; ++i)
        out += s;
    return out;
}

// Each bar row is 80 columns wide. In the top one, 1 corner, 29 dashes, 20 columns of title, 29
// dashes and 1 corner add up to 80, so the title's leading space is at column 31, where the colour
// test reads its attribute.
const std::string bar_top = "┌" + rep("─", 29) + " Mi-Korda Main Menu " + rep("─", 29) + "┐";
const std::string bar_fields = "│ File         Edit        Config                      Help    "
                               "       Quit     │";
const std::string bar_bottom = "└" + rep("─", 78) + "┘";

TEST(main_menu_windows, the_bar_and_the_file_menu) {
    menu_rig t;
    // Snapshots are steps in the script, so each records the screen as it stands between the keys
    // around it. The closing Esc ends both the pull-down and the bar.
    t.alt_f10({snapshot("bar"), key('F'), snapshot("file"), esc});
    EXPECT_TRUE(same_rows(t.shot("bar", 1, 4), {bar_top, bar_fields, bar_bottom, rep("d", 80)}, 1));
    // The File menu's top border lies on the bar's bottom border in row 3: 1 + 1 + 14 + 1 + 62 + 1
    // = 80 columns. Below it the background letters must show on both sides, one column on the
    // left and 63 on the right.
    EXPECT_TRUE(same_rows(t.shot("file", 2, 8),
                          {
                              bar_fields,
                              "└┌" + rep("─", 14) + "┐" + rep("─", 62) + "┘",
                              "d│ Import Text  │" + rep("d", 63),
                              "e│ Export Text  │" + rep("e", 63),
                              "f│ Capture      │" + rep("f", 63),
                              "g└" + rep("─", 14) + "┘" + rep("g", 63),
                              rep("h", 80),
                          },
                          2));
}

TEST(main_menu_windows, colours_of_the_bar_and_its_highlight) {
    menu_rig t;
    t.alt_f10({snapshot("bar"), right, snapshot("moved"), key('Q')});
    // An attribute byte holds the background in its high digit and the foreground in its low
    // digit: 0x17 is 7, light grey, on 1, blue, and 0x5E is 14, yellow, on 5, magenta.
    EXPECT_EQ(t.shot_attr("bar", 1, 1), 0x17) << "border light grey on blue";
    EXPECT_EQ(t.shot_attr("bar", 31, 1), 0x1F) << "title white on blue";
    EXPECT_EQ(t.shot_attr("bar", 2, 2), 0x1E) << "text yellow on blue";
    // "File" begins at column 3; the space before it at column 2 keeps the plain colour, so the
    // highlight does not reach back to the border.
    EXPECT_EQ(t.shot_attr("bar", 3, 2), 0x5E) << "File highlighted, yellow on magenta";
    EXPECT_EQ(t.shot_attr("bar", 16, 2), 0x1E);
    EXPECT_EQ(t.shot_attr("moved", 3, 2), 0x1E);
    EXPECT_EQ(t.shot_attr("moved", 16, 2), 0x5E) << "Right moved the highlight to Edit";
    EXPECT_EQ(t.shot("moved", 2, 2), t.shot("bar", 2, 2)) << "moving changes no text";
}

// Row r of the background (its own letter), with the text from 1-based
// column col in the middle.
std::string over(int r, int col, const std::string& text, int text_cols) {
    // Row 1 is 'a', row 4 is 'd'. The width is passed in as text_cols because text.size() counts
    // bytes, and each box character takes three. For over(4, 15, ..., 16) that gives 14 letters,
    // 16 columns of text and 50 letters, 80 in all.
    const std::string letter(1, static_cast<char>('a' + r - 1));
    return rep(letter, col - 1) + text + rep(letter, 80 - (col - 1) - text_cols);
}

TEST(main_menu_windows, the_edit_and_config_menus) {
    menu_rig t;
    t.alt_f10({key('E'), snapshot("edit"), esc, pause(1)});
    // Row 3 is written out in full because the menu's top border lies on the bar's bottom border
    // there; rows 4 to 8 have plain background around the menu, so over() can build them.
    EXPECT_TRUE(same_rows(t.shot("edit", 3, 9),
                          {"└" + rep("─", 13) + "┌" + rep("─", 14) + "┐" + rep("─", 49) + "┘",
                           over(4, 15, "│ Copy         │", 16), over(5, 15, "│ Paste        │", 16),
                           over(6, 15, "│ Select All   │", 16), over(7, 15, "│ Mark         │", 16),
                           over(8, 15, "└" + rep("─", 14) + "┘", 16), rep("i", 80)},
                          3));
    EXPECT_EQ(t.shot_attr("edit", 16, 4), 0x5E) << "the first entry highlighted";
    EXPECT_EQ(t.shot_attr("edit", 16, 5), 0x1E);
    EXPECT_EQ(t.shot_attr("edit", 15, 5), 0x17) << "border light grey on blue";
}

// 1 + 25 + 1 + 15 + 1 + 36 + 1 = 80 columns, which puts the Config menu's left edge at column 27.
const std::string config_top = "└" + rep("─", 25) + "┌" + rep("─", 15) + "┐" + rep("─", 36) + "┘";
// Gives rows 4 to 8 with the Config menu in columns 27 to 43 and, when extra is not empty, a
// second window touching its right edge from first_extra_row down. extra_cols is that window's
// width in columns, not bytes.
std::vector<std::string> config_rows(int first_extra_row, const std::vector<std::string>& extra,
                                     int extra_cols) {
    const char* entries[] = {"│ Settings      │", "│ Keyboard Map  │", "│ Colours       │",
                             "│ Save Config   │"};
    std::vector<std::string> rows;
    for (int r = 4; r <= 8; ++r) {
        const std::string menu = r < 8 ? entries[r - 4] : "└" + rep("─", 15) + "┘";
        // Index into the second window, negative above its first row. With first_extra_row 5, row
        // 4 gives -1 and shows background, and row 5 gives 0, the window's top border.
        const int e = r - first_extra_row;
        const std::string letter(1, static_cast<char>('a' + r - 1));
        const std::string right =
            e >= 0 && e < static_cast<int>(extra.size())
                ? extra[static_cast<std::size_t>(e)] + rep(letter, 80 - 43 - extra_cols)
                : rep(letter, 80 - 43);
        rows.push_back(rep(letter, 26) + menu + right);
    }
    return rows;
}

TEST(main_menu_windows, the_keyboard_map_and_colours_menus_open_over_config) {
    menu_rig t;
    t.alt_f10({key('C'), snapshot("config"), key('K'), snapshot("keymap"), esc});
    EXPECT_TRUE(same_rows(
        t.shot("config", 3, 8),
        [] {
            // 99 lies below the rows built, so no second window is drawn. The top border is added
            // separately because it is in row 3, on the bar's lower edge.
            auto rows = config_rows(99, {}, 0);
            rows.insert(rows.begin(), config_top);
            return rows;
        }(),
        3));
    EXPECT_TRUE(same_rows(
        t.shot("keymap", 4, 8),
        config_rows(4,
                    {"┌" + rep("─", 18) + "┐", "│ Define Keymap    │", "│ Save Keymap      │",
                     "│ Load Keymap      │", "└" + rep("─", 18) + "┘"},
                    20),
        4));
    // A fresh rig, since the Esc above has closed all the menus of the first one. Here the second
    // window starts one row lower, at row 5.
    menu_rig u;
    u.alt_f10({key('C'), key('C'), snapshot("colours"), esc});
    EXPECT_TRUE(same_rows(u.shot("colours", 4, 8),
                          config_rows(5,
                                      {"┌" + rep("─", 20) + "┐", "│ Foreground Colour  │",
                                       "│ Background Colour  │", "└" + rep("─", 20) + "┘"},
                                      22),
                          4));
}

// ---- the colour list ----

std::vector<std::string> colour_list(const std::vector<std::string>& entries) {
    // The list takes rows 10 to 17 and columns 47 to 70: a titled border, six rows for entries and
    // the lower border. Rows beyond the given entries are expected blank, as when the list opens
    // near its end.
    std::vector<std::string> rows = {over(10, 47, "╒═ Available Colours ══╕", 24)};
    for (int i = 0; i < 6; ++i) {
        std::string e =
            i < static_cast<int>(entries.size()) ? entries[static_cast<std::size_t>(i)] : "";
        // Pads to 21 columns; with the left border, a space and the right border that makes 24.
        // Bytes equal columns here because the colour names are plain ASCII.
        e.resize(21, ' ');
        rows.push_back(over(11 + i, 47, "│ " + e + "│", 24));
    }
    rows.push_back(over(17, 47, "╘" + rep("═", 22) + "╛", 24));
    return rows;
}

TEST(colour_list, opens_at_the_current_colour_and_stores_the_choice) {
    struct colour_case {
        const char* name;
        int current;
        std::vector<script_step> keys;
        int stored;
        std::vector<std::string> shown;
    };
    // The list opens with the current colour on its top row. It has no entry for 14, so position
    // and value part at the end: Down from 13 stores 15, and Up from White stores 13. Page Down
    // moves six entries, from 0 to 6. The click on row 13 hits the third row, two below Light
    // Gray, so 7 becomes 9. Leaving with Esc or the right button keeps the old value, even 14.
    const colour_case cases[] = {
        {"White for 15, Esc keeps it", 15, {esc}, 15, {"White"}},
        {"Blue for 1, Enter keeps it",
         1,
         {enter},
         1,
         {"Blue", "Green", "Cyan", "Red", "Magenta", "Brown"}},
        {"from Black down to Blue",
         0,
         {down, enter},
         1,
         {"Black", "Blue", "Green", "Cyan", "Red", "Magenta"}},
        {"Light Magenta up to Light Red", 13, {up, enter}, 12, {"Light Magenta", "White"}},
        {"from Light Magenta down to White: 15", 13, {down, enter}, 15, {"Light Magenta", "White"}},
        {"yellow, which has no entry, opens at White", 14, {esc}, 14, {"White"}},
        {"yellow, Up to Light Magenta", 14, {up, enter}, 13, {"White"}},
        {"not a colour opens at Black",
         99,
         {page_down, enter},
         6,
         {"Black", "Blue", "Green", "Cyan", "Red", "Magenta"}},
        {"the right button keeps the colour",
         9,
         {click(12, 50, mouse_button::right)},
         9,
         {"Light Blue", "Light Green", "Light Cyan", "Light Red", "Light Magenta", "White"}},
        {"a click on an entry chooses it",
         7,
         {click(13, 55)},
         9,
         {"Light Gray", "Dark Gray", "Light Blue", "Light Green", "Light Cyan", "Light Red"}},
    };
    for (const colour_case& c : cases) {
        menu_rig t(true);
        t.config.fore_colour = static_cast<std::int16_t>(c.current);
        // The first C opens Config, the second Colours, and F the foreground list. The snapshot
        // comes before the case's own keys, so shown describes the list as it opened.
        std::vector<script_step> script = {key('C'), key('C'), key('F'), snapshot("list")};
        script.insert(script.end(), c.keys.begin(), c.keys.end());
        EXPECT_EQ(t.alt_f10(script), action_code::none) << c.name;
        EXPECT_EQ(t.config.fore_colour, c.stored) << c.name;
        // The background must stay as it was, which shows that the choice went to the foreground
        // alone.
        EXPECT_EQ(t.config.back_colour, 0) << c.name;
        EXPECT_TRUE(same_rows(t.shot("list", 10, 17), colour_list(c.shown), 10)) << c.name;
        // Column 47 is the border and 48 a space, so the bar's text begins at 49. In the title
        // row, column 50 is the A of "Available".
        EXPECT_EQ(t.shot_attr("list", 49, 11), 0x1F) << c.name << ": the bar white on blue";
        EXPECT_EQ(t.shot_attr("list", 47, 11), 0x74) << c.name << ": border red on light grey";
        EXPECT_EQ(t.shot_attr("list", 50, 10), 0x71) << c.name << ": title blue on light grey";
    }
}

TEST(colour_list, the_background_colour_goes_the_same_way) {
    menu_rig t;
    t.config.back_colour = 0;
    t.alt_f10({key('c'), key('c'), key('b'), down, down, enter});
    // Two steps down from Black, 0, end on Green, 2. The foreground keeps the 15 it started with.
    EXPECT_EQ(t.config.back_colour, 2);
    EXPECT_EQ(t.config.fore_colour, 15);
}

// ---- every loop can be left, the screen stays live ----

TEST(main_menu_loops, a_stop_ends_every_loop_and_the_screen_comes_back) {
    // The keys only lead into a loop; the stop that follows has to end that loop and all those it
    // was opened from. The text in shows proves that the intended loop was reached, as otherwise a
    // stop in some outer loop would pass too.
    struct stop_case {
        const char* name;
        std::vector<script_step> to_reach_it;
        const char* shows; // text on the screen while that loop waits
    };
    const stop_case cases[] = {
        {"the bar", {}, " Mi-Korda Main Menu "},
        {"a pull-down", {key('F')}, " Import Text "},
        {"a pull-down over a pull-down", {key('C'), key('K')}, " Define Keymap "},
        {"the colour list", {key('C'), key('C'), key('B')}, " Available Colours "},
        {"the settings dialog", {key('C'), key('S')}, " Mi-Korda Configuration "},
        {"an entry box", {key('C'), key('S'), down, enter, key('1')}, "Hard Disks to Mount : 1"},
        {"a message box",
         {key('C'), key('S'), down, enter, key('7'), key('7'), enter},
         "Max. Disks is 10"},
        {"the emulation menu", {key('C'), key('S'), up, up, up, up, enter}, "2. DEC-VT100"},
    };
    for (const stop_case& c : cases) {
        menu_rig t;
        const auto before = t.all_rows();
        t.pump.add(c.to_reach_it);
        t.pump.add({snapshot("reached"), stop});
        // The script is already queued, so only Alt-F10 is added here. A stopped menu has to
        // return none, so that no action follows from it.
        EXPECT_EQ(t.alt_f10({}), action_code::none) << c.name;
        EXPECT_TRUE(t.pump.script_done()) << c.name;
        EXPECT_FALSE(t.pump.ran_dry()) << c.name;
        bool shown = false;
        for (const std::string& row : t.shot("reached", 1, 25))
            shown = shown || row.find(c.shows) != std::string::npos;
        EXPECT_TRUE(shown) << c.name;
        EXPECT_EQ(t.all_rows(), before) << c.name;
    }
}

TEST(main_menu_loops, what_changes_is_presented_while_the_menu_waits) {
    menu_rig t;
    t.pump.add({snapshot("bar")});
    const std::uint64_t before = t.front.presents();
    // Inside the File menu, E chooses Export Text and does not open Edit, so the menus close after
    // the second pause. The count is a lower bound, because further presents do no harm.
    t.alt_f10({pause(100), key('F'), pause(100), key('E')});
    EXPECT_GE(t.front.presents(), before + 3) << "bar, pull-down, and the screen after them";
}

TEST(main_menu_loops, a_screen_too_narrow_for_the_bar_still_takes_the_keys) {
    menu_rig t;
    // The bar needs 80 columns and this mode has 40. The background is filled in again after the
    // mode change and before it is recorded, so both comparisons use the narrow screen.
    t.con.textmode(console::mode_40x25);
    fill_rows(t.screen);
    const auto before = t.all_rows();
    t.pump.add({snapshot("narrow")});
    EXPECT_EQ(t.alt_f10({key('E'), key('C')}), action_code::copy);
    EXPECT_EQ(t.shot("narrow", 1, 25), utf8(before)) << "the bar does not fit: not drawn";
    EXPECT_EQ(t.all_rows(), before);
}

TEST(main_menu_actions, the_main_loop_codes_reach_their_actions) {
    menu_rig t;
    // Codes 1, 2, 3 and 5 give the four calls, in that order; 0, 4, 6 and 99 must add none.
    for (int code : {0, 1, 2, 3, 4, 5, 6, 99})
        t.menu.carry_out_action(code);
    EXPECT_EQ(t.actions.calls,
              (std::vector<std::string>{"set_keyboard_marking", "copy_to_clipboard", "select_all",
                                        "export"}));
}

// ---- the pointer while the menus wait ----

// With a mouse the pointer is shown to click with, also when terminal output
// hid it before the menu opened; without one, the pointer the keyboard
// marking showed does not stay over the menus. Read as the display presented
// it while the innermost loop waited, and as it is after the menu.
TEST(main_menu_pointer, shown_to_click_with_while_the_menus_wait) {
    struct pointer_case {
        const char* name;
        bool mouse;
        std::vector<script_step> to_reach_it;
    };
    const pointer_case cases[] = {
        {"the bar", true, {}},
        {"a pull-down over a pull-down", true, {key('C'), key('K')}},
        {"the colour list", true, {key('C'), key('C'), key('B')}},
        {"the settings dialog", true, {key('C'), key('S')}},
        {"an entry box", true, {key('C'), key('S'), down, enter}},
        {"a message box", true, {key('C'), key('S'), down, enter, key('7'), key('7'), enter}},
        {"the emulation menu", true, {key('C'), key('S'), up, up, up, up, enter}},
        {"the bar without a mouse", false, {}},
        {"an entry box without a mouse", false, {key('C'), key('S'), down, enter}},
        {"the colour list without a mouse", false, {key('C'), key('C'), key('F')}},
    };
    for (const pointer_case& c : cases) {
        menu_rig t(c.mouse);
        t.mouse.set_mpos(5, 5);
        // The pointer starts in the opposite state to the one expected, hidden with a mouse and
        // shown without one, so a menu that left it alone would fail the case.
        if (c.mouse)
            t.mouse.hide_mouse(); // as terminal output hides it
        else
            t.mouse.show_pointer_anyway(); // as the keyboard marking leaves it
        t.pump.add(c.to_reach_it);
        // The pause gives the innermost loop time to present the pointer before the stop ends it.
        t.pump.add({pause(100), stop});
        t.alt_f10({});
        EXPECT_TRUE(t.pump.script_done()) << c.name;
        EXPECT_EQ(t.front.last_pointer().shown, c.mouse) << c.name;
        EXPECT_EQ(t.mouse.shown(), c.mouse) << c.name << ", after the menu";
    }
}

// ---- any key or click, anywhere ----

TEST(main_menu_loops, any_keys_and_clicks_leave_no_window_behind) {
    // Keys and clicks the loops act on, and others they must ignore.
    const std::vector<script_step> alphabet = {key('F'),
                                               key('e'),
                                               key('C'),
                                               key('s'),
                                               key('k'),
                                               key('H'),
                                               key('Q'),
                                               key('D'),
                                               key('B'),
                                               key('1'),
                                               key('3'),
                                               key('y'),
                                               key('9'),
                                               key('-'),
                                               enter,
                                               enter,
                                               esc,
                                               tab,
                                               shift_tab,
                                               up,
                                               down,
                                               left,
                                               right,
                                               page_up,
                                               page_down,
                                               home,
                                               f5,
                                               alt_f10,
                                               pc_key::character(0),
                                               pc_key::character(0xFF),
                                               pc_key::extended_key(0xFF)};
    // The steps depend on the seed alone, so a failure can be repeated from the seed in its
    // message. The multiplier is odd, so no seed from 1 to 40 gives a zero state, from which the
    // shifts below would produce nothing but zeros.
    for (unsigned seed = 1; seed <= 40; ++seed) {
        menu_rig t(true);
        const auto before = t.all_rows();
        std::uint32_t x = seed * 2654435761u;
        auto next = [&x] {
            x ^= x << 13;
            x ^= x >> 17;
            x ^= x << 5;
            return x;
        };
        std::vector<script_step> script;
        for (int i = 0; i < 400; ++i) {
            const std::uint32_t r = next();
            // About one step in five is a click, a smaller share are pauses of 0 to 399, and the
            // rest are keys. Enter is in the alphabet twice and so comes up twice as often as any
            // other key there.
            if (r % 5 == 0) {
                // Row and column are drawn in separate statements because the order in which call
                // arguments are evaluated is unspecified, and the sequence for a seed must stay
                // the same. Columns 0 and 81 are off the screen as well.
                const int row = static_cast<int>(next() % 27); // 0 and 26: off the screen
                const int col = static_cast<int>(next() % 82);
                script.push_back(click(row, col, static_cast<std::uint8_t>(1 + next() % 3)));
            } else if (r % 11 == 0) {
                script.push_back(pause(next() % 400));
            } else {
                script.push_back(alphabet[next() % alphabet.size()]);
            }
        }
        script.push_back(stop);
        // Several openings in a row, as the user would press Alt-F10 again.
        t.pump.add(script);
        // One script runs across many openings, because a quit or a chosen entry closes the menus
        // long before 400 steps are used. The limit of 1000 ends the test even if the stop is not
        // reached.
        for (int opening = 0; opening < 1000 && !t.pump.stop_requested(); ++opening) {
            t.front.inject(pc_key::extended_key(0x71));
            t.pump.pump();
            const int code = t.handler.process_keypress();
            // 4 is missing from the list because no menu path may return it.
            EXPECT_TRUE(code == 0 || code == 1 || code == 2 || code == 3 || code == 5 || code == 6)
                << "seed " << seed << ": code " << code;
            // Keys left in the queue would stand ahead of the next Alt-F10, and process_keypress
            // would take one of them instead of opening the menu.
            t.input.keys.clear();
            if (!t.pump.stop_requested()) {
                EXPECT_EQ(t.all_rows(), before) << "seed " << seed;
            }
        }
        EXPECT_FALSE(t.pump.ran_dry()) << "seed " << seed;
        EXPECT_TRUE(t.pump.script_done()) << "seed " << seed;
        // Covers the opening that the stop cut short, which the check inside the loop passes over.
        EXPECT_EQ(t.all_rows(), before) << "seed " << seed;
    }
}

} // namespace
} // namespace mk
