// libFuzzer target for everything the Dragon's byte stream can reach: the
// stream reader, the dispatcher, the virtual disks (two images in a scratch
// directory), the file service with its file table (the scratch directory is
// drive C:, the only drive) and the serial driver over a loopback line, the
// clock and command services (a fake clock and a command runner that only
// records), video control with the terminal output, the graphics screen
// (the library, its teletype over the frame buffer, every mode of the
// table), the VT100 and GO51 emulations and the keyboard buffer, plus the
// configuration record codec and the Hershey font reader.
//
// Input layout:
//   byte 0   sector size, an index into a table that includes sizes the disk
//            service must clamp (0, 1, 300, 512, 1000, -5)
//   byte 1   bits 0-1 the emulation in force (0 none, 1 VT100, 2 GO51, 3 a
//            value no emulation has); bits 2-5 how many typed keys to queue;
//            bit 6 queue a paste as well; bit 7 the link hands bytes over
//            one at a time (a register link) instead of as runs
//   byte 2   the fake clock's date and time, and the longest run the link
//            offers (0: all it holds), so runs are cut at every offset
//   rest     the bytes the Dragon sends (and, from its start, the slice that
//            is decoded as a configuration record and read as a .jhf font)
//
// Every input starts from a freshly built set of modules, images cut back
// to fixed sizes and nothing else in the scratch directory, so a failing
// input reproduces on its own and the scratch files stay a few pages large
// however far the LSNs reach. The working directory, which follows the
// Dragon's current directory, is put back after each input.
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <span>
#include <string>
#include <vector>

#include "app/protocol_assembly.hpp"
#include "config/config_info.hpp"
#include "config/config_record.hpp"
#include "core/message_io.hpp"
#include "core/message_stream.hpp"
#include "core/request_dispatch.hpp"
#include "display/graphics_screen.hpp"
#include "display/terminal_output.hpp"
#include "display/video_control.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "link/memory_link.hpp"
#include "platform/display_state.hpp"
#include "platform/event_pump.hpp"
#include "platform/graphics/bios_teletype.hpp"
#include "platform/graphics/cp437_glyphs.hpp"
#include "platform/graphics/graphics_library.hpp"
#include "platform/graphics/stroked_font.hpp"
#include "platform/host/clock_source.hpp"
#include "platform/host/command_runner.hpp"
#include "platform/host/drive_table.hpp"
#include "platform/host/serial_line.hpp"
#include "platform/screen/console.hpp"
#include "platform/screen/text_screen.hpp"
#include "services/file_service.hpp"
#include "services/file_table.hpp"
#include "services/serial_driver.hpp"
#include "services/system_services.hpp"
#include "services/virtual_disks.hpp"

namespace mk {
namespace {

constexpr std::size_t header_bytes = 3;
constexpr std::array<std::int16_t, 8> sector_sizes = {256, 1, 300, 512, 0, -5, 1000, 128};
constexpr std::array<std::int16_t, 4> emulations = {0, 1, 2, 7};
constexpr int hard_drives = 2;
// Image 0 starts each input with a length that is not a whole number of
// sectors, so reads across its end are exercised; image 1 starts empty.
constexpr std::array<off_t, hard_drives> image_start_bytes = {1000, 0};

// The scratch directory, drive C: of the file service, holding HDISK0.BIN
// and HDISK1.BIN and whatever the file requests make; made once per
// process on a RAM file system when there is one (sector writes are synced
// to the file, which costs nothing there) and removed at exit.
class scratch_images {
  public:
    scratch_images() {
        const char* const bases[] = {"/dev/shm", std::getenv("TMPDIR"), "/tmp"};
        for (const char* base : bases) {
            if (base == nullptr || *base == '\0') continue;
            std::string templ = std::string(base) + "/mikorda-fuzz-XXXXXX";
            if (::mkdtemp(templ.data()) != nullptr) {
                dir_ = templ;
                break;
            }
        }
        if (dir_.empty()) std::abort();
        for (int n = 0; n < hard_drives; ++n)
            paths_[n] = dir_ + "/HDISK" + std::to_string(n) + ".BIN";
        reset();
    }
    ~scratch_images() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    scratch_images(const scratch_images&) = delete;
    scratch_images& operator=(const scratch_images&) = delete;

    const std::string& dir() const { return dir_; }

