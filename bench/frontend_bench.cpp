// The terminal front-end on a pseudo-terminal (TERM=xterm-256color): bytes
// written to the terminal for a one-cell change and for a full-screen change,
// and the time a present takes.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "platform/frontend/pty_capture.hpp"
#include "platform/frontend/terminal_frontend.hpp"
#include "platform/screen/console.hpp"

namespace {

struct rig {
    mk::pty_capture pty{100, 52};
    mk::text_screen screen;
    mk::console con{screen};
    std::unique_ptr<mk::terminal_frontend> front;

    explicit rig(int mode) {
        std::string error;
        front = mk::terminal_frontend::open(
            mk::terminal_options{pty.slave_fd(), pty.slave_fd(), "xterm-256color"}, error);
        con.textmode(mode);
        if (front) front->present(con);
        pty.collect();
    }
};

// Every cell gets a new character and attribute: the worst case.
void fill(mk::text_screen& s, int round) {
    for (int r = 0; r < s.height(); ++r)
        for (int c = 0; c < s.width(); ++c)
            s.set(c, r,
                  mk::cell{static_cast<std::uint8_t>(0x20 + (r * 7 + c + round) % 200),
                           static_cast<std::uint8_t>((r + c + round) % 128)});
}

void BM_present_one_cell(benchmark::State& state) {
    rig t(mk::console::mode_80x25);
    if (!t.front) return state.SkipWithError("no terminal");
    std::uint64_t bytes = 0, presents = 0;
    int round = 0;
    for (auto _ : state) {
        t.screen.set(40, 12, mk::cell{static_cast<std::uint8_t>(0xB0 + round++ % 3), 0x1E});
        t.front->present(t.con);
        state.PauseTiming();
        bytes += t.pty.collect().size();
        ++presents;
        state.ResumeTiming();
    }
    state.counters["bytes_per_present"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(presents));
}
BENCHMARK(BM_present_one_cell);

void BM_present_full_screen(benchmark::State& state) {
    const int mode = static_cast<int>(state.range(0));
    rig t(mode);
    if (!t.front) return state.SkipWithError("no terminal");
    std::uint64_t bytes = 0, presents = 0;
    int round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fill(t.screen, ++round);
        state.ResumeTiming();
        t.front->present(t.con);
        state.PauseTiming();
        bytes += t.pty.collect().size();
        ++presents;
        state.ResumeTiming();
    }
    state.counters["bytes_per_present"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(presents));
}
BENCHMARK(BM_present_full_screen)
    ->Arg(mk::console::mode_80x25)
    ->Arg(mk::console::mode_80x50)
    ->Arg(mk::console::mode_40x25)
    ->Unit(benchmark::kMicrosecond);

void BM_present_unchanged(benchmark::State& state) {
    rig t(mk::console::mode_80x25);
    if (!t.front) return state.SkipWithError("no terminal");
    for (auto _ : state)
        t.front->present(t.con);
    state.counters["bytes_total"] = benchmark::Counter(static_cast<double>(t.pty.collect().size()));
}
BENCHMARK(BM_present_unchanged);

} // namespace

BENCHMARK_MAIN();
