// The menu entries that reach the copy region, the keyboard buffer and the
// key maps, driven as a user would: each key of a script is handed over when
// the program waits for one (and the screen is noted then), on the real
// window kit, dialogs, editor and files.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "config/config_info.hpp"
#include "config/terminal_settings.hpp"
#include "display/capture_file.hpp"
#include "display/copy_region.hpp"
#include "display/terminal_output.hpp"
#include "fakes/fake_clock.hpp"
#include "fakes/scripted_pump.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "keyboard/keyboard_marking.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/line_input.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "platform/winkit/window_kit.hpp"
#include "screen_rows.hpp"
#include "temp_dir.hpp"
#include "ui/dialogs.hpp"
#include "ui/keymap_editor.hpp"
#include "ui/program_actions.hpp"

namespace mk {
namespace {

namespace fs = std::filesystem;

// The scratch directory is also the directory the program was started in:
// the file prompts take relative names from there.
struct actions_rig {
    test::temp_dir scratch{"mk_actions"};
    fs::path dir = scratch.path();
    std::vector<std::string> notices; // the lines told beside the message boxes
    drive_table drives{"/nonexistent-home"};
    manual_clock clock;
    input_queue input;
    text_screen screen;
    console con{screen};
    display_state display{con};
    // Hands the next key of the script over each time the program rests for
    // input, noting the screen first; with the script done it asks the
    // program to stop, so no wait can last for ever.
    test::scripted_pump pump = make_pump();
    key_input keys{pump, input, clock};
    window_kit kit{con, keys};
    mouse_pointer mouse{display, input};
    line_input line{con, keys};
    dialogs prompts{kit, line, keys, mouse, drives, dir.string(), [this](const std::string& text) {
                        notices.push_back(text);
                    }};
    config_info_type config{};
    keyboard_buffer buffer;
    capture_file capture{prompts};
    text_mode_width width;
    copy_region region{screen, width, mouse, prompts};
    terminal_output terminal{con, terminal_settings::of(config),
                             terminal_parts{nullptr, nullptr, nullptr, nullptr, &width}};
    keyboard_marking marking{region, mouse, screen};
    keymap_editor editor{config.keymap, kit, keys, line, input.mouse, prompts};
    program_actions actions{
        program_actions::parts{prompts, buffer, capture, region, marking, editor, config.keymap}};