    // Removes whatever the last input's file requests made (the images too,
    // if one was made into something else than a file), then gives both
    // images their starting lengths (dropping whatever the last input wrote,
    // sparse far-away sectors included, and bringing back a deleted one).
    void reset() const {
        namespace fs = std::filesystem;
        std::vector<fs::path> made;
        for (const fs::directory_entry& e : fs::directory_iterator(dir_)) {
            bool image = false;
            for (const std::string& p : paths_)
                image = image || (e.path() == fs::path(p) && e.is_regular_file());
            if (!image) made.push_back(e.path());
        }
        std::error_code ec;
        for (const fs::path& p : made)
            if (fs::remove_all(p, ec) == static_cast<std::uintmax_t>(-1)) std::abort();
        for (int n = 0; n < hard_drives; ++n) {
            const int fd = ::open(paths_[n].c_str(), O_RDWR | O_CREAT, 0644);
            if (fd < 0 || ::ftruncate(fd, 0) != 0 || ::ftruncate(fd, image_start_bytes[n]) != 0)
                std::abort();
            ::close(fd);
        }
    }

  private:
    std::string dir_;
    std::array<std::string, hard_drives> paths_{};
};

// A clock that always tells the same, input-chosen, local time.
class fixed_clock final : public clock_source {
  public:
    explicit fixed_clock(std::uint8_t seed) {
        now_.year = 1980 + seed % 120; // 1980-2099: both sides of 2000
        now_.month = 1 + seed % 12;
        now_.day = 1 + seed % 31;
        now_.hours = seed % 24;
        now_.minutes = seed % 60;
        now_.seconds = (seed * 7) % 60;
    }
    local_date_time local_now() const override { return now_; }
    std::uint64_t now_ms() const override { return 0; }

  private:
    local_date_time now_{};
};

// Records each command line and "prints" it back as its output, so the raw
// command-output path of the terminal is exercised; never runs anything.
class recording_runner final : public command_runner {
  public:
    int run(const std::string& command_line, const output_sink& output) override {
        lines.push_back(command_line);
        const auto* bytes = reinterpret_cast<const std::uint8_t*>(command_line.data());
        output(std::span<const std::uint8_t>(bytes, command_line.size()));
        return 0;
    }
    std::vector<std::string> lines;
};

// A serial device with no device behind it and no thread: it opens at once,
// has a short greeting waiting, and every byte sent comes straight back as
// received, so serial reads get bytes that the input chose.
class loopback_line final : public serial_line {
  public:
    bool open(std::uint16_t, const uart_program&, serial_interrupts& sink, std::string&) override {
        sink_ = &sink;
        static constexpr std::uint8_t greeting[] = {'O', 'K', 0x0D, 0x0A, 'x', 0x0A, 'y', 0x0D};
        sink_->received(greeting);
        return true;
    }
    bool is_open() const override { return sink_ != nullptr; }
    void kick_transmitter() override {
        if (sink_ == nullptr) return;
        std::uint8_t chunk[64];
        while (const std::size_t n = sink_->transmit(chunk))
            sink_->received(std::span<const std::uint8_t>(chunk, n));
    }
    void set_modem_control(std::uint8_t) override {}
    void set_break(bool) override {}
    std::size_t output_pending() const override { return 0; }
    void close() override { sink_ = nullptr; }

  private:
    serial_interrupts* sink_ = nullptr;
};

// The serial driver's waits: a stopping program, so a read that runs out of
// received bytes gives up at once instead of waiting for a device.
class stopped_pump final : public event_pump {
  public:
    void pump() override {}
    bool stop_requested() const override { return true; }
};

// console-data's fonts, read once: the teletype draws with them (or boxes
// without them).
const cp437_glyphs& glyphs() {
    static const cp437_glyphs g = cp437_glyphs::load();
    return g;
}

// Every module the stream reaches, built afresh for one input.
class fuzz_rig {
  public:
    fuzz_rig(const scratch_images& images, std::int16_t sector_size, std::int16_t emulation,
             std::uint8_t clock_seed)
        : drives_(images.dir()), clock_(clock_seed) {
        config_.load_defaults();
        config_.hard_drives = hard_drives;
        config_.sector_size = sector_size;
        config_.emulation = emulation;
        config_.set_user_dir("c:\\");
        disks_.open_hdisk();
        terminal_.set_text_attr(config_.fore_colour, config_.back_colour);
    }

    void queue_keys(std::span<const std::uint8_t> keys, bool paste) {
        for (std::uint8_t k : keys)
            keys_.append(k);
        if (paste) keys_.paste_clipboard(keys.data(), static_cast<int>(keys.size()));
    }

