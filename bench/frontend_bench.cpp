// The terminal front-end on a pseudo-terminal (TERM=xterm-256color): bytes
// written to the terminal and the time a present takes, through the damage
// path: an unchanged screen, a one-cell change, a full-screen change, and a
// 640 x 480 picture with one changed 10 x 10 rectangle or changed whole, for
// every way of drawing pictures (block symbols in 24-bit and in 256
// colours, sixel and kitty images in 10 x 20 pixel cells). The frame clock
// moves a frame between presents, so each present draws. The pictures'
// CPU time is the whole process's: a renderer's own threads count too.
// BM_picture_lines_and_circles draws a mode-20 picture (16 lines and 11
// circles over blue) for each way: the bytes of the whole picture and of a
// 10 x 10 change, against the reference computed in the same run, the zlib
// size of the picture's RGB pixels (ratios full_vs_zlib, change_vs_zlib);
// its time is that of a 10 x 10 change, from the drawing to the bytes
// written, in CPU time of the whole process.
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <array>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/display_state.hpp"
#include "platform/frontend/pty_capture.hpp"
#include "platform/frontend/terminal/graphics_choice.hpp"
#include "platform/frontend/terminal/terminal_frontend.hpp"
#include "platform/frontend/terminal/terminal_palette.hpp"
#include "platform/graphics/raster.hpp"
#include "platform/screen/console.hpp"

namespace {

// A frame clock that the benchmark moves by hand.
class frame_clock final : public mk::clock_source {
  public:
    mk::local_date_time local_now() const override { return {}; }
    std::uint64_t now_ms() const override { return now_; }
    void next_frame() { now_ += mk::terminal_frontend::picture_frame_ms; }

  private:
    std::uint64_t now_ = 1000;
};

// The ways of drawing a picture, as benchmark arguments.
struct picture_way {
    const char* name;
    mk::graphics_mode mode;
    bool direct_colour;
};
constexpr picture_way picture_ways[] = {
    {"symbols_24bit", mk::graphics_mode::symbols, true},
    {"symbols_256", mk::graphics_mode::symbols, false},
    {"sixel", mk::graphics_mode::sixel, true},
    {"kitty", mk::graphics_mode::kitty, true},
};

struct rig {
    mk::pty_capture pty{100, 52};
    mk::text_screen screen;
    mk::console con{screen};
    mk::display_state display{con};
    std::unique_ptr<mk::terminal_frontend> front;

    frame_clock clock;