    actions_rig() { terminal.set_text_mode(1); }
    test::scripted_pump make_pump() {
        test::scripted_pump p({.clock = &clock, .input = &input, .screen = &screen});
        p.steps_take_time = true;
        p.dry_limit_ms = 0;
        return p;
    }
    std::string path(const char* name) const { return (dir / name).string(); }
    std::vector<std::uint8_t> take_keys() {
        std::uint16_t n = 0;
        const std::uint8_t* d = buffer.get_keyboard_buffer(&n);
        return d ? std::vector<std::uint8_t>(d, d + n) : std::vector<std::uint8_t>{};
    }
};

TEST(ui_actions, import_of_a_missing_file_says_so_and_stops_a_running_import) {
    actions_rig t;
    std::ofstream(t.dir / "in.txt") << std::string(600, 'i');
    t.pump.type(t.path("in.txt"));
    t.pump.enter();
    t.actions.import_file();
    EXPECT_TRUE(t.pump.showed("Import Filename"));
    EXPECT_EQ(t.take_keys().size(), 255u) << "the import runs";
    t.pump.type(t.path("missing.txt"));
    t.pump.enter();
    t.pump.add(pc_key::character(27)); // closes the message box
    t.actions.import_file();
    EXPECT_TRUE(t.pump.showed("File Not Found"));
    EXPECT_TRUE(t.take_keys().empty()) << "the running import ended";
}

TEST(ui_actions, keymap_saved_and_loaded_back_and_failures_told) {
    actions_rig t;
    t.config.keymap.keys[1][7][2] = 99;
    t.pump.type(t.path("my.kmp"));
    t.pump.enter();
    t.actions.save_keymap();
    EXPECT_EQ(fs::file_size(t.dir / "my.kmp"), 300u);
    t.config.keymap = keymap_type{};
    t.pump.type(t.path("my.kmp"));
    t.pump.enter();
    t.actions.load_keymap();
    EXPECT_EQ(t.config.keymap.keys[1][7][2], 99);

    t.pump.type(t.path("nothere.kmp"));
    t.pump.enter();
    t.pump.add(pc_key::character(27));
    t.actions.load_keymap();
    EXPECT_TRUE(t.pump.showed("File Open Failed"));
    t.pump.type((t.dir / "no" / "such" / "dir.kmp").string());
    t.pump.enter();
    t.pump.add(pc_key::character(27));
    t.actions.save_keymap();
    EXPECT_TRUE(t.pump.showed("File Create Failed"));
}

TEST(ui_actions, paste_keeps_its_text_when_a_later_copy_replaces_the_clipboard) {
    actions_rig t;
    for (int x = 0; x < 80; ++x)
        t.screen.set(x, 2, cell{static_cast<std::uint8_t>('p'), 0x07});
    t.region.start_copy_region(0, 2);
    t.region.mark_copy_region(79, 2);
    t.region.end_copy_region();
    t.actions.copy_selected_region(true);
    t.actions.paste_clipboard();
    t.screen.set(0, 3, cell{'q', 0x07});
    t.region.start_copy_region(0, 3);
    t.region.mark_copy_region(1, 3);
    t.actions.copy_selected_region(true);
    const auto got = t.take_keys();
    EXPECT_EQ(got.size(), 82u);
    EXPECT_EQ(got.front(), 'p');
    EXPECT_EQ(got.back(), '\n');
}

TEST(ui_actions, export_text_writes_the_marked_text_to_the_named_file) {
    actions_rig t;
    t.screen.set(5, 1, cell{'E', 0x07});
    t.screen.set(6, 1, cell{'X', 0x07});
    t.region.start_copy_region(5, 1);
    t.region.mark_copy_region(6, 1);
    t.region.end_copy_region();
    t.pump.type(t.path("export.txt"));
    t.pump.enter();
    t.actions.copy_selected_region(false);
    EXPECT_TRUE(t.pump.showed("Export Filename"));
    std::ifstream in(t.dir / "export.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "EX\r\n");
}

// Relative names typed into the file prompts mean the directory the program
// was started in, as the command line's paths do; the Dragon's current
// directory (here: no drive at all) has nothing to do with them.
TEST(ui_actions, relative_names_in_the_file_prompts_are_taken_from_the_start_directory) {
    actions_rig t;
    fs::create_directories(t.dir / "sub");
    std::ofstream(t.dir / "sub" / "in.txt") << "typed";
    t.pump.type("sub/in.txt");
    t.pump.enter();
    t.actions.import_file();
    const auto keys = t.take_keys();
    EXPECT_EQ(std::string(keys.begin(), keys.end()), "typed") << "Import Text";

    t.config.keymap.keys[2][3][1] = 42;
    t.pump.type("maps.kmp");
    t.pump.enter();
    t.actions.save_keymap();
    ASSERT_TRUE(fs::exists(t.dir / "maps.kmp")) << "Save Keymap";
    EXPECT_EQ(fs::file_size(t.dir / "maps.kmp"), 300u);
    t.config.keymap = keymap_type{};
    t.pump.type("./sub/../maps.kmp");
    t.pump.enter();
    t.actions.load_keymap();
    EXPECT_EQ(t.config.keymap.keys[2][3][1], 42) << "Load Keymap";

    t.screen.set(0, 0, cell{'Z', 0x07});
    t.screen.set(1, 0, cell{'z', 0x07});
    t.region.start_copy_region(0, 0);
    t.region.mark_copy_region(1, 0);
    t.region.end_copy_region();
    t.pump.type("sub/out.txt");
    t.pump.enter();
    t.actions.copy_selected_region(false);
    std::ifstream exported(t.dir / "sub" / "out.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(exported), {}), "Zz\r\n") << "Export Text";

    t.pump.type("log.txt");
    t.pump.enter();
    t.actions.toggle_capture();
    t.capture.capture_byte('c');
    t.pump.add(pc_key::character(27)); // closes "Capture Log Closed"
    t.actions.toggle_capture();
    std::ifstream log(t.dir / "log.txt", std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(log), {}), "c") << "Capture";
    EXPECT_TRUE(t.notices.empty()) << t.notices.front();
}

// A name that does not open keeps its message box and is told, in one
// line, by its full path and the system's reason.
TEST(ui_actions, a_failed_open_is_told_by_full_path_and_reason_beside_its_message_box) {
    struct row {
        const char* what;
        const char* typed;
        void (*act)(actions_rig&);
        const char* box;
        std::string told; // "{DIR}" stands for the start directory
    };
    const row rows[] = {
        {"import", "missing.txt", [](actions_rig& t) { t.actions.import_file(); }, "File Not Found",
         "cannot open {DIR}/missing.txt (Import Filename): No such file or directory"},
        {"import of a directory", "sub", [](actions_rig& t) { t.actions.import_file(); },
         "File Not Found", "cannot open {DIR}/sub (Import Filename): Is a directory"},
        {"load keymap", "Q:\\MAPS\\A.KMP", [](actions_rig& t) { t.actions.load_keymap(); },
         "File Open Failed", "cannot open Q:\\MAPS\\A.KMP (Load Keymap): no drive Q: is mapped"},
        {"save keymap", "no/such/dir.kmp", [](actions_rig& t) { t.actions.save_keymap(); },
         "File Create Failed",
         "cannot create {DIR}/no/such/dir.kmp (Save Keymap): No such file or directory"},
        {"export", "sub", [](actions_rig& t) { t.actions.copy_selected_region(false); },
         "Error Creating File", "cannot create {DIR}/sub (Export Filename): Is a directory"},
        {"capture", "no/log.txt", [](actions_rig& t) { t.actions.toggle_capture(); },
         "Error creating file",
         "cannot create {DIR}/no/log.txt (Capture filename): No such file or directory"},
    };
    for (const row& r : rows) {
        SCOPED_TRACE(r.what);
        actions_rig t;
        fs::create_directories(t.dir / "sub");
        t.region.start_copy_region(0, 0);
        t.region.mark_copy_region(1, 0);
        t.region.end_copy_region();
        t.pump.type(r.typed);
        t.pump.enter();
        t.pump.add(pc_key::character(27)); // closes the message box
        r.act(t);
        EXPECT_TRUE(t.pump.showed(r.box));
        std::string told = r.told;
        if (const auto at = told.find("{DIR}"); at != std::string::npos)
            told.replace(at, 5, t.dir.string());
        EXPECT_EQ(t.notices, std::vector<std::string>{told});
    }
    // Enter alone asks for nothing: the box, but nothing to tell.
    actions_rig t;
    t.pump.enter();
    t.pump.add(pc_key::character(27));
    t.actions.import_file();
    EXPECT_TRUE(t.pump.showed("File Not Found"));
    EXPECT_TRUE(t.notices.empty());
}

TEST(keymap_editor, entries_store_their_low_eight_bits_or_keep_the_slot) {
    const struct {
        const char* text;
        int stored;
    } cases[] = {{"27", 27}, {" 7", 7}, {"-1", 255}, {"255", 255}, {"300", 44},
                 {"+5", 5},  {"", 9},   {"x1", 9},   {"12a", 12}};
    for (const auto& c : cases)
        EXPECT_EQ(keymap_editor::entry_value(c.text, 9), c.stored) << '"' << c.text << '"';
}

TEST(keymap_editor, choosing_a_key_twice_edits_it_and_the_list_keeps_its_place) {
    actions_rig t;
    t.config.keymap.keys[0][1][0] = 5;
    t.pump.add(pc_key::extended_key(0x50)); // Down to F2
    t.pump.enter();                         // first choice: shows F2's codes
    t.pump.enter();                         // second: edits them
    t.pump.type("27");
    t.pump.enter();
    for (int i = 0; i < 11; ++i)
        t.pump.enter();
    t.pump.add(pc_key::character(27)); // closes "Key Definition Complete"
    t.pump.add(pc_key::character(27)); // leaves the list
    t.actions.define_keymap();
    EXPECT_TRUE(t.pump.showed("Normal Codes:   0   0   0   0")) << "F1's codes at opening";
    EXPECT_TRUE(t.pump.showed("Normal Codes:   5   0   0   0")) << "F2 shown";
    EXPECT_TRUE(t.pump.showed("?? Enter New Keymap ??"));
    EXPECT_TRUE(t.pump.showed("Key Definition Complete"));
    EXPECT_EQ(t.config.keymap.keys[0][1][0], 27);
    EXPECT_EQ(t.config.keymap.keys[0][1][1], 0) << "Enter alone keeps a slot";
    EXPECT_EQ(t.editor.list_position(), 1);
    for (int r = 10; r <= 22; ++r)
        EXPECT_EQ(test::row_text(t.screen, r), "") << "the windows are gone, row " << r;
}

} // namespace
} // namespace mk
