// Marking and pasting at scale:
//  - a drag across the whole 80 x 50 screen, one mark step per cell, each
//    step presented by the terminal front-end on a pseudo-terminal: time per
//    step and bytes written per step;
//  - a 1 MB paste handed to the Dragon through request 51 (the stream
//    reader, the dispatcher, the video-control handler, the keyboard
//    buffer): throughput, and the resident memory after it ends against
//    before it started.
#include <benchmark/benchmark.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "config/config_info.hpp"
#include "config/terminal_settings.hpp"
#include "core/message_io.hpp"
#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "display/copy_region.hpp"
#include "display/file_prompts.hpp"
#include "display/graphics_screen.hpp"
#include "display/terminal_output.hpp"
#include "display/video_control.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "link/memory_link.hpp"
#include "platform/display_state.hpp"
#include "platform/event_pump.hpp"
#include "platform/frontend/input_events.hpp"
#include "platform/frontend/pty_capture.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"
#include "platform/graphics/bios_teletype.hpp"
#include "platform/graphics/cp437_glyphs.hpp"
#include "platform/graphics/graphics_library.hpp"
#include "platform/winkit/mouse_pointer.hpp"

namespace {

// Stands in for the prompts a copy region needs: the save prompt yields a null handle and the
// message box returns at once, so neither can hold up a timed step waiting for a user.
struct no_prompts final : mk::file_prompts {
    mk::file_handle open_save_file(std::string_view, const char*) override { return nullptr; }
    void message_box(std::string_view, std::string_view) override {}
};

// Scans for the VmRSS line and parses what follows its six-character label; std::stol skips the
// leading blanks and stops at the unit, so "VmRSS:   5124 kB" gives 5124. The result is 0 when the
// file cannot be opened or has no such line.
long resident_kib() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

void BM_drag_across_80x50(benchmark::State& state) {
    mk::pty_capture pty{100, 52};
    mk::text_screen screen;
    mk::console con{screen};
    mk::display_state display{con};
    mk::input_queue input;
    mk::config_info_type config{};
    mk::text_mode_width width;
    // The terminal and the copy region below are given the same width object, so both work from
    // one text-mode width.
    mk::terminal_output terminal{con, mk::terminal_settings::of(config),
                                 mk::terminal_parts{nullptr, nullptr, nullptr, nullptr, &width}};
    mk::mouse_pointer mouse{display, input};
    no_prompts prompts;
    mk::copy_region region{screen, width, mouse, prompts};
    std::string error;
    auto front = mk::terminal_frontend::open(
        mk::terminal_options{pty.slave_fd(), pty.slave_fd(), "xterm-256color"}, error);
    if (!front) return state.SkipWithError(error.c_str());
    terminal.set_text_mode(2); // 80 x 50
    // Each row is the one above shifted by a letter: column 0 holds 'a' in row 0 and 'b' in row 1.
    for (int r = 0; r < 50; ++r)
        for (int c = 0; c < 80; ++c)
            screen.set(c, r, mk::cell{static_cast<std::uint8_t>('a' + (r + c) % 26), 0x07});
    // The first full paint is sent and drained here, so neither its time nor its bytes count
    // towards the steps.
    front->present(display);
    display.presented();
    pty.collect();
    std::uint64_t steps = 0, bytes = 0;
    for (auto _ : state) {
        region.start_copy_region(0, 0);
        // Walks the cells in reading order from 1, as cell 0 is the start of the region: 81 is
        // column 1 of row 1, and 3999 is column 79 of row 49. One iteration is therefore 3999
        // steps.
        for (int pos = 1; pos < 80 * 50; ++pos) {
            region.mark_copy_region(pos % 80, pos / 80);
            front->present(display);
            display.presented();
            ++steps;
        }
        // Nothing is presented after these two calls, so whatever they change on the screen goes
        // out with the first step of the next iteration.
        region.end_copy_region();
        region.clear_copy_region();
        state.PauseTiming();
        bytes += pty.collect().size();
        state.ResumeTiming();
    }
    // An inverted rate is elapsed time divided by the count, which gives the time of one step in
    // seconds.
    state.counters["us_per_step"] = benchmark::Counter(
        static_cast<double>(steps), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["bytes_per_step"] =
        benchmark::Counter(static_cast<double>(bytes) / static_cast<double>(steps));
}
BENCHMARK(BM_drag_across_80x50)->Unit(benchmark::kMillisecond);

void BM_paste_1mb_through_request_51(benchmark::State& state) {
    const std::vector<std::uint8_t> text(1 << 20, 'p');
    mk::memory_link link;
    mk::message_io io{link};
    mk::text_screen screen;
    mk::console con{screen};
    mk::config_info_type config{};
    mk::keyboard_buffer buffer;
    mk::display_state display{con};
    const mk::cp437_glyphs glyphs = mk::cp437_glyphs::load();
    mk::graphics_library graphics{display, glyphs};
    mk::bios_teletype teletype{display, glyphs};
    mk::graphics_screen gscreen{graphics, teletype};
    mk::terminal_output terminal{con, mk::terminal_settings::of(config),
                                 mk::terminal_parts{&gscreen}};
    mk::video_control video{io, terminal, gscreen, buffer};
    mk::request_dispatch dispatch{{nullptr, nullptr, &video, nullptr}};
    mk::null_event_pump pump;
    mk::message_stream stream{link, terminal, dispatch, pump};
    // The fourth byte is the request code and the fifth its parameter count, here none.
    const std::uint8_t request[] = {0xAA, 0xFF, 0xFF, 51, 0};
    long before = 0, after = 0;
    for (auto _ : state) {
        // Taken afresh in every iteration, so the growth reported at the end is that of the last
        // paste alone.
        before = resident_kib();
        buffer.paste_clipboard(text.data(), static_cast<int>(text.size()));
        std::size_t received = 0;
        // One request is answered per turn, with the old output cleared and the same packet loaded
        // again. Only pasting() ends the loop, so each request has to move the paste forward.
        while (buffer.pasting()) {
            link.output().clear();
            link.reset_input(request);
            stream.process_message();
            // Four bytes of every output are left out of the count, so an output of 260 bytes adds
            // 256.
            received += link.output().size() - 4;
        }
        benchmark::DoNotOptimize(received);
        after = resident_kib();
    }
    // Throughput is based on the size of the pasted text; the packets and reply headers are not
    // included.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
    state.counters["rss_growth_kib"] = benchmark::Counter(static_cast<double>(after - before));
}
BENCHMARK(BM_paste_1mb_through_request_51)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
