// The graphics requests through the whole request path (stream reader,
// dispatcher, video control, the graphics screen's scaling and the
// library) over an in-memory link: line requests short (10 pixels) and long
// (corner to corner of 640 x 480), and circles of radius 20 and 200.
// Reported per second and as a multiple of what the link can carry: about
// 16,000 line requests a second (14 bytes each), so the same byte rate in
// circle requests (12 bytes each). Above 1, drawing never limits the link.
//
// Also the idle program while graphics is shown and while the screen saver
// runs: the real pump and idle wait with the headless front-end, a stream
// link over a socket pair with a Dragon that sends nothing, and the main
// loop's passes. Reported as CPU time over wall time (cpu_percent), the
// share of one core the idle server takes.
#include <benchmark/benchmark.h>

#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include "../tests/graphics_rig.hpp"
#include "config/config_info.hpp"
#include "core/main_loop.hpp"
#include "core/message_io.hpp"
#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "display/graphics_screen.hpp"
#include "display/idle_screen_saver.hpp"
#include "display/terminal_output.hpp"
#include "display/video_control.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "link/memory_link.hpp"
#include "link/stream/stream_endpoint.hpp"
#include "link/stream/stream_link.hpp"
#include "platform/display_state.hpp"
#include "platform/event_pump.hpp"
#include "platform/frontend/headless/headless_frontend.hpp"
#include "platform/graphics/bios_teletype.hpp"
#include "platform/graphics/cp437_glyphs.hpp"
#include "platform/graphics/graphics_library.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/live_pump.hpp"
#include "platform/screen/console.hpp"
#include "platform/signal_watch.hpp"

namespace mk {
namespace {

constexpr double link_line_requests_per_s = 16000.0;
constexpr double link_bytes_per_s = link_line_requests_per_s * 14;
constexpr int requests_per_input = 4096;

const cp437_glyphs& glyphs() {
    static const cp437_glyphs g = cp437_glyphs::load();
    return g;
}

using bytes = std::vector<std::uint8_t>;

void put_word(bytes& out, int v) {
    out.push_back(static_cast<std::uint8_t>(v >> 8));
    out.push_back(static_cast<std::uint8_t>(v));
}

bytes packet(std::uint8_t code, std::initializer_list<int> words, std::uint8_t colour) {
    bytes out = {0xAA, 0xFF, 0xFF, code, static_cast<std::uint8_t>(words.size() * 2 + 1)};
    for (int w : words)
        put_word(out, w);
    out.push_back(colour);
    return out;
}

// Everything a graphics request passes through, over an in-memory link (the
// tests' rig), in mode 20.
struct request_path : mk::test::graphics_rig {
    request_path() {
        const bytes mode20 = {0xAA, 0xFF, 0xFF, 0, 1, 20};
        link.feed(mode20);
        assembly.stream.process_message();
    }
    void run(benchmark::State& state, const bytes& input, std::size_t packet_bytes) {
        for (auto _ : state) {
            link.reset_input(input);
            assembly.stream.process_message();
            display.presented(); // a front-end takes the damage away
        }
        const auto done = static_cast<double>(state.iterations()) * requests_per_input;
        state.SetItemsProcessed(static_cast<std::int64_t>(done));
        state.counters["link_ceiling_multiple"] =
            benchmark::Counter(done / (link_bytes_per_s / static_cast<double>(packet_bytes)),
                               benchmark::Counter::kIsRate);
    }
};

void BM_line_requests(benchmark::State& state) {
    const bool long_lines = state.range(0) != 0;
    bytes input;
    std::size_t size = 0;
    for (int i = 0; i < requests_per_input; ++i) {
        const int x = (i * 37) % 630, y = (i * 53) % 470;
        const bytes p = long_lines ? (i % 2 ? packet(5, {0, 0, 639, 479}, i % 16)
                                            : packet(5, {639, 0, 0, 479}, i % 16))
                                   : packet(5, {x, y, x + 10, y + 3}, i % 16);
        size = p.size();
        input.insert(input.end(), p.begin(), p.end());
    }
    request_path path;
    path.run(state, input, size);
}

void BM_circle_requests(benchmark::State& state) {
    const int r = static_cast<int>(state.range(0));
    bytes input;
    std::size_t size = 0;
    for (int i = 0; i < requests_per_input; ++i) {
        const bytes p = packet(6, {r, 320 + i % 40, 240 - i % 30}, i % 16);
        size = p.size();
        input.insert(input.end(), p.begin(), p.end());
    }
    request_path path;
    path.run(state, input, size);
}

BENCHMARK(BM_line_requests)->ArgName("long")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_circle_requests)->ArgName("radius")->Arg(20)->Arg(200)->Unit(benchmark::kMillisecond);

double process_cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

// The machine's clock, moved on at will (to get past the saver's deadline).
class shifted_clock final : public clock_source {
  public:
    local_date_time local_now() const override { return real_.local_now(); }
    std::uint64_t now_ms() const override { return real_.now_ms() + shift_ms; }
    std::uint64_t shift_ms = 0;

