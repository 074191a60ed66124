// Test rig for the local user interface: the whole window kit, the dialogs,
// the settings dialog and the main menu over a text screen, driven through
// the headless front-end by a script of keys, clicks and pauses, with a
// manual clock.
//
// The script plays like a user who acts only when the program waits: each
// time the interface rests (it found no input and waits for some), the next
// step is carried out. A key or click step hands its event to the
// front-end, which the next pump reads; a pause step lets that much time
// pass (the clock moves with the rests) before the next step; a snapshot
// step records the text screen as it is while the program waits; a stop step
// stands for a termination signal.
// Once the script is used up, rests move the clock, and after a minute of
// that the program is asked to stop, so a loop that never ends on its own
// fails its test instead of hanging it (ran_dry() tells).
#pragma once

#include <stdlib.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <string>
#include <variant>
#include <vector>

#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "console_glyphs.hpp"
#include "fakes/fake_clock.hpp"
#include "platform/display_state.hpp"
#include "platform/event_pump.hpp"
#include "platform/frontend/cp437.hpp"
#include "platform/frontend/headless/headless_frontend.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/host_files.hpp"
#include "platform/idle_waiter.hpp"
#include "platform/screen/console.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/line_input.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "platform/winkit/window_kit.hpp"
#include "screen_rows.hpp"
#include "ui/colour_selection.hpp"
#include "ui/config_saver.hpp"
#include "ui/dialogs.hpp"
#include "ui/main_menu.hpp"
#include "ui/menu_actions.hpp"
#include "ui/settings_dialog.hpp"
#include "ui/ui_assembly.hpp"

namespace mk::ui_test {

using test::attr_at;
using test::fill_rows;
using test::row_text;
using test::rows;

// A row of CP437 bytes as UTF-8, so expected rows read as the screen looks.
inline std::string utf8(const std::string& cp437_row) {
    std::string out;
    for (char c : cp437_row) {
        const char32_t u = cp437::glyph(static_cast<std::uint8_t>(c));
        if (u < 0x80) {
            out += static_cast<char>(u);
        } else if (u < 0x800) {
            out += static_cast<char>(0xC0 | (u >> 6));
            out += static_cast<char>(0x80 | (u & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (u >> 12));
            out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (u & 0x3F));
        }
    }
    return out;
}
inline std::vector<std::string> utf8(const std::vector<std::string>& rows) {
    std::vector<std::string> out;
    for (const auto& r : rows)
        out.push_back(utf8(r));
    return out;
}

// Compares snapshot rows one by one, naming the screen row of a difference.
inline ::testing::AssertionResult same_rows(const std::vector<std::string>& got,
                                            const std::vector<std::string>& want, int first_row) {
    if (got.size() != want.size())
        return ::testing::AssertionFailure()
               << got.size() << " rows, expected " << want.size() << ": " << got.front();
    for (std::size_t i = 0; i < got.size(); ++i)
        if (got[i] != want[i])
            return ::testing::AssertionFailure() << "row " << first_row + static_cast<int>(i)
                                                 << "\n   is: " << got[i] << "\n want: " << want[i];
    return ::testing::AssertionSuccess();
}

// ---- script steps ----
struct pause_step {
    std::uint64_t ms;
};
struct snapshot_step {
    std::string name;
};
// A termination signal arriving while the program waits.
struct stop_step {
    int signal = 15; // SIGTERM, say
};
using script_step = std::variant<pc_key, mouse_report, pause_step, snapshot_step, stop_step>;

inline script_step key(char c) {
    return pc_key::character(static_cast<std::uint8_t>(c));
}
inline script_step scan(std::uint8_t s) {
    return pc_key::extended_key(s);
}
// Named keys, constant-initialised (the tests' tables of cases use them
// during static initialisation).
inline constexpr pc_key enter{13, 0};
inline constexpr pc_key esc{27, 0};
inline constexpr pc_key tab{9, 0};
inline constexpr pc_key backspace{8, 0};
inline constexpr pc_key shift_tab{0, 0x0F};
inline constexpr pc_key up{0, 0x48};
inline constexpr pc_key down{0, 0x50};
inline constexpr pc_key left{0, 0x4B};
inline constexpr pc_key right{0, 0x4D};
inline constexpr pc_key page_up{0, 0x49};
inline constexpr pc_key page_down{0, 0x51};
inline constexpr pc_key home{0, 0x47};
inline constexpr pc_key alt_f10{0, 0x71};
inline constexpr pc_key f5{0, 0x3F};

// A press and release of a button on a screen cell counted from 1.
inline script_step click(int row, int col, std::uint8_t button = mouse_button::left) {
    mouse_report r;
    r.col = col - 1;
    r.row = row - 1;
    r.buttons = 0;
    r.left_presses = button & mouse_button::left ? 1 : 0;
    r.right_presses = button & mouse_button::right ? 1 : 0;
    r.moved = true;
    return r;
}
inline script_step pause(std::uint64_t ms) {
    return pause_step{ms};
}
inline script_step snapshot(std::string name) {
    return snapshot_step{std::move(name)};
}
inline constexpr stop_step stop{};
// Each character of text as a key.
inline std::vector<script_step> typed(const std::string& text) {
    std::vector<script_step> out;
    for (char c : text)
        out.push_back(key(c));
    return out;
}

class script_pump final : public event_pump {
  public:
    static constexpr std::uint64_t dry_limit_ms = 60000;