    // runs: the link offers its bytes as runs of at most run_limit (0: all),
    // as a stream link does; otherwise one at a time, as a register link.
    void run(std::span<const std::uint8_t> stream, bool runs, std::size_t run_limit) {
        link_.reset_input(stream);
        link_.offer_runs(runs);
        link_.limit_runs(run_limit);
        // The main loop asks for bytes until the link has none, then again
        // after a break; two rounds cover a packet cut off at the end.
        for (int round = 0; round < 2; ++round)
            if (stream_.message_event() == 1) stream_.process_message();
        if (stream_.messg_state() < 0 || stream_.messg_state() > 2) __builtin_trap();
        // The picture keeps a mode's geometry, or none once graphics is off.
        const frame_buffer& frame = display_.frame();
        const bool on = terminal_.graphics_shown();
        if (frame.width() > frame_buffer::max_width || frame.height() > frame_buffer::max_height ||
            on != (frame.width() > 0) || on != (display_.shown() == shown_screen::graphics))
            __builtin_trap();
        disks_.close_hdisk();
        files_.close_all();
    }

  private:
    config_info_type config_{};
    drive_table drives_;
    fixed_clock clock_;
    recording_runner runner_{};
    null_event_pump pump_{};
    memory_link link_{};
    text_screen screen_{};
    console con_{screen_};
    display_state display_{con_};
    graphics_library graphics_{display_, glyphs()};
    bios_teletype teletype_{display_, glyphs()};
    graphics_screen graphics_screen_{graphics_, teletype_};
    terminal_output terminal_{con_, terminal_settings::of(config_),
                              terminal_parts{&graphics_screen_}};
    keyboard_buffer keys_{};
    loopback_line line_{};
    stopped_pump serial_waits_{};
    serial_driver serial_{line_, serial_waits_};
    file_table files_{drives_, serial_};
    // The server's own protocol assembly over the pieces above.
    protocol_assembly protocol_{protocol_assembly::parts{
        link_, terminal_, pump_, disk_settings::of(config_), drives_, clock_, runner_,
        [this](std::span<const std::uint8_t> out) { terminal_.write_raw(out); }, true, terminal_,
        graphics_screen_, keys_, files_}};
    virtual_disks& disks_ = protocol_.disks;
    message_stream& stream_ = protocol_.stream;
};

// The record codec is lossless: a decoded slice encodes back to the same
// bytes (zero-padded to the record's size; bytes beyond it ignored).
void check_config_codec(std::span<const std::uint8_t> slice) {
    const config_info_type decoded = config_record::decode(slice);
    const auto encoded = config_record::encode(decoded);
    const std::size_t n = slice.size() < config_record::size ? slice.size() : config_record::size;
    if (std::memcmp(encoded.data(), slice.data(), n) != 0) __builtin_trap();
    for (std::size_t i = n; i < config_record::size; ++i)
        if (encoded[i] != 0) __builtin_trap();
}

// The Hershey reader takes any bytes: a font or a reason, never a crash.
void check_stroked_font(std::span<const std::uint8_t> slice) {
    std::string error;
    const auto font = stroked_font::parse(slice, error);
    if (!font && error.empty()) __builtin_trap();
    if (font)
        for (int ch = 0; ch < 256; ++ch)
            for (const auto& stroke : font->strokes(static_cast<std::uint8_t>(ch)))
                for (const auto& p : stroke)
                    if (p.y < 0 || p.y > font->height()) __builtin_trap();
}

} // namespace
} // namespace mk

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const mk::scratch_images images;
    static const std::filesystem::path start_dir = std::filesystem::current_path();
    if (size < mk::header_bytes) return 0;
    const std::uint8_t size_choice = data[0];
    const std::uint8_t mode = data[1];
    const std::uint8_t clock_seed = data[2];
    const std::span<const std::uint8_t> stream(data + mk::header_bytes, size - mk::header_bytes);

    mk::check_config_codec(stream);
    mk::check_stroked_font(stream);

    images.reset();
    mk::fuzz_rig rig(images, mk::sector_sizes[size_choice % mk::sector_sizes.size()],
                     mk::emulations[mode & 3], clock_seed);
    const std::size_t key_count = (mode >> 2) & 0x0F;
    rig.queue_keys(stream.first(key_count < stream.size() ? key_count : stream.size()),
                   (mode & 0x40) != 0);
    rig.run(stream, (mode & 0x80) == 0, clock_seed);
    std::error_code ec;
    std::filesystem::current_path(start_dir, ec);
    if (ec) __builtin_trap();
    return 0;
}