    explicit rig(int mode, const picture_way& way = picture_ways[1]) {
        std::string error;
        mk::terminal_options options{pty.slave_fd(), pty.slave_fd(), "xterm-256color"};
        options.graphics = way.mode;
        options.clock = &clock;
        if (way.direct_colour)
            ::setenv("COLORTERM", "truecolor", 1);
        else
            ::unsetenv("COLORTERM");
        front = mk::terminal_frontend::open(options, error);
        con.textmode(mode);
        present();
        pty.collect();
    }
    // What the pump does: present when there is damage, then clear it.
    void present() {
        clock.next_frame();
        if (!front || !(display.changed() || front->redraw_pending())) return;
        front->present(display);
        display.presented();
    }
    void show_picture() {
        display.frame().resize(640, 480);
        display.frame().set_palette(mk::terminal_palette::pc_rgb);
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                display.frame().set_pixel(x, y, static_cast<std::uint8_t>((x / 40 + y / 30) % 16));
        display.show(mk::shown_screen::graphics);
        present();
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

// Presents what change(round) did, round after round, counting the bytes
// written; the change itself is timed only for the small changes, whose
// cost belongs to the damage path being measured.
template <class Change>
void measure_presents(benchmark::State& state, rig& t, bool time_the_change, Change change) {
    std::uint64_t bytes = 0, presents = 0;
    int round = 0;
    for (auto _ : state) {
        if (!time_the_change) state.PauseTiming();
        change(++round);
        if (!time_the_change) state.ResumeTiming();
        t.present();
        state.PauseTiming();
        bytes += t.pty.collect().size();
        ++presents;
        state.ResumeTiming();
    }
    state.counters["bytes_per_present"] = benchmark::Counter(
        presents ? static_cast<double>(bytes) / static_cast<double>(presents) : 0.0);
}

void BM_present_one_cell(benchmark::State& state) {
    rig t(mk::console::mode_80x25);
    if (!t.front) return state.SkipWithError("no terminal");
    measure_presents(state, t, true, [&t](int round) {
        t.screen.set(40, 12, mk::cell{static_cast<std::uint8_t>(0xB0 + round % 3), 0x1E});
    });
}
BENCHMARK(BM_present_one_cell);

void BM_present_full_screen(benchmark::State& state) {
    rig t(static_cast<int>(state.range(0)));
    if (!t.front) return state.SkipWithError("no terminal");
    measure_presents(state, t, false, [&t](int round) { fill(t.screen, round); });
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
        t.present();
    state.counters["bytes_total"] = benchmark::Counter(static_cast<double>(t.pty.collect().size()));
}
BENCHMARK(BM_present_unchanged);

// A 10 x 10 rectangle of the picture changes colour between presents.
void BM_present_picture_small_change(benchmark::State& state) {
    const picture_way& way = picture_ways[state.range(0)];
    state.SetLabel(way.name);
    rig t(mk::console::mode_80x25, way);
    if (!t.front) return state.SkipWithError("no terminal");
    t.show_picture();
    measure_presents(state, t, true, [&t](int round) {
        t.display.frame().fill_rect({300, 200, 10, 10}, static_cast<std::uint8_t>(round % 16));
    });
}
BENCHMARK(BM_present_picture_small_change)
    ->DenseRange(0, 3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

void BM_present_picture_full_change(benchmark::State& state) {
    const picture_way& way = picture_ways[state.range(0)];
    state.SetLabel(way.name);
    rig t(mk::console::mode_80x25, way);
    if (!t.front) return state.SkipWithError("no terminal");
    t.show_picture();
    measure_presents(state, t, false, [&t](int round) {
        for (int y = 0; y < 480; ++y)
            for (int x = 0; x < 640; ++x)
                t.display.frame().set_pixel(
                    x, y, static_cast<std::uint8_t>((x / 20 + y / 15 + round) % 16));
    });
}
BENCHMARK(BM_present_picture_full_change)
    ->DenseRange(0, 3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// The picture of the issue that measured kitty's bytes: mode 20, sixteen
// lines and eleven circles over blue.
void draw_lines_and_circles(mk::frame_buffer& fb) {
    fb.resize(640, 480);
    fb.set_palette(mk::terminal_palette::pc_rgb);
    fb.fill(1);
    for (int i = 0; i < 16; ++i)
        mk::raster_line(fb, 0, i * 479 / 15, 639, 479 - i * 479 / 15, static_cast<std::uint8_t>(i));
    for (int r = 0; r < 11; ++r)
        mk::raster_circle(fb, 320, 240, 10 + r * 20, static_cast<std::uint8_t>(4 + r));
}

// The reference: zlib (its default level) of the picture's RGB pixels.
double zlib_rgb_bytes(const mk::frame_buffer& fb) {
    std::vector<std::uint8_t> rgb;
    rgb.reserve(static_cast<std::size_t>(fb.width() * fb.height() * 3));
    for (int y = 0; y < fb.height(); ++y)
        for (int x = 0; x < fb.width(); ++x) {
            const std::uint32_t c = fb.rgb_of(fb.pixel(x, y));
            rgb.insert(rgb.end(),
                       {static_cast<std::uint8_t>(c >> 16), static_cast<std::uint8_t>(c >> 8),
                        static_cast<std::uint8_t>(c)});
        }
    uLongf size = compressBound(static_cast<uLong>(rgb.size()));
    std::vector<std::uint8_t> packed(size);
    if (compress2(packed.data(), &size, rgb.data(), static_cast<uLong>(rgb.size()),
                  Z_DEFAULT_COMPRESSION) != Z_OK)
        return 0;
    return static_cast<double>(size);
}

void BM_picture_lines_and_circles(benchmark::State& state) {
    const picture_way& way = picture_ways[state.range(0)];
    state.SetLabel(way.name);
    rig t(mk::console::mode_80x25, way);
    if (!t.front) return state.SkipWithError("no terminal");
    draw_lines_and_circles(t.display.frame());
    const double reference = zlib_rgb_bytes(t.display.frame());
    t.display.show(mk::shown_screen::graphics);
    t.present();
    const double full = static_cast<double>(t.pty.collect().size());
    std::uint64_t bytes = 0, changes = 0;
    int round = 0;
    for (auto _ : state) {
        t.display.frame().fill_rect({300, 200, 10, 10}, static_cast<std::uint8_t>(++round % 16));
        t.present();
        state.PauseTiming();
        bytes += t.pty.collect().size();
        ++changes;
        state.ResumeTiming();
    }
    const double change = changes ? static_cast<double>(bytes) / static_cast<double>(changes) : 0;
    state.counters["zlib_rgb"] = benchmark::Counter(reference);
    state.counters["full"] = benchmark::Counter(full);
    state.counters["change"] = benchmark::Counter(change);
    state.counters["full_vs_zlib"] = benchmark::Counter(reference > 0 ? full / reference : 0);
    state.counters["change_vs_zlib"] = benchmark::Counter(reference > 0 ? change / reference : 0);
}
BENCHMARK(BM_picture_lines_and_circles)
    ->DenseRange(0, 3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