    script_pump(headless_frontend& front, input_queue& input, display_state& display,
                manual_clock& clock)
        : front_(front), input_(input), display_(display), clock_(clock) {}

    void add(const script_step& s) { script_.push_back(s); }
    void add(const std::vector<script_step>& steps) {
        for (const auto& s : steps)
            script_.push_back(s);
    }
    bool script_done() const { return script_.empty(); }

    void pump() override {
        front_.read_input(input_);
        // The pointer follows the mouse once the mouse has said where it is.
        if (input_.mouse_available && input_.mouse.reported())
            display_.move_pointer(input_.mouse.col(), input_.mouse.row());
        if (display_.changed()) {
            front_.present(display_);
            display_.presented();
        }
    }
    bool stop_requested() const override { return stop_; }
    void rest(int max_ms) override {
        ++rests;
        rested_ms += static_cast<std::uint64_t>(max_ms);
        while (!script_.empty()) {
            auto* shot = std::get_if<snapshot_step>(&script_.front());
            if (shot == nullptr) break;
            snapshots[shot->name] = display_.text();
            cursors[shot->name] = {display_.cursor_column(), display_.cursor_row()};
            script_.pop_front();
        }
        if (script_.empty()) {
            clock_.advance(static_cast<std::uint64_t>(max_ms));
            dry_ms_ += static_cast<std::uint64_t>(max_ms);
            if (dry_ms_ >= dry_limit_ms) stop_ = ran_dry_ = true;
            return;
        }
        script_step& next = script_.front();
        if (auto* p = std::get_if<pause_step>(&next)) {
            const std::uint64_t step = std::min<std::uint64_t>(p->ms, max_ms);
            clock_.advance(step);
            p->ms -= step;
            if (p->ms == 0) script_.pop_front();
            return;
        }
        if (std::holds_alternative<stop_step>(next)) stop_ = true;
        if (const auto* k = std::get_if<pc_key>(&next)) front_.inject(*k);
        if (const auto* m = std::get_if<mouse_report>(&next)) front_.inject(*m);
        script_.pop_front();
    }

    void request_stop() { stop_ = true; }
    bool ran_dry() const { return ran_dry_; }

    int rests = 0;
    std::uint64_t rested_ms = 0;
    std::map<std::string, text_screen> snapshots;
    // The text cursor at each snapshot: 0-based column and row.
    std::map<std::string, std::pair<int, int>> cursors;