  private:
    system_clock_source real_;
};

// The idle server: graphics shown (a picture on mode 20), or the saver.
void idle_passes(benchmark::State& state, bool saver_on) {
    int fds[2] = {-1, -1};
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, fds) != 0) {
        state.SkipWithError("no socket pair");
        return;
    }
    const std::filesystem::path text =
        std::filesystem::temp_directory_path() / ("graphics_bench_" + std::to_string(::getpid()));
    std::ofstream(text) << "Mi-Korda for Linux: the screen saver, measured.   ";

    text_screen screen;
    console con(screen);
    display_state display(con);
    input_queue input;
    shifted_clock clock;
    signal_watch signals;
    headless_frontend front;
    live_pump pump(display, input, clock, signals, front);
    stream_link link(stream_endpoint::adopt(fds[0]), pump);
    message_io io(link);
    graphics_library graphics(display, glyphs());
    bios_teletype teletype(display, glyphs());
    config_info_type config{};
    config.load_defaults();
    graphics_screen gscreen(graphics, teletype);
    terminal_output terminal(con, terminal_settings::of(config), terminal_parts{&gscreen});
    keyboard_buffer keys;
    video_control video(io, terminal, gscreen, keys);
    request_dispatch dispatch({nullptr, nullptr, &video, nullptr});
    message_stream stream(link, terminal, dispatch, pump);
    idle_screen_saver saver(terminal, graphics, clock, pump,
                            {[&text] { return std::optional(text.string()); }});

    if (saver_on) {
        saver.screen_saver(1);
        clock.shift_ms = 601 * 1000;
    } else {
        gscreen.graphics_mode_change(20);
        for (int r = 20; r < 240; r += 20)
            gscreen.graphics_draw_circle(320, 240, static_cast<std::uint16_t>(r), 0xFF);
    }
    main_loop_parts parts;
    parts.keypress_detected = [] { return false; };
    parts.process_keypress = [] { return 0; };
    parts.mouse_event = [] { return false; };
    parts.process_mouse_event = [] {};
    parts.update_utils = [&](int e) {
        if (saver_on) saver.screen_saver(e);
    };
    parts.carry_out_action = [](int) {};
    main_loop loop(stream, std::move(parts), pump, pump);

    loop.pass(); // the saver opens, or the picture is presented
    const double cpu0 = process_cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!loop.pass()) state.SkipWithError("the loop ended");
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * (process_cpu_seconds() - cpu0) / wall : 0;
    if (saver_on && !saver.saver_active()) state.SkipWithError("the saver did not start");
    ::close(fds[1]);
    std::filesystem::remove(text);
}

void BM_idle_graphics_shown(benchmark::State& state) {
    idle_passes(state, false);
}
void BM_idle_saver_running(benchmark::State& state) {
    idle_passes(state, true);
}

BENCHMARK(BM_idle_graphics_shown)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);
BENCHMARK(BM_idle_saver_running)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(3.0);

} // namespace
} // namespace mk

BENCHMARK_MAIN();
