// Opening and closing the main menu, from the key to the screen presented:
// Alt-F10's bar, then File's pull-down, then Esc closing both, each step's
// damage presented by the terminal front-end on a pseudo-terminal
// (xterm-256color). The keys are queued before each opening; the pump
// stands in for the live one and presents whenever the display changed, so
// one iteration of the first benchmark is three presents (bar, pull-down,
// the screen given back), of the second two (bar, screen given back).
// Goal: each step well under a frame (16 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "config/config_file.hpp"
#include "config/config_info.hpp"
#include "platform/display_state.hpp"
#include "platform/event_pump.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/frontend/pty_capture.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/host_files.hpp"
#include "platform/screen/console.hpp"
#include "platform/winkit/key_input.hpp"
#include "platform/winkit/line_input.hpp"
#include "platform/winkit/mouse_pointer.hpp"
#include "platform/winkit/window_kit.hpp"
#include "ui/colour_selection.hpp"
#include "ui/config_saver.hpp"
#include "ui/dialogs.hpp"
#include "ui/main_menu.hpp"
#include "ui/menu_actions.hpp"
#include "ui/settings_dialog.hpp"

namespace {

class presenting_pump final : public mk::event_pump {
  public:
    presenting_pump(mk::display_state& display, mk::frontend& front)
        : display_(display), front_(front) {}
    void pump() override {
        if (!display_.changed()) return;
        front_.present(display_);
        display_.presented();
        ++presents;
    }
    bool stop_requested() const override { return false; }
    std::uint64_t presents = 0;

  private:
    mk::display_state& display_;
    mk::frontend& front_;
};

struct menu_rig {
    mk::pty_capture pty{100, 52};
    mk::text_screen screen;
    mk::console con{screen};
    mk::display_state display{con};
    std::unique_ptr<mk::terminal_frontend> front;
    std::unique_ptr<presenting_pump> pump;
    mk::input_queue input;
    mk::system_clock_source clock;
    std::unique_ptr<mk::key_input> keys;
    std::unique_ptr<mk::window_kit> kit;
    mk::mouse_pointer mouse{display, input};
    std::unique_ptr<mk::line_input> line;
    mk::drive_table drives{"/nonexistent"};
    mk::host_files files;
    mk::config_info_type config{};
    mk::config_file file{config, drives, files, std::nullopt};
    std::unique_ptr<mk::dialogs> dialog;
    std::unique_ptr<mk::config_saver> saver;
    std::unique_ptr<mk::colour_selection> colours;
    std::unique_ptr<mk::settings_dialog> settings;
    // The menus are measured, not what their entries do.
    struct no_actions final : mk::menu_actions {
        void import_file() override {}
        void toggle_capture() override {}
        void paste_clipboard() override {}
        void define_keymap() override {}
        void save_keymap() override {}
        void load_keymap() override {}
        void main_help() override {}
        void set_keyboard_marking() override {}
        void copy_selected_region(bool) override {}
        void select_all() override {}
    } actions;
    std::unique_ptr<mk::main_menu> menu;
    std::string error;

    menu_rig() {
        front = mk::terminal_frontend::open(
            mk::terminal_options{pty.slave_fd(), pty.slave_fd(), "xterm-256color"}, error);
        if (!front) return;
        config.load_defaults();
        // A busy screen under the menus: every cell its own character and colour.
        for (int r = 0; r < screen.height(); ++r)
            for (int c = 0; c < screen.width(); ++c)
                screen.set(c, r,
                           mk::cell{static_cast<std::uint8_t>('!' + (r * 7 + c) % 90),
                                    static_cast<std::uint8_t>((r + c) % 128)});
        pump = std::make_unique<presenting_pump>(display, *front);
        keys = std::make_unique<mk::key_input>(*pump, input, clock);
        kit = std::make_unique<mk::window_kit>(con, *keys);
        line = std::make_unique<mk::line_input>(con, *keys);
        dialog = std::make_unique<mk::dialogs>(*kit, *line, *keys, mouse, drives);
        saver = std::make_unique<mk::config_saver>(file, *dialog);
        colours = std::make_unique<mk::colour_selection>(con, *keys, input.mouse);
        settings =
            std::make_unique<mk::settings_dialog>(config, *kit, *keys, mouse, *dialog, *saver);
        menu = std::make_unique<mk::main_menu>(config, *kit, *keys, mouse, *settings, *colours,
                                               *saver, actions);
        pump->pump();
        pty.collect();
    }
};

void measure(benchmark::State& state, const std::vector<mk::pc_key>& keys) {
    menu_rig t;
    if (!t.front) return state.SkipWithError(("no terminal: " + t.error).c_str());
    std::uint64_t bytes = 0;
    const std::uint64_t presents_before = t.pump->presents;
    for (auto _ : state) {
        for (const mk::pc_key& k : keys)
            t.input.push(k);
        benchmark::DoNotOptimize(t.menu->activate_main_menu());
        t.pump->pump(); // the screen given back
        state.PauseTiming();
        bytes += t.pty.collect().size();
        state.ResumeTiming();
    }
    const auto runs = static_cast<double>(state.iterations());
    const auto presents = static_cast<double>(t.pump->presents - presents_before);
    state.counters["presents_per_run"] = benchmark::Counter(runs > 0 ? presents / runs : 0.0);
    state.counters["bytes_per_run"] =
        benchmark::Counter(runs > 0 ? static_cast<double>(bytes) / runs : 0.0);
    t.front->shutdown();
}

void BM_main_menu_bar_and_file_pull_down(benchmark::State& state) {
    measure(state, {mk::pc_key::character('F'), mk::pc_key::character(27)});
}
BENCHMARK(BM_main_menu_bar_and_file_pull_down)->Unit(benchmark::kMicrosecond);

void BM_main_menu_bar_alone(benchmark::State& state) {
    measure(state, {mk::pc_key::character('Q')});
}
BENCHMARK(BM_main_menu_bar_alone)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
