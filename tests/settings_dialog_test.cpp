// The settings dialog driven by scripted keys and clicks: each entry's
// edge cases and messages, the values shown, moving the highlight, the
// emulation pull-down, and OK saving the record byte for byte (or saying
// why it could not).
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "config/config_record.hpp"
#include "ui_rig.hpp"

namespace mk {
namespace {

using namespace mk::ui_test;
namespace fs = std::filesystem;

// The value field of item n: screen row n + 7, from column 39.
std::string value_shown(const text_screen& s, int item, int width) {
    // substr counts from 0, so column 39 is index 38, which needs row_text to give one char per
    // screen cell. The label, its colon and the dialog's left border fill the 38 cells before it;
    // moving the dialog or widening the labels breaks this offset.
    return row_text(s, item + 7).substr(38, static_cast<std::size_t>(width));
}

// The dialog opens with item 0 lit, so n Downs light item n as far as the saver, item 5. Beyond
// that the count is off by one: the sixth Down passes the blank row 13 and lights OK on row 14,
// which is item 7.
std::vector<script_step> downs(int n) {
    return std::vector<script_step>(static_cast<std::size_t>(n), down);
}

// Binary mode keeps the bytes unchanged for the comparison with an encoded record. A file that
// cannot be opened gives an empty vector, so comparing it with a full record fails as an ordinary
// mismatch.
std::vector<std::uint8_t> file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// One edit of one dialog entry, with what must be seen on the screen and found in the config
// afterwards.
struct edit_case {
    const char* name;
    // Serves twice: as the number of Downs that reach the entry, and as the offset of the row its
    // value is read from.
    int item;
    // Without the closing Enter, which the test appends; an empty string therefore means Enter
    // alone.
    std::string typed;
    const char* message; // the Entry Error text, or nullptr for none
    // Must not be nullptr, since its length sets how many cells are compared. A trailing blank is
    // part of the check: "10 " also proves that no third character stands behind the number.
    const char* shown;   // the value field afterwards
    // Run on the live config after the dialog has closed, so it judges the stored value apart from
    // the text on the screen.
    std::function<bool(const config_info_type&)> stored;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// edit_case. With it a failing case is reported by its name instead of by a dump of the object's
// bytes.
void PrintTo(const edit_case& c, std::ostream* os) {
    *os << c.name;
}

// Holds no state: each case builds its own rig, so no edit carries over into the next case.
class settings_edits : public ::testing::TestWithParam<edit_case> {};

// The whole script is queued first, then set_config_data runs it until Esc closes the dialog; the
// checks read the snapshots and the config that are left behind.
TEST_P(settings_edits, store_check_and_show_the_value) {
    const edit_case& c = GetParam();
    ui_rig t;
    // The saver starts at the opposite of what the edit should give: 0 for a typed "y", which must
    // turn it on, and 1 for "n", "N", "xy" or Enter alone, which must turn it off. An edit that
    // did nothing would then be noticed.
    t.config.screen_saver = c.item == settings_dialog::S_SAVER && c.typed.starts_with("y") ? 0 : 1;
    t.pump.add(downs(c.item));
    t.pump.add(enter);
    t.pump.add(typed(c.typed + "\r"));
    // The first picture is taken right after Enter, where an error message would stand. The second
    // comes after a pause of 2000 ms and is the one the value field is read from. Esc then ends
    // the dialog without saving.
    t.pump.add({snapshot("message"), pause(2000), snapshot("after"), esc});
    t.settings.set_config_data();

    EXPECT_TRUE(c.stored(t.config)) << c.name;
    // Row 13 is the blank line between the saver and OK, so unless a message box lies over it
    // there is no "Error" to find there. The box has its title on row 12 and its text on row 13.
    const std::string message_row = row_text(t.pump.snapshots["message"], 13);
    if (c.message != nullptr) {
        EXPECT_NE(row_text(t.pump.snapshots["message"], 12).find("Entry Error"), std::string::npos);
        EXPECT_NE(message_row.find(c.message), std::string::npos) << message_row;
    } else {
        EXPECT_EQ(message_row.find("Error"), std::string::npos) << message_row;
    }
    EXPECT_EQ(
        value_shown(t.pump.snapshots["after"], c.item, static_cast<int>(std::strlen(c.shown))),
        c.shown);
    EXPECT_FALSE(fs::exists(t.scratch.path() / "mi_korda" / "mikorda3.cfg")) << "Esc saves nothing";
}

// The cases start from the defaults 310h, 1 disk and sector size 256. Input is cut before it is
// checked: "999" becomes 99, which is over 10 and gives 10, and 60 letters become 50 plus the
// added backslash. Too many disks fall back to the limit, but a bad sector size falls back to 256.
// Text without a number leaves the old value, while an empty path does not: it becomes "\\". Hex
// ffff is held as -1, so base_addr is compared with -1 and not with 0xFFFF.
const edit_case edit_cases[] = {
    {"base 300 is hex 300", settings_dialog::IO_PORTS, "300", nullptr, "300h ",
     [](const config_info_type& c) { return c.base_addr == 0x300; }},
    {"base xyz leaves it", settings_dialog::IO_PORTS, "xyz", nullptr, "310h ",
     [](const config_info_type& c) { return c.base_addr == 0x310; }},
    {"base 3f8 stops at no digit", settings_dialog::IO_PORTS, "3f8g", nullptr, "3f8h ",
     [](const config_info_type& c) { return c.base_addr == 0x3F8; }},
    {"base ffff shows its 16 bits", settings_dialog::IO_PORTS, "ffff", nullptr, "ffffh",
     [](const config_info_type& c) { return c.base_addr == -1; }},
    {"base: Enter alone leaves it", settings_dialog::IO_PORTS, "", nullptr, "310h ",
     [](const config_info_type& c) { return c.base_addr == 0x310; }},
    {"base takes 4 digits", settings_dialog::IO_PORTS, "12345", nullptr, "1234h",
     [](const config_info_type& c) { return c.base_addr == 0x1234; }},
    {"12 disks: the message, then 10", settings_dialog::HARD_DISKS, "12", "Max. Disks is 10", "10 ",
     [](const config_info_type& c) { return c.hard_drives == 10; }},
    {"10 disks", settings_dialog::HARD_DISKS, "10", nullptr, "10 ",
     [](const config_info_type& c) { return c.hard_drives == 10; }},
    {"-1 disks is taken", settings_dialog::HARD_DISKS, "-1", nullptr, "-1 ",
     [](const config_info_type& c) { return c.hard_drives == -1; }},
    {"disks take 2 digits", settings_dialog::HARD_DISKS, "999", "Max. Disks is 10", "10 ",
     [](const config_info_type& c) { return c.hard_drives == 10; }},
    {"sector 1024: the message, then 256 (not 512)", settings_dialog::HD_SECTORS, "1024",
     " HD Sector Size Error (>512)", "256 ",
     [](const config_info_type& c) { return c.sector_size == 256; }},
    {"sector 512 is taken", settings_dialog::HD_SECTORS, "512", nullptr, "512 ",
     [](const config_info_type& c) { return c.sector_size == 512; }},
    {"sector 0 never reaches the disks", settings_dialog::HD_SECTORS, "0",
     " HD Sector Size Error (<1)", "256 ",
     [](const config_info_type& c) { return c.sector_size == 256; }},
    {"sector -5 never reaches the disks", settings_dialog::HD_SECTORS, "-5",
     " HD Sector Size Error (<1)", "256 ",
     [](const config_info_type& c) { return c.sector_size == 256; }},
    {"sector abc leaves it", settings_dialog::HD_SECTORS, "abc", nullptr, "256 ",
     [](const config_info_type& c) { return c.sector_size == 256; }},
    {"a path gets its backslash", settings_dialog::MKD_PATH, "d:\\files", nullptr, "d:\\files\\ ",
     [](const config_info_type& c) { return c.user_dir_text() == "d:\\files\\"; }},
    {"a path with its backslash gets a second", settings_dialog::MKD_PATH, "d:\\files\\", nullptr,
     "d:\\files\\\\",
     [](const config_info_type& c) { return c.user_dir_text() == "d:\\files\\\\"; }},
    {"an empty path is the root", settings_dialog::MKD_PATH, "", nullptr, "\\ ",
     [](const config_info_type& c) { return c.user_dir_text() == "\\"; }},
    {"a path of 50 characters", settings_dialog::MKD_PATH, std::string(60, 'p'), nullptr,
     "ppppppppppppppppppppp",
     [](const config_info_type& c) { return c.user_dir_text() == std::string(50, 'p') + "\\"; }},
    {"saver y is on", settings_dialog::S_SAVER, "y", nullptr, "On ",
     [](const config_info_type& c) { return c.screen_saver == 1; }},
    {"saver Y is on", settings_dialog::S_SAVER, "Y", nullptr, "On ",
     [](const config_info_type& c) { return c.screen_saver == 1; }},
    {"saver n is off", settings_dialog::S_SAVER, "n", nullptr, "Off",
     [](const config_info_type& c) { return c.screen_saver == 0; }},
    {"saver N is off", settings_dialog::S_SAVER, "N", nullptr, "Off",
     [](const config_info_type& c) { return c.screen_saver == 0; }},
    {"saver: Enter alone is off", settings_dialog::S_SAVER, "", nullptr, "Off",
     [](const config_info_type& c) { return c.screen_saver == 0; }},
    {"saver takes one character", settings_dialog::S_SAVER, "xy", nullptr, "Off",
     [](const config_info_type& c) { return c.screen_saver == 0; }},
};
// Makes one test per row, numbered by its place in the table, so a row put in the middle renumbers
// those after it. The readable name comes from PrintTo.
INSTANTIATE_TEST_SUITE_P(cases, settings_edits, ::testing::ValuesIn(edit_cases));

TEST(settings_dialog, the_window_with_the_default_values) {
    ui_rig t;
    const auto before = t.all_rows();
    t.pump.add({snapshot("open"), esc});
    t.settings.set_config_data();
    // Builds a full 80-column row: 9 cells of background, the 51 of the dialog, then 20 of
    // background. The rig fills each row with its own letter, row 1 with 'a', so row 5 is 'e'; a
    // dialog drawn one row or column off shows at once.
    auto row = [](int r, const std::string& inside) {
        const std::string letter(1, static_cast<char>('a' + r - 1));
        return std::string(9, letter[0]) + inside + std::string(20, letter[0]);
    };
    EXPECT_TRUE(same_rows(t.shot("open", 5, 16),
                          {
                              row(5, "╔════════════ Mi-Korda Configuration ═════════════╗"),
                              row(6, "║                                                 ║"),
                              row(7, "║  IO Port Base Addr [Hex] : 310h                 ║"),
                              row(8, "║  Hard Disks Mounted      : 1                    ║"),
                              row(9, "║  Hard Disk Sector Size   : 256                  ║"),
                              row(10, "║  Path to Mi-Korda files  : c:\\mi_korda\\         ║"),
                              row(11, "║  Terminal Emulation      : None                 ║"),
                              row(12, "║  Screen Saver Setting    : Off                  ║"),
                              row(13, "║                                                 ║"),
                              row(14, "║      << OK >>                                   ║"),
                              row(15, "║    << Cancel >>                                 ║"),
                              row(16, "╚═════════════════════════════════════════════════╝"),
                          },
                          5));
    // The arguments are column, then row. In the attribute byte the high digit is the background
    // and the low digit the foreground: 0x1F is white (F) on blue (1), 0x74 red (4) on light grey
    // (7).
    EXPECT_EQ(t.shot_attr("open", 10, 5), 0x1F) << "border white on blue";
    EXPECT_EQ(t.shot_attr("open", 25, 5), 0x74) << "title red on light grey";
    EXPECT_EQ(t.shot_attr("open", 13, 7), 0x17) << "the highlighted label light grey on blue";
    EXPECT_EQ(t.shot_attr("open", 13, 8), 0x71) << "labels blue on light grey";
    EXPECT_EQ(t.shot_attr("open", 39, 8), 0x71) << "values blue on light grey";
    EXPECT_EQ(t.all_rows(), before) << "closing gives the screen back";
}

// Which label is highlighted at each snapshot: the item whose row is lit.
int lit_item(const text_screen& s) {
    // -1 stands for no lit row and -2 for more than one. Neither is an item number, so a lost
    // highlight or one left behind on the old row fails the comparison. Once at -2 the value stays
    // there.
    int lit = -1;
    // Column 13 is the first letter of a label, but on the OK and Cancel rows it is a blank cell
    // left of the button, so the highlight has to cover that cell too.
    for (int item = 0; item < settings_dialog::item_count; ++item)
        if (attr_at(s, 13, item + 7) == 0x17) lit = lit == -1 ? item : -2;
    return lit;
}

TEST(settings_dialog, moving_the_highlight) {
    struct move_case {
        const char* name;
        std::vector<script_step> keys;
        int lit;
    };
    // The list is a ring of items 0 to 5, OK and Cancel, with the blank row skipped both ways. For
    // example, Up, Up, Shift-Tab goes from item 0 to Cancel, to OK, and over row 13 to the saver.
    const move_case cases[] = {
        {"opens on item 0", {}, 0},
        {"Down from the saver passes the blank line to OK",
         {down, down, down, down, down, down},
         settings_dialog::OK},
        {"Up from item 0 goes to Cancel", {up}, settings_dialog::CANCEL},
        {"Tab after Cancel comes item 0", {up, tab}, 0},
        {"Shift-Tab from OK passes the blank line", {up, up, shift_tab}, settings_dialog::S_SAVER},
        {"other keys move nothing", {key('x'), f5, home, right, left, page_down}, 0},
    };
    for (const move_case& c : cases) {
        // A fresh rig per case, so that every case starts with the highlight on item 0.
        ui_rig t;
        t.pump.add(c.keys);
        t.pump.add({snapshot("lit"), esc});
        t.settings.set_config_data();
        EXPECT_EQ(lit_item(t.pump.snapshots["lit"]), c.lit) << c.name;
    }
}

TEST(settings_dialog, clicks_highlight_and_a_double_click_activates) {
    struct click_case {
        const char* name;
        std::vector<script_step> clicks;
        int lit;
        bool edit_opened;
    };
    // click takes the row first and then the column, the other way round from shot_attr. Row 9 is
    // thus item 2, the sector size. The pauses of 300 ms are longer than the 200 ms double-click
    // time, so the clicks around them count as single ones. What decides a double click is that
    // the second click is a left one; the first may be either button.
    const click_case cases[] = {
        {"a click on a row highlights its item",
         {click(9, 20)},
         settings_dialog::HD_SECTORS,
         false},
        {"a click on the blank line highlights OK", {click(13, 30)}, settings_dialog::OK, false},
        {"a click on the border moves nothing",
         {click(6, 30), pause(300), click(9, 10), pause(300), click(16, 30)},
         0,
         false},
        {"two single clicks apart move twice",
         {click(8, 20), pause(300), click(12, 20)},
         settings_dialog::S_SAVER,
         false},
        {"a second left click within 200 ms edits",
         {click(8, 20), click(8, 20)},
         settings_dialog::HARD_DISKS,
         true},
        {"a right click then a left click within 200 ms edits",
         {click(8, 20, mouse_button::right), click(8, 20)},
         settings_dialog::HARD_DISKS,
         true},
        {"a second right click does not",
         {click(8, 20), click(8, 20, mouse_button::right)},
         settings_dialog::HARD_DISKS,
         false},
    };
    for (const click_case& c : cases) {
        // The rigs of the tests that script clicks are built with true.
        ui_rig t(true);
        t.pump.add(c.clicks);
        t.pump.add({pause(300), snapshot("after")});
        // An open entry box takes the keys first, so Enter has to end it before Esc can close the
        // dialog. The pause leaves time for a message, as in the edit cases.
        if (c.edit_opened) t.pump.add({enter, pause(2000)});
        t.pump.add(esc);
        t.settings.set_config_data();
        const text_screen& s = t.pump.snapshots["after"];
        // The entry box has its title on row 3, while the dialog's own title, which contains the
        // same words, is on row 5. Looking at row 3 alone tells the two apart.
        EXPECT_EQ(row_text(s, 3).find("Mi-Korda Config") != std::string::npos, c.edit_opened)
            << c.name;
        // The highlighted item is compared just for the cases where no entry box was opened.
        if (!c.edit_opened) {
            EXPECT_EQ(lit_item(s), c.lit) << c.name;
        }
        EXPECT_FALSE(t.pump.ran_dry()) << c.name;
    }
}

TEST(settings_dialog, the_emulation_menu) {
    struct emu_case {
        const char* name;
        script_step choice;
        int emulation;
    };
    // Each case starts from emulation 1, so a choice of 0 or 2 shows as a change and 1 means
    // untouched. The stored value is the menu number less one. Enter giving 0 shows that the bar
    // opens on the first entry and not on the setting in force. The entries are on rows 4 to 6, so
    // the right click at row 4 would give 0 if it counted.
    const emu_case cases[] = {
        {"1 is none", key('1'), 0},
        {"2 is VT100", key('2'), 1},
        {"3 is GO51", key('3'), 2},
        {"Enter takes the first entry", enter, 0},
        {"Esc changes nothing", esc, 1},
        {"Left changes nothing", left, 1},
        {"Right changes nothing", right, 1},
        {"the right button changes nothing", click(4, 35, mouse_button::right), 1},
        {"a click on an entry chooses it", click(6, 35), 2},
    };
    for (const emu_case& c : cases) {
        ui_rig t(true);
        t.config.emulation = 1;
        t.pump.add(downs(settings_dialog::EMULATION));
        t.pump.add({enter, snapshot("menu"), c.choice, snapshot("after"), esc});
        t.settings.set_config_data();
        EXPECT_EQ(t.config.emulation, c.emulation) << c.name;
        // Padded to 15 characters, the length of the longest name, so that letters left over from
        // a longer name would be noticed.
        const std::string names[] = {"None           ", "DEC VT100      ", "Dragon OS9/GO51"};
        EXPECT_EQ(value_shown(t.pump.snapshots["after"], settings_dialog::EMULATION, 15),
                  names[c.emulation])
            << c.name;
    }
    ui_rig t;
    t.pump.add(downs(settings_dialog::EMULATION));
    // The first Esc closes the pull-down, the second the dialog.
    t.pump.add({enter, snapshot("menu"), esc, esc});
    t.settings.set_config_data();
    // The pull-down covers columns 30 to 50 and rows 3 to 7, the dialog columns 10 to 60 from row
    // 5 on. Rows 3 and 4 therefore have plain background on both sides, and rows 5 to 7 show
    // pieces of the dialog left and right of the menu.
    EXPECT_TRUE(
        same_rows(t.shot("menu", 3, 7),
                  {
                      std::string(29, 'c') + "╔Terminal Emulation═╗" + std::string(30, 'c'),
                      std::string(29, 'd') + "║      1. None      ║" + std::string(30, 'd'),
                      std::string(9, 'e') + "╔════════════ Mi-Kor║   2. DEC-VT100    ║" +
                          "═════════╗" + std::string(20, 'e'),
                      std::string(9, 'f') + "║" + std::string(19, ' ') + "║3. Dragon OS9/GO51 ║" +
                          std::string(9, ' ') + "║" + std::string(20, 'f'),
                      std::string(9, 'g') + "║  IO Port Base Addr╚═══════════════════╝" +
                          std::string(9, ' ') + "║" + std::string(20, 'g'),
                  },
                  3))
        << "rows 5 to 7 lie over the dialog";
    EXPECT_EQ(t.shot_attr("menu", 30, 3), 0x74) << "border red on light grey";
    EXPECT_EQ(t.shot_attr("menu", 32, 3), 0x71) << "title blue on light grey";
    EXPECT_EQ(t.shot_attr("menu", 37, 4), 0x1F) << "the bar white on blue on the first entry";
    EXPECT_EQ(t.shot_attr("menu", 37, 5), 0x70) << "entries black on light grey";
}

TEST(settings_dialog, esc_keeps_a_changed_emulation_in_force_but_not_in_the_file) {
    ui_rig t;
    // The file has to exist first, so that there are bytes that must stay the same.
    ASSERT_EQ(t.file.save_config_data(), 1);
    const fs::path saved = t.scratch.path() / "mi_korda" / "mikorda3.cfg";
    const auto before = file_bytes(saved);
    t.pump.add(downs(settings_dialog::EMULATION));
    t.pump.add({enter, key('3'), esc});
    t.settings.set_config_data();
    EXPECT_EQ(t.config.emulation, 2);
    EXPECT_EQ(file_bytes(saved), before);
    // The second run opens on item 0 again, so one Up lights Cancel. The config still has
    // emulation 2 from the first run and differs from the file, so a save on Cancel would change
    // the bytes.
    t.pump.add({up, enter}); // Cancel
    t.settings.set_config_data();
    EXPECT_EQ(file_bytes(saved), before) << "Cancel saves nothing either";
    EXPECT_FALSE(t.pump.ran_dry());
}

// A record whose every byte is set: reserved fields, the key map and the
// bytes behind user_dir's terminator must all reach the file as they are.
config_info_type patterned_record() {
    std::array<std::uint8_t, config_record::size> image{};
    // Gives 3, 10, 17 and so on, modulo 256: byte 36 is 255 and byte 37 wraps to 6. Neighbouring
    // bytes always differ, so a field written one byte off cannot go unnoticed.
    for (std::size_t i = 0; i < image.size(); ++i)
        image[i] = static_cast<std::uint8_t>(i * 7 + 3);
    config_info_type c = config_record::decode(image);
    // These fields are set after decoding, because the pattern would overwrite them otherwise. The
    // path must lead to the scratch directory for the save to work, and emulation 0 lets the test
    // see the menu change it.
    c.set_user_dir("c:\\mi_korda\\");
    c.hard_drives = 2;
    c.sector_size = 256;
    c.emulation = 0;
    return c;
}

TEST(settings_dialog, ok_saves_the_record_byte_for_byte) {
    ui_rig t;
    t.config = patterned_record();
    t.pump.add(downs(settings_dialog::EMULATION));
    // After the choice the highlight is still on the emulation entry, so one Down reaches the
    // saver and the next one OK. The snapshot confirms this before Enter presses it.
    t.pump.add({enter, key('2'), down, down, snapshot("ok"), enter});
    t.settings.set_config_data();
    EXPECT_EQ(lit_item(t.pump.snapshots["ok"]), settings_dialog::OK);
    EXPECT_EQ(t.config.emulation, 1);
    // Encoded after the dialog has closed, so the expected bytes include the new emulation.
    const auto image = config_record::encode(t.config);
    EXPECT_EQ(file_bytes(t.scratch.path() / "mi_korda" / "mikorda3.cfg"),
              std::vector<std::uint8_t>(image.begin(), image.end()));
    // Two separate checks: the dialog used every scripted step, and it did not ask for more.
    EXPECT_TRUE(t.pump.script_done());
    EXPECT_FALSE(t.pump.ran_dry()) << "OK closes the dialog";
}

TEST(settings_dialog, a_double_click_on_ok_saves) {
    ui_rig t(true);
    // Row 14 is OK. With no pause between them the two clicks count as a double click.
    t.pump.add({click(14, 20), click(14, 20)});
    t.settings.set_config_data();
    EXPECT_TRUE(fs::exists(t.scratch.path() / "mi_korda" / "mikorda3.cfg"));
    EXPECT_FALSE(t.pump.ran_dry());
}

TEST(settings_dialog, a_failed_save_is_told_and_loses_nothing) {
    struct fail_case {
        const char* name;
        const char* user_dir;
    };
    const fail_case cases[] = {
        {"a drive that is not mapped", "q:\\mk\\"},
        {"a file where the directory should be", "c:\\blocker\\"},
    };
    for (const fail_case& c : cases) {
        ui_rig t;
        // The temporary stream closes at the end of the statement, so the file is on disk before
        // the dialog tries to save.
        std::ofstream(t.scratch.path() / "blocker") << "x";
        t.config.set_user_dir(c.user_dir);
        // Differs from the default of 1, so falling back to the defaults after the failure would
        // show in the comparison below.
        t.config.hard_drives = 7;
        const auto before = config_record::encode(t.config);
        // From item 0 the two Ups go to Cancel and then to OK. Nothing follows the snapshot, so
        // the message and the dialog both have to close without another key.
        t.pump.add({up, up, enter, snapshot("message")}); // OK
        t.settings.set_config_data();
        EXPECT_NE(row_text(t.pump.snapshots["message"], 12).find(config_saver::error_title),
                  std::string::npos)
            << c.name;
        EXPECT_NE(row_text(t.pump.snapshots["message"], 13).find(config_saver::error_text),
                  std::string::npos)
            << c.name;
        EXPECT_EQ(config_record::encode(t.config), before) << c.name;
        EXPECT_FALSE(t.pump.ran_dry()) << c.name << ": the dialog closes all the same";
    }
}

TEST(settings_dialog, config_save_config_in_the_menu) {
    ui_rig t;
    t.config = patterned_record();
    // C opens the Config menu and d saves straight away, with no dialog in between; the second
    // half uses D, so both cases of the letter are covered.
    t.pump.add({key('C'), key('d')});
    EXPECT_EQ(t.menu.activate_main_menu(), 0);
    const auto image = config_record::encode(t.config);
    EXPECT_EQ(file_bytes(t.scratch.path() / "mi_korda" / "mikorda3.cfg"),
              std::vector<std::uint8_t>(image.begin(), image.end()));

    ui_rig u;
    u.config.set_user_dir("q:\\nowhere\\");
    // The script ends at the snapshot: the failure message must go away by itself, and the menu
    // still returns 0.
    u.pump.add({key('C'), key('D'), snapshot("message")});
    EXPECT_EQ(u.menu.activate_main_menu(), 0);
    EXPECT_NE(row_text(u.pump.snapshots["message"], 13).find(config_saver::error_text),
              std::string::npos);
}

TEST(settings_dialog, from_the_menu_and_left_at_a_stop) {
    ui_rig t;
    const auto before = t.all_rows();
    t.pump.add({key('c'), key('s'), snapshot("dialog"), esc});
    EXPECT_EQ(t.menu.activate_main_menu(), 0);
    EXPECT_NE(row_text(t.pump.snapshots["dialog"], 5).find(" Mi-Korda Configuration "),
              std::string::npos);
    EXPECT_EQ(t.all_rows(), before) << "dialog, menu and bar all closed";

    // A termination signal in the dialog, its entry box or its pull-down.
    for (const auto& at : std::vector<std::vector<script_step>>{
             {stop}, {enter, key('3'), stop}, {down, down, down, down, enter, stop}}) {
        // One rig per place where the stop arrives: the dialog itself, the base address box with a
        // digit typed, and the emulation pull-down four rows down. No Esc follows, so the one stop
        // has to close every open layer up to the menu bar.
        ui_rig u;
        u.pump.add({key('c'), key('s')});
        u.pump.add(at);
        EXPECT_EQ(u.menu.activate_main_menu(), 0);
        EXPECT_FALSE(u.pump.ran_dry());
        // The rows were taken from the first rig; this works because each new rig starts with the
        // same background.
        EXPECT_EQ(u.all_rows(), before);
    }
}

} // namespace
} // namespace mk
