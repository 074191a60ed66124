// The desktop window (SDL2) on a private Xvfb, or on SDL's offscreen driver
// where there is no Xvfb: frames a second at 640 x 480 with every pixel
// changing between frames, with a small change, and a full text screen;
// and the CPU the window front-end takes while idle with a blinking cursor
// (the pump's idle wait, for idle_seconds), in percent of one core.
#include <SDL.h>
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>

#include "../tests/xvfb_support.hpp"
#include "platform/display_state.hpp"
#include "platform/frontend/pc_colours.hpp"
#include "platform/frontend/window/window_frontend.hpp"

namespace {

// The static is built on the first call and lives until the process exits, so all the benchmarks
// share one X server.
mk::test::xvfb_server& x_server() {
    static mk::test::xvfb_server x;
    return x;
}

// The members are built in order, each from the ones above it: the console refers to the screen
// and the display to the console. The front-end comes after them, so it is destroyed while they
// still exist.
struct window_rig {
    mk::text_screen screen;
    mk::console con{screen};
    mk::display_state display{con};
    mk::input_queue input;
    std::unique_ptr<mk::window_frontend> front;
    std::string error;

    // The environment has to be set before the window is opened, because SDL picks its video
    // driver when its video part starts. If opening fails, front stays null and error holds the
    // text, so callers check front before they call present().
    window_rig() {
        if (x_server().available()) {
            ::setenv("DISPLAY", x_server().display().c_str(), 1);
            ::setenv("SDL_VIDEODRIVER", "x11", 1);
        } else {
            ::setenv("SDL_VIDEODRIVER", "offscreen", 1);
        }
        front = mk::window_frontend::open(mk::window_options{}, error);
        con.textmode(mk::console::mode_80x25);
    }
    // Draws only when the display has changed or the front-end itself wants a redraw; otherwise a
    // call costs just the reading of input.
    void present() {
        front->read_input(input);
        if (display.changed() || front->redraw_pending()) {
            front->present(display);
            display.presented();
        }
    }
    // Presents once after switching to graphics, which keeps the resize and the switch out of the
    // timed loop.
    void show_picture() {
        mk::frame_buffer& fb = display.frame();
        fb.resize(640, 480);
        fb.set_palette(mk::pc_palette_rgb);
        display.show(mk::shown_screen::graphics);
        present();
    }
};

void BM_window_picture_full_change(benchmark::State& state) {
    window_rig r;
    if (!r.front) return state.SkipWithError(r.error.c_str());
    r.show_picture();
    int round = 0;
    for (auto _ : state) {
        // The picture is made of blocks 20 pixels wide and 15 high. Raising round by one moves
        // every pixel to the next of 16 colours: pixel (40, 30) has 2 + 2 + 1 = 5 in round 1 and 6
        // in round 2.
        ++round;
        for (int y = 0; y < 480; ++y) {
            std::uint8_t* row = r.display.frame().row_mut(y);
            for (int x = 0; x < 640; ++x)
                row[x] = static_cast<std::uint8_t>((x / 20 + y / 15 + round) % 16);
        }
        // The rows are written directly through row_mut(), so the whole frame is marked as damaged
        // before present() looks for changes.
        r.display.frame().damage_all();
        r.present();
    }
    // As the benchmark uses real time, this is a rate per second of wall time.
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
    state.SetLabel(x_server().available() ? "Xvfb" : "offscreen");
}
BENCHMARK(BM_window_picture_full_change)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_window_picture_line_a_frame(benchmark::State& state) {
    window_rig r;
    if (!r.front) return state.SkipWithError(r.error.c_str());
    r.show_picture();
    int round = 0;
    for (auto _ : state) {
        const int y = ++round % 480;
        r.display.frame().fill_rect({0, y, 640, 1}, static_cast<std::uint8_t>(round % 16));
        r.present();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_window_picture_line_a_frame)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_window_text_full_change(benchmark::State& state) {
    window_rig r;
    if (!r.front) return state.SkipWithError(r.error.c_str());
    int round = 0;
    for (auto _ : state) {
        ++round;
        // Both parts of a cell depend on round, so every cell differs from the frame before. Row
        // 1, column 2 in round 1 gets character 0x20 + 4 = 0x24 and attribute 3 + 2 + 1 = 6. The
        // attribute stays below 128, so its top bit is never set.
        for (int row = 0; row < 25; ++row)
            for (int col = 0; col < 80; ++col)
                r.screen.set(col, row,
                             mk::cell{static_cast<std::uint8_t>(0x20 + (row + col + round) % 200),
                                      static_cast<std::uint8_t>((row * 3 + col + round) % 128)});
        r.present();
    }
    state.counters["frames_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_window_text_full_change)->Unit(benchmark::kMicrosecond)->UseRealTime();

// Adds the user and system time of all threads of this process. An X server running as its own
// process is not included.
double cpu_seconds() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_utime.tv_sec + u.ru_stime.tv_sec) +
           static_cast<double>(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The pump's idle cycle: wait (as long as the front-end lets it), read the
// input, present what changed (the cursor's blink).
void BM_window_idle_cpu(benchmark::State& state) {
    window_rig r;
    if (!r.front) return state.SkipWithError(r.error.c_str());
    // The cursor is shown and the first frame drawn before the clock starts, leaving only the idle
    // work to be measured.
    r.display.set_cursor_visible(true);
    r.present();
    const auto idle = std::chrono::seconds(state.range(0));
    double percent = 0;
    std::uint64_t wakes = 0;
    for (auto _ : state) {
        const double cpu0 = cpu_seconds();
        const auto start = std::chrono::steady_clock::now();
        // The time limit is checked only between waits, so the last wait can run past it; the
        // percentage therefore uses the measured wall time.
        while (std::chrono::steady_clock::now() - start < idle) {
            r.front->wait({}, 250);
            r.present();
            ++wakes;
        }
        const double wall =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // For example, 0.06 s of CPU time over 3 s of wall time is 2 percent.
        percent = (cpu_seconds() - cpu0) * 100.0 / wall;
    }
    state.counters["cpu_percent"] = percent;
    // Divides by the requested idle time: 12 wakes in one iteration of 3 seconds give 4 a second.
    state.counters["wakes_per_second"] =
        static_cast<double>(wakes) / static_cast<double>(state.range(0) * state.iterations());
}
// The argument is the idle time in seconds. The iteration count is fixed at one so that the
// library does not repeat the wait to gather more samples.
BENCHMARK(BM_window_idle_cpu)->Arg(3)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
