// Throughput of the server core on the sector-read path: the stream reader,
// the dispatcher and the disk service over an in-memory link, fed a long run
// of back-to-back read-sector packets (and the same with terminal text
// between them, shown through the VT100 emulation). Counts link bytes, in
// plus out, per second. The image is a real file read with pread, warmed into
// the page cache first.
//
// Also the main loop's idle pass on a polled (hardware) link, which the
// server cannot show end to end without a printer port: the printer-port
// driver over registers whose every read is one system call (as with ppdev),
// a Dragon that never has a byte, the real pump and idle waiter. Reported as
// CPU time over wall time, the share of one core the idle server would take.
#include <benchmark/benchmark.h>

#include <time.h>
#include <unistd.h>

#include <chrono>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include "config/config_info.hpp"
#include "core/main_loop.hpp"
#include "core/message_io.hpp"
#include "core/message_stream.hpp"
#include "core/reply_status.hpp"
#include "core/request_dispatch.hpp"
#include "core/request_layouts.hpp"
#include "display/terminal_output.hpp"
#include "link/lpt_driver.hpp"
#include "link/memory_link.hpp"
#include "link/port_io/port_io.hpp"
#include "platform/display_state.hpp"
#include "platform/event_pump.hpp"
#include "platform/frontend/headless/headless_frontend.hpp"
#include "platform/frontend/pc_key.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/live_pump.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/text_screen.hpp"
#include "platform/signal_watch.hpp"
#include "services/virtual_disks.hpp"

namespace mk {
namespace {

constexpr int sector_bytes = 256;
constexpr std::uint32_t image_sectors = 4096; // a 1 MiB image
constexpr int packets_per_input = 4096;
constexpr std::size_t reply_bytes = 3 + 1 + sector_bytes;
constexpr std::string_view text_line = "OS9: dir -e /h0/CMDS      \x1b[1mlist\x1b[0m\r\n";

// A scratch directory with HDISK0.BIN filled with a pattern.
class image_dir {
  public:
    image_dir() {
        const char* tmp = std::getenv("TMPDIR");
        std::string templ = std::string(tmp && *tmp ? tmp : "/tmp") + "/mikorda-bench-XXXXXX";
        if (::mkdtemp(templ.data()) == nullptr) std::abort();
        dir_ = templ;
        image_ = dir_ + "/HDISK0.BIN";
        std::vector<char> bytes(static_cast<std::size_t>(image_sectors) * sector_bytes);
        for (std::size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = static_cast<char>(i * 131 + (i >> 8));
        std::ofstream(image_, std::ios::binary)
            .write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    }
    ~image_dir() {
        ::unlink(image_.c_str());
        ::rmdir(dir_.c_str());
    }
    image_dir(const image_dir&) = delete;
    image_dir& operator=(const image_dir&) = delete;
    const std::string& dir() const { return dir_; }

  private:
    std::string dir_;
    std::string image_;
};

// The modules on the sector path: link, reader, dispatcher, disks, and the
// terminal output for the text between packets.
class core_rig {
  public:
    core_rig(const image_dir& images, std::int16_t emulation) : drives_(images.dir()) {
        config_.load_defaults();
        config_.hard_drives = 1;
        config_.sector_size = sector_bytes;
        config_.emulation = emulation;
        config_.set_user_dir("c:\\");
        disks_.open_hdisk();
    }
    ~core_rig() { disks_.close_hdisk(); }
    core_rig(const core_rig&) = delete;
    core_rig& operator=(const core_rig&) = delete;

    // Runs one whole input through the reader; the bytes written back.
    std::size_t run(std::span<const std::uint8_t> input) {
        link_.output().clear();
        link_.reset_input(input);
        stream_.process_message();
        return link_.output().size();
    }
    void reserve_output(std::size_t n) { link_.output().reserve(n); }
    const std::vector<std::uint8_t>& output() { return link_.output(); }