  private:
    headless_frontend& front_;
    input_queue& input_;
    display_state& display_;
    manual_clock& clock_;
    std::deque<script_step> script_;
    std::uint64_t dry_ms_ = 0;
    bool stop_ = false;
    bool ran_dry_ = false;
};

// The menus' actions as calls noted by name.
class recording_actions final : public menu_actions {
  public:
    void import_file() override { calls.push_back("import_file"); }
    void toggle_capture() override { calls.push_back("toggle_capture"); }
    void paste_clipboard() override { calls.push_back("paste_clipboard"); }
    void define_keymap() override { calls.push_back("define_keymap"); }
    void save_keymap() override { calls.push_back("save_keymap"); }
    void load_keymap() override { calls.push_back("load_keymap"); }
    void main_help() override { calls.push_back("main_help"); }
    void set_keyboard_marking() override { calls.push_back("set_keyboard_marking"); }
    void copy_selected_region(bool dest_clipboard) override {
        calls.push_back(dest_clipboard ? "copy_to_clipboard" : "export");
    }
    void select_all() override { calls.push_back("select_all"); }
    std::vector<std::string> calls;
};

// A scratch directory as drive C:, removed at the end.
class scratch_drive {
  public:
    scratch_drive() {
        char pattern[] = "/tmp/mk_ui_XXXXXX";
        const char* made = ::mkdtemp(pattern);
        if (made != nullptr) path_ = std::filesystem::canonical(made);
    }
    ~scratch_drive() {
        std::error_code ec;
        if (!path_.empty()) std::filesystem::remove_all(path_, ec);
    }
    scratch_drive(const scratch_drive&) = delete;
    scratch_drive& operator=(const scratch_drive&) = delete;
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

struct ui_rig {
    scratch_drive scratch;
    text_screen screen;
    console con{screen};
    display_state display{con};
    input_queue input;
    headless_frontend front;
    manual_clock clock;
    script_pump pump{front, input, display, clock};
    key_input keys{pump, input, clock};
    // The pixel screen and the saver's rests the interface assembly takes.
    graphics_library graphics{display, test::console_glyphs()};
    bios_teletype teletype{display, test::console_glyphs()};
    struct no_rest final : idle_waiter {
        void activity() override {}
        void wait_idle(int) override {}
        void wake_by(std::uint64_t) override {}
    } idle;
    drive_table drives{scratch.path().string()};
    host_files files;
    config_info_type config{};
    config_file file{config, drives, files, std::nullopt};
    // The program's own interface assembly over the rig's screen and pump.
    ui_assembly ui{ui_assembly::screen_parts{screen, con, display, input, keys, graphics, teletype,
                                             idle, clock},
                   ui_assembly::host_parts{config, file, files, drives, {}, {}, nullptr}};
    window_kit& kit = ui.kit;
    mouse_pointer& mouse = ui.pointer;
    line_input& line = ui.line;
    dialogs& dialog = ui.prompts;
    config_saver& saver = ui.settings_file;
    colour_selection& colours = ui.colours;
    settings_dialog& settings = ui.settings;
    // The main menu over actions that are only noted, so a test sees which
    // entry chose which.
    recording_actions actions;
    main_menu menu{config, kit, keys, mouse, settings, colours, saver, actions};

    // Every row shows its own letter, so what a window covered and gave
    // back can be seen.
    explicit ui_rig(bool with_mouse = false) {
        config.load_defaults();
        fill_rows(screen);
        front.set_mouse_available(with_mouse);
        pump.pump();
        mouse.attach_mouse();
    }

    std::vector<std::string> all_rows() const { return rows(screen, 1, screen.height()); }
    // Rows first..last (1-based) of a snapshot, as UTF-8.
    std::vector<std::string> shot(const std::string& name, int first, int last) {
        if (pump.snapshots.count(name) == 0) return {"(no snapshot " + name + ")"};
        return utf8(rows(pump.snapshots.at(name), first, last));
    }
    // The attribute of a snapshot's cell (1-based column x, row y).
    int shot_attr(const std::string& name, int x, int y) {
        if (pump.snapshots.count(name) == 0) return -1;
        return attr_at(pump.snapshots.at(name), x, y);
    }
};

} // namespace mk::ui_test
