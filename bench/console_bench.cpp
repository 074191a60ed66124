// Throughput of the console with terminal output and the VT100 emulation,
// side by side with libvterm fed the same byte streams: plain text, a
// VT100-heavy stream (cursor addressing, colours, erases, scrolling
// regions) and constant scrolling with short lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "display/terminal_output.hpp"

#ifdef MIKORDA_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

constexpr std::size_t stream_bytes = 1 << 20;

void add(std::vector<std::uint8_t>& out, const std::string& s) {
    out.insert(out.end(), s.begin(), s.end());
}

std::string printable_run(std::mt19937& rng, int length) {
    std::string s;
    for (int i = 0; i < length; ++i) {
        const unsigned r = rng() % 64;
        s += r < 10 ? ' ' : static_cast<char>('!' + r);
    }
    return s;
}

// Lines of 40 to 79 printable characters, each ended by CR LF.
std::vector<std::uint8_t> plain_stream() {
    std::mt19937 rng(1);
    std::vector<std::uint8_t> out;
    while (out.size() < stream_bytes)
        add(out, printable_run(rng, 40 + rng() % 40) + "\r\n");
    return out;
}

// Full-screen application style output: addressing, colours, erases and a
// scrolling region that text scrolls within.
std::vector<std::uint8_t> vt100_stream() {
    std::mt19937 rng(2);
    std::vector<std::uint8_t> out;
    static const char* const sgr[] = {"\033[0m", "\033[1m", "\033[4;5m", "\033[7m", "\033[1;7m"};
    while (out.size() < stream_bytes) {
        switch (rng() % 6) {
        case 0:
        case 1:
            add(out, "\033[" + std::to_string(rng() % 24) + ";" + std::to_string(rng() % 70) + "H" +
                         sgr[rng() % 5] + printable_run(rng, 4 + rng() % 12));
            break;
        case 2:
            add(out, "\033[" + std::to_string(rng() % 24) + ";0H\033[K" + printable_run(rng, 30));
            break;
        case 3:
            add(out, "\033[2;20r\033[18;0H");
            for (int i = 0; i < 3; ++i)
                add(out, printable_run(rng, 20) + "\r\n");
            add(out, "\033[r");
            break;
        case 4:
            add(out, "\033[" + std::to_string(rng() % 3) + "J\033[H" + printable_run(rng, 10));
            break;
        default:
            add(out, "\0337\033[24;60H\033[7m" + printable_run(rng, 12) + "\033[0m\0338");
            break;
        }
    }
    return out;
}

// Short lines: every few bytes the screen scrolls.
std::vector<std::uint8_t> scrolling_stream() {
    std::mt19937 rng(3);
    std::vector<std::uint8_t> out;
    add(out, "\033[24;0H");
    while (out.size() < stream_bytes)
        add(out, printable_run(rng, 1 + rng() % 6) + "\r\n");
    return out;
}

const std::vector<std::uint8_t>& stream(int which) {
    static const std::vector<std::uint8_t> streams[3] = {plain_stream(), vt100_stream(),
                                                         scrolling_stream()};
    return streams[which];
}

void mikorda_console(benchmark::State& state) {
    const auto& bytes = stream(static_cast<int>(state.range(0)));
    mk::text_screen screen;
    mk::console con{screen};
    mk::config_info_type config;
    config.fore_colour = 15;
    config.back_colour = 0;
    mk::terminal_output out{con, mk::terminal_settings::of(config)};
    out.select_video_emulation(1);
    for (auto _ : state) {
        for (std::uint8_t b : bytes)
            out.output_text(b);
        benchmark::DoNotOptimize(screen.dirty_rows());
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
}
BENCHMARK(mikorda_console)->ArgName("stream")->Arg(0)->Arg(1)->Arg(2);

#ifdef MIKORDA_HAVE_VTERM
void libvterm(benchmark::State& state) {
    const auto& bytes = stream(static_cast<int>(state.range(0)));
    VTerm* vt = vterm_new(25, 80);
    VTermScreen* vs = vterm_obtain_screen(vt);
    vterm_screen_reset(vs, 1);
    for (auto _ : state) {
        vterm_input_write(vt, reinterpret_cast<const char*>(bytes.data()), bytes.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes.size()));
    vterm_free(vt);
}
BENCHMARK(libvterm)->ArgName("stream")->Arg(0)->Arg(1)->Arg(2);
#endif

// A single printable byte through the console alone.
void console_cprintf_byte(benchmark::State& state) {
    mk::text_screen screen;
    mk::console con{screen};
    std::uint8_t b = 'a';
    for (auto _ : state) {
        con.cprintf(b);
        b = static_cast<std::uint8_t>(b == 'z' ? 'a' : b + 1);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()));
}
BENCHMARK(console_cprintf_byte);

} // namespace

BENCHMARK_MAIN();
