// Throughput of the console with terminal output and the VT100 emulation,
// side by side with libvterm fed the same byte streams: plain text, a
// VT100-heavy stream (cursor addressing, colours, erases, scrolling
// regions) and constant scrolling with short lines.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "display/terminal_output.hpp"
#include "text_streams.hpp"

#ifdef MIKORDA_HAVE_VTERM
#include <vterm.h>
#endif

namespace {

constexpr std::size_t stream_bytes = 1 << 20;

const std::vector<std::uint8_t>& stream(int which) {
    using mk::bench::make_stream;
    using mk::bench::text_stream;
    static const std::vector<std::uint8_t> streams[3] = {
        make_stream(text_stream::plain, stream_bytes),
        make_stream(text_stream::vt100, stream_bytes),
        make_stream(text_stream::scrolling, stream_bytes)};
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