  private:
    config_info_type config_{};
    drive_table drives_;
    null_event_pump pump_{};
    memory_link link_{};
    message_io io_{link_};
    text_screen screen_{};
    console con_{screen_};
    terminal_output terminal_{con_, terminal_settings::of(config_)};
    virtual_disks disks_{io_, disk_settings::of(config_), drives_};
    request_dispatch dispatch_{request_dispatch::handlers{&disks_, nullptr, nullptr, nullptr}};
    message_stream stream_{link_, terminal_, dispatch_, pump_};
};

// packets_per_input read-sector requests walking the image, each followed by
// `text` (possibly empty).
std::vector<std::uint8_t> make_input(std::string_view text) {
    std::vector<std::uint8_t> in;
    in.reserve(packets_per_input * (10 + text.size()));
    for (int i = 0; i < packets_per_input; ++i) {
        const std::uint32_t lsn = (static_cast<std::uint32_t>(i) * 97) % image_sectors;
        const std::uint8_t packet[] = {0xAA,
                                       0xFF,
                                       0xFF,
                                       request_code::read_sector,
                                       request_info_of(request_code::read_sector).min_params,
                                       0,
                                       static_cast<std::uint8_t>(lsn >> 24),
                                       static_cast<std::uint8_t>(lsn >> 16),
                                       static_cast<std::uint8_t>(lsn >> 8),
                                       static_cast<std::uint8_t>(lsn)};
        in.insert(in.end(), std::begin(packet), std::end(packet));
        in.insert(in.end(), text.begin(), text.end());
    }
    return in;
}

void run_sector_stream(benchmark::State& state, std::string_view text, std::int16_t emulation) {
    const image_dir images;
    core_rig rig(images, emulation);
    const std::vector<std::uint8_t> input = make_input(text);
    const std::size_t expected_out = packets_per_input * reply_bytes;
    rig.reserve_output(expected_out);
    // Warm the page cache and check the replies once: every one is a header,
    // status 0 and a whole sector.
    if (rig.run(input) != expected_out) {
        state.SkipWithError("unexpected reply length");
        return;
    }
    for (std::size_t r = 0; r < packets_per_input; ++r)
        if (rig.output()[r * reply_bytes + 3] != reply_status::done) {
            state.SkipWithError("a sector read failed");
            return;
        }
    std::size_t link_bytes = 0;
    for (auto _ : state) {
        const std::size_t out = rig.run(input);
        benchmark::DoNotOptimize(rig.output().data());
        link_bytes += input.size() + out;
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(link_bytes));
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * packets_per_input);
}

void BM_sector_reads(benchmark::State& state) {
    run_sector_stream(state, {}, 0);
}
void BM_sector_reads_with_vt100_text(benchmark::State& state) {
    run_sector_stream(state, text_line, 1);
}

BENCHMARK(BM_sector_reads)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_sector_reads_with_vt100_text)->Unit(benchmark::kMillisecond);

// Printer-port registers with a Dragon that never has a byte: the handshake
// line stays high. Each read costs one system call, like a ppdev ioctl.
class quiet_printer_port final : public port_io {
  public:
    std::uint8_t inb(std::uint16_t port) override {
        benchmark::DoNotOptimize(::getppid());
        return port == base + lpt_driver::status_offset ? lpt_driver::status_handshake : 0;
    }
    void outb(std::uint16_t, std::uint8_t) override {}
    static constexpr std::uint16_t base = 0x378;
};

double process_cpu_seconds() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
}

void BM_polled_idle_pass(benchmark::State& state) {
    quiet_printer_port io;
    text_screen screen;
    console con(screen);
    display_state display(con);
    input_queue input;
    key_queue& keys = input.keys;
    system_clock_source clock;
    signal_watch signals;
    headless_frontend front;
    live_pump pump(display, input, clock, signals, front);
    lpt_driver link(io, pump); // no cable: wait_fd() is -1, the polled path
    link.SET_PORT_BASE(quiet_printer_port::base, 0, 0);
    config_info_type config{};
    config.load_defaults();
    terminal_output terminal(con, terminal_settings::of(config));
    request_dispatch dispatch(request_dispatch::handlers{});
    message_stream stream(link, terminal, dispatch, pump);
    main_loop_parts parts;
    parts.keypress_detected = [&keys] { return !keys.empty(); };
    parts.process_keypress = [&keys] {
        keys.pop();
        return 0;
    };
    parts.mouse_event = [] { return false; };
    parts.process_mouse_event = [] {};
    parts.update_utils = [](int) {};
    parts.carry_out_action = [](int) {};
    main_loop loop(stream, std::move(parts), pump, pump);

    const double cpu0 = process_cpu_seconds();
    const auto wall0 = std::chrono::steady_clock::now();
    for (auto _ : state)
        if (!loop.pass()) state.SkipWithError("the loop ended");
    const double wall =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * (process_cpu_seconds() - cpu0) / wall : 0;
}

BENCHMARK(BM_polled_idle_pass)->Unit(benchmark::kMicrosecond)->UseRealTime()->MinTime(3.0);

} // namespace
} // namespace mk

BENCHMARK_MAIN();
