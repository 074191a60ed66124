// A help viewer on a headless front-end, for tests and benchmarks: the help
// files in a fresh directory mapped as drive C:, user_dir "C:\HELP\", and a
// script of keys and clicks handed to the front-end one at a time, each once
// the one before it has been taken. When the viewer waits for input after
// the script is done, the screen is snapshotted and the program is asked to
// stop, which makes every modal loop give up, so a viewer that the script
// did not leave still returns.
#pragma once

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "config/config_info.hpp"
#include "fakes/fake_clock.hpp"
#include "helpc/help_compiler.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/headless/headless_frontend.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/host_files.hpp"
#include "platform/live_pump.hpp"
#include "platform/signal_watch.hpp"
#include "platform/winkit/key_input.hpp"
#include "screen_rows.hpp"
#include "ui/help_format.hpp"
#include "ui/help_viewer.hpp"

namespace mk::test {

namespace fs = std::filesystem;

using help_event = std::variant<pc_key, mouse_report>;

inline help_event key(int value) {
    return value >= 0x100 ? help_event{pc_key::extended_key(static_cast<std::uint8_t>(value >> 8))}
                          : help_event{pc_key::character(static_cast<std::uint8_t>(value))};
}
// A left or right click at a screen cell counted from 1.
inline help_event click(int row, int col, std::uint8_t button) {
    return mouse_report{col - 1,
                        row - 1,
                        button,
                        static_cast<std::uint8_t>(button == mouse_button::left ? 1 : 0),
                        static_cast<std::uint8_t>(button == mouse_button::right ? 1 : 0),
                        false};
}

inline const help_event pgdn = key(help_viewer::key_page_down),
                        pgup = key(help_viewer::key_page_up), f1 = key(help_viewer::key_f1),
                        f2 = key(help_viewer::key_f2), tab = key('\t'),
                        shift_tab = key(help_viewer::key_shift_tab), esc = key(27),
                        enter = key('\r'), down = key(0x5000);

// Feeds the script and ends the run once it is spent.
class script_stop final : public stop_source {
  public:
    script_stop(headless_frontend& front, input_queue& input, const text_screen& screen)
        : front_(front), input_(input), screen_(screen) {}
    bool check() override {
        if (stopped_) return true;
        if (front_.input_pending() || !input_.keys.empty() || input_.mouse.pressed()) return false;
        if (!script.empty()) {
            std::visit([this](const auto& e) { front_.inject(e); }, script.front());
            script.pop_front();
            return false;
        }
        snapshot = screen_;
        stopped_ = true;
        return true;
    }
    int fd() const override { return -1; }
    bool stopped() const { return stopped_; }

    std::deque<help_event> script;
    std::optional<text_screen> snapshot; // the screen when the script was spent

  private:
    headless_frontend& front_;
    input_queue& input_;
    const text_screen& screen_;
    bool stopped_ = false;
};

class temp_tree {
  public:
    temp_tree() {
        std::string pattern = (fs::temp_directory_path() / "mikorda-help-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) path_ = pattern;
    }
    ~temp_tree() {
        std::error_code ec;
        if (!path_.empty()) fs::remove_all(path_, ec);
    }
    temp_tree(const temp_tree&) = delete;
    temp_tree& operator=(const temp_tree&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

inline void write_bytes(const fs::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

struct help_rig {
    temp_tree tree;
    fs::path help_dir = tree.path() / "help";
    text_screen screen;
    console con{screen};
    display_state display{con};
    headless_frontend front;
    input_queue input;
    manual_clock clock;
    script_stop stop{front, input, screen};
    live_pump pump{display, input, clock, stop, front};
    key_input keys{pump, input, clock};
    drive_table drives{tree.path().string()};
    host_files files;
    config_info_type config{};
    help_viewer viewer{con, keys, input.mouse, files, drives, config};

    help_rig() {
        fs::create_directories(help_dir);
        config.load_defaults();
        config.set_user_dir("C:\\HELP\\");
        fill_rows(screen);
    }
    // Writes the two files as they are.
    void write_files(const std::string& text, const std::string& index) {
        write_bytes(help_dir / help_format::text_file_name, text);
        write_bytes(help_dir / help_format::index_file_name, index);
    }
    // Compiles a help source into the two files; false if it does not compile.
    bool write_help(const std::string& source) {
        const helpc::compiled_help help = helpc::compile_help(source);
        if (!help.errors.empty()) return false;
        write_files(std::string(help.text.begin(), help.text.end()),
                    std::string(help.index.begin(), help.index.end()));
        return true;
    }
    // Runs the viewer over the script; the screen as it was when the script
    // was spent.
    text_screen run(std::vector<help_event> script) {
        stop.script.assign(script.begin(), script.end());
        viewer.main_help();
        return stop.snapshot ? *stop.snapshot : screen;
    }
};

} // namespace mk::test
