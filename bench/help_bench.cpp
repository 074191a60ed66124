// One page turn of the help viewer, from the key to the screen presented: the
// shipped help's contents topic paged down and up in turn, the viewer reading
// each key through the window kit's key input, and every turn's damage
// presented by the terminal front-end on a pseudo-terminal (xterm-256color).
// The pump stands in for the live one: it presents whenever the display
// changed, then hands the viewer its next key, so one iteration is exactly
// one present and one turn. Goal: well under a frame (16 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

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
#include "ui/help_viewer.hpp"

namespace {

class page_turn_pump final : public mk::event_pump {
  public:
    page_turn_pump(benchmark::State& state, mk::display_state& display, mk::frontend& front,
                   mk::input_queue& input, mk::pty_capture& pty)
        : state_(state), display_(display), front_(front), input_(input), pty_(pty) {}

    void pump() override {
        if (display_.changed()) {
            front_.present(display_);
            display_.presented();
        }
        if (!input_.keys.empty() || done_) return;
        if (!started_) {
            // The viewer's first screen is drawn before the clock starts.
            started_ = true;
        } else if (++turns_ % 1024 == 0) {
            state_.PauseTiming();
            bytes_ += pty_.collect().size();
            state_.ResumeTiming();
        }
        if (state_.KeepRunning()) {
            input_.push(mk::pc_key::extended_key(down_ ? 0x51 : 0x49)); // PgDn, PgUp
            down_ = !down_;
        } else {
            input_.push(mk::pc_key::character(27));
            done_ = true;
        }
    }
    bool stop_requested() const override { return false; }

    std::uint64_t bytes() { return bytes_ + pty_.collect().size(); }

  private:
    benchmark::State& state_;
    mk::display_state& display_;
    mk::frontend& front_;
    mk::input_queue& input_;
    mk::pty_capture& pty_;
    bool started_ = false;
    bool down_ = true;
    bool done_ = false;
    std::uint64_t turns_ = 0;
    std::uint64_t bytes_ = 0;
};

void BM_help_page_turn(benchmark::State& state) {
    mk::pty_capture pty{100, 52};
    mk::text_screen screen;
    mk::console con{screen};
    mk::display_state display{con};
    std::string error;
    auto front = mk::terminal_frontend::open(
        mk::terminal_options{pty.slave_fd(), pty.slave_fd(), "xterm-256color"}, error);
    if (!front) return state.SkipWithError(("no terminal: " + error).c_str());
    mk::input_queue input;
    mk::system_clock_source clock;
    page_turn_pump pump(state, display, *front, input, pty);
    mk::key_input keys(pump, input, clock);
    // The compiled help lies in MIKORDA_HELP_DIR: drive C: is its parent.
    const std::string help_dir = MIKORDA_HELP_DIR;
    mk::drive_table drives(help_dir.substr(0, help_dir.rfind('/')));
    mk::host_files files;
    mk::config_info_type config{};
    config.load_defaults();
    config.set_user_dir("C:\\help\\");
    mk::help_viewer viewer(con, keys, input.mouse, files, drives, config);
    viewer.main_help();
    const auto turns = static_cast<double>(state.iterations());
    state.counters["bytes_per_turn"] =
        benchmark::Counter(turns > 0 ? static_cast<double>(pump.bytes()) / turns : 0.0);
    front->shutdown();
}
BENCHMARK(BM_help_page_turn)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
