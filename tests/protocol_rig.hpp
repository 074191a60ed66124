// The protocol rig: the server's protocol assembly (message I/O, the four
// services, the dispatcher, the stream reader) over an in-memory link, as
// the program builds it, with everything under it made for tests: a scratch
// directory mapped as C:, a fake clock and command runner, a serial driver on
// a fake line, and terminal output with the graphics screen over a headless
// text screen. Requests go in as the Dragon sends them, through the stream
// reader; replies and shown text come out as bytes.
//
// packet(code, {{"fcb", 3}, {"block_size", 80}}) builds a packet from the
// request's layout by field name; fields may also be given in layout order
// ({3, 80}). raw_packet() sends parameter bytes as they are, for packets
// that no layout describes (short ones, hostile ones).
//
// expect_same_in_any_bursts() re-runs a case on fresh rigs: whole, split in
// two at every offset and one byte per burst, read as runs (a stream link)
// and a byte at a time (a register link); every way must give the same
// replies, text and observed state.
#pragma once

#include <gtest/gtest.h>

#include <stdlib.h>

#include <concepts>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "app/protocol_assembly.hpp"
#include "config/config_info.hpp"
#include "console_glyphs.hpp"
#include "core/protocol_bytes.hpp"
#include "core/request_encoder.hpp"
#include "core/request_layouts.hpp"
#include "display/graphics_screen.hpp"
#include "display/terminal_output.hpp"
#include "fakes/fake_serial_line.hpp"
#include "keyboard/keyboard_buffer.hpp"
#include "link/memory_link.hpp"
#include "platform/display_state.hpp"
#include "platform/event_pump.hpp"
#include "platform/graphics/bios_teletype.hpp"
#include "platform/graphics/graphics_library.hpp"
#include "platform/screen/console.hpp"
#include "services/serial_driver.hpp"
#include "temp_dir.hpp"

namespace mk::test {

using bytes = std::vector<std::uint8_t>;

// One parameter of a packet: a number or a text, by field name or (without
// a name) in the layout's order. A text gets its terminator (CR for a
// name, a zero byte for a command line) unless it is bare().
struct field_value {
    // Integral templates, so that a 0 is a number, never a null text.
    template <std::integral T>
    field_value(std::string_view field_name, T n) : name(field_name), number(n) {}
    field_value(std::string_view field_name, std::string_view t, bool terminated_text = true)
        : name(field_name), text(t), terminated(terminated_text) {}
    template <std::integral T> field_value(T n) : number(n) {}
    field_value(const char* t) : text(t) {}
    field_value(std::string_view t) : text(std::string(t)) {}

    std::string name; // empty: the next field of the layout
    std::optional<std::int64_t> number;
    std::optional<std::string> text;
    bool terminated = true;
};
// A text field without its terminator: the name ends with the parameters.
inline field_value bare(std::string_view t) {
    return field_value("", t, false);
}

using field_values = std::vector<field_value>;

// A packet as the Dragon sends it: escape, code, count, parameters, data.
inline bytes raw_packet(std::uint8_t code, const bytes& params, const bytes& data = {}) {
    bytes out(protocol::escape.begin(), protocol::escape.end());
    out.push_back(code);
    out.push_back(static_cast<std::uint8_t>(params.size()));
    out.insert(out.end(), params.begin(), params.end());
    out.insert(out.end(), data.begin(), data.end());
    return out;
}

// The parameters of request `code` built from its layout.
inline bytes params_of(std::uint8_t code, const field_values& values) {
    const auto fields = request_info_of(code).fields;
    request_params params;
    std::size_t next = 0;
    for (const field_value& v : values) {
        const request_field* f = nullptr;
        if (!v.name.empty()) {
            f = find_field(code, v.name);
            if (!f) ADD_FAILURE() << "request " << int(code) << " has no field " << v.name;
        } else if (next < fields.size()) {
            f = &fields[next];
        } else {
            ADD_FAILURE() << "request " << int(code) << " has only " << fields.size() << " fields";
        }
        if (!f) continue;
        next = static_cast<std::size_t>(f - fields.data()) + 1;
        if (f->is_text() != v.text.has_value()) {
            ADD_FAILURE() << "request " << int(code) << ": " << f->name << " takes a "
                          << (f->is_text() ? "text" : "number");
            continue;
        }
        if (v.text) {
            if (!params.set_text(*f, *v.text, v.terminated))
                ADD_FAILURE() << "request " << int(code) << ": " << f->name << " too long";
        } else {
            params.set(*f, static_cast<std::uint32_t>(*v.number));
        }
    }
    return bytes(params.bytes().begin(), params.bytes().end());
}

inline bytes packet(std::uint8_t code, const field_values& values = {}, const bytes& data = {}) {
    return raw_packet(code, params_of(code, values), data);
}

inline bytes operator+(bytes a, const bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline bytes text_bytes(std::string_view s) {
    return bytes(s.begin(), s.end());
}
// The reply header followed by `after`.
inline bytes reply(const bytes& after = {}) {
    return bytes(protocol::reply_header.begin(), protocol::reply_header.end()) + after;
}

// A Dragon that sends its stream in bursts: only the current burst is
// waiting; a read that finds nothing waiting gets the next burst, as a read
// waiting for its byte on a real link would. Every byte the PC writes is
// kept, even after a break (written_after_break), so a reply that should
// not have gone out shows; before_write runs ahead of each written byte.
class burst_link final : public link_port {
  public:
    void send_later(const bytes& burst) { due_.push_back(burst); }
    // The next burst arrives while the reader is idle; false when none is left.
    bool deliver_next() {
        if (due_.empty()) return false;
        now_.feed(due_.front());
        due_.pop_front();
        return true;
    }
    void feed(const bytes& b) { now_.feed(b); }
    // Replaces the input with an external buffer without copying (benchmarks).
    void reset_input(std::span<const std::uint8_t> b) { now_.reset_input(b); }
    bytes& output() { return now_.output(); }
    std::size_t pending_input() const { return now_.pending_input(); }
    int flushes() const { return now_.flushes(); }
    bytes written_after_break;
    std::function<void()> before_write;

    void SET_PORT_BASE(int base, int irq, int dma) override { now_.SET_PORT_BASE(base, irq, dma); }
    int IN_PORT_STATUS() override { return now_.IN_PORT_STATUS(); }
    std::uint8_t READ_DATA() override {
        if (now_.pending_input() == 0) deliver_next();
        return now_.READ_DATA();
    }
    void WRITE_DATA(std::uint8_t b) override {
        if (before_write) before_write();
        if (now_.broken()) written_after_break.push_back(b);
        now_.WRITE_DATA(b);
    }
    int OUT_PORT_STATUS() override { return now_.OUT_PORT_STATUS(); }
    void CLOSE_IO_PORT() override { now_.CLOSE_IO_PORT(); }
    void flush() override { now_.flush(); }
    bool broken() const override { return now_.broken(); }
    void clear_break() override { now_.clear_break(); }
    // With runs on, the current burst is offered as a run, as a stream link
    // offers its buffer; off, bytes come one at a time as from a register link.
    void offer_runs(bool on) { now_.offer_runs(on); }
    std::span<const std::uint8_t> peek_waiting() override { return now_.peek_waiting(); }
    void consume(std::size_t n) override { now_.consume(n); }

  private:
    memory_link now_;
    std::deque<bytes> due_;
};

// The clock for request 33.
class set_clock final : public clock_source {
  public:
    local_date_time now{};
    local_date_time local_now() const override { return now; }
    std::uint64_t now_ms() const override { return 0; }
};

// Records the command lines of request 21 and gives them output.
class recording_runner final : public command_runner {
  public:
    std::vector<std::string> lines;
    std::string output_to_give;
    int run(const std::string& command_line, const output_sink& output) override {
        lines.push_back(command_line);
        if (output && !output_to_give.empty())
            output({reinterpret_cast<const std::uint8_t*>(output_to_give.data()),
                    output_to_give.size()});
        return 0;
    }
};

// A scratch directory, removed with everything in it. On a memory file
// system where there is one: the split passes build hundreds of rigs.
struct scratch_dir : temp_dir {
    scratch_dir() : temp_dir("mk_protocol", place::memory) {
        if (!ok()) ADD_FAILURE() << "no scratch directory";
    }
};

struct rig_options {
    std::int16_t hard_drives = 2;
    std::int16_t sector_size = 256;
    bool commands_enabled = true;
    // C: is this directory instead of the rig's own scratch directory (a
    // second server on the same files).
    std::optional<std::filesystem::path> c_root;
};

class protocol_rig {
  public:
    explicit protocol_rig(const rig_options& options = {})
        : root_(options.c_root ? *options.c_root : scratch_.path() / "c"),
          config(make_config(options)), commands_enabled_(options.commands_enabled) {
        // The images and the file table find C: mapped before anything opens.
        std::filesystem::create_directories(root_ / "mi_korda");
        drives.map('C', root_.string());
    }
    ~protocol_rig() {
        files.close_all();
        assembly.disks.close_hdisk();
        std::filesystem::current_path(saved_cwd_);
    }
    protocol_rig(const protocol_rig&) = delete;
    protocol_rig& operator=(const protocol_rig&) = delete;

    // Feeds the bytes and lets the stream reader handle them; the bytes
    // written back.
    bytes send(const bytes& in) {
        link.output().clear();
        link.feed(in);
        assembly.stream.process_message();
        return link.output();
    }
    bytes send(std::initializer_list<bytes> packets) {
        bytes all;
        for (const bytes& p : packets)
            all = all + p;
        return send(all);
    }
    // The stream sent in bursts, each read after the reader has drained
    // the one before; the bytes written back over all of them.
    bytes send_bursts(const std::vector<bytes>& bursts) {
        link.output().clear();
        for (const bytes& b : bursts)
            link.send_later(b);
        while (link.deliver_next())
            assembly.stream.process_message();
        return link.output();
    }

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path image(int n) const {
        return root_ / "mi_korda" / ("HDISK" + std::to_string(n) + ".BIN");
    }
    void put(const std::string& name, std::string_view content) const {
        std::ofstream(root_ / name, std::ios::binary) << content;
    }
    std::string host(const std::string& name) const {
        std::ifstream in(root_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

  private:
    static config_info_type make_config(const rig_options& options) {
        config_info_type c;
        c.load_defaults();
        c.hard_drives = options.hard_drives;
        c.sector_size = options.sector_size;
        return c;
    }

    std::filesystem::path saved_cwd_ = std::filesystem::current_path();
    scratch_dir scratch_;
    std::filesystem::path root_;

  public:
    config_info_type config;
    drive_table drives{"/nonexistent-home"};
    burst_link link;
    bytes command_output; // what request 21's commands wrote
    null_event_pump pump;
    set_clock clock;
    recording_runner runner;
    fake_serial_line line;
    serial_driver serial{line, pump};
    file_table files{drives, serial};
    // The screen under video control.
    text_screen screen;
    console con{screen};
    display_state display{con};
    graphics_library graphics{display, console_glyphs()};
    bios_teletype teletype{display, console_glyphs()};
    graphics_screen gscreen{graphics, teletype};
    terminal_output terminal{con, terminal_settings::of(config), terminal_parts{&gscreen}};
    keyboard_buffer keys;
    // The text the stream reader shows, passed on to the terminal.
    struct text_recorder final : text_sink {
        explicit text_recorder(terminal_output& out) : terminal(out) {}
        terminal_output& terminal;
        bytes shown;
        void output_text(std::uint8_t b) override {
            shown.push_back(b);
            terminal.output_text(b);
        }
    } sink{terminal};

  private:
    bool commands_enabled_ = true;

  public:
    protocol_assembly assembly{protocol_assembly::parts{
        link, sink, pump, disk_settings::of(config), drives, clock, runner,
        [this](std::span<const std::uint8_t> out) {
            command_output.insert(command_output.end(), out.begin(), out.end());
        },
        commands_enabled_, terminal, gscreen, keys, files}};
};

// What a run of a case came to, printed side by side when two runs differ.
struct run_outcome {
    bytes replies;
    bytes shown;
    std::string observed;
    int state = 0;
    std::size_t unread = 0;

    std::string text() const {
        std::string line = "replies";
        for (std::uint8_t b : replies)
            line += " " + std::to_string(b);
        line += " | shown";
        for (std::uint8_t b : shown)
            line += " " + std::to_string(b);
        return line + " | observed " + observed + " | state " + std::to_string(state) +
               " | unread " + std::to_string(unread);
    }
};

using rig_setup = std::function<void(protocol_rig&)>;
using rig_observer = std::function<std::string(protocol_rig&)>;

inline run_outcome run_in_bursts(const rig_options& options, const rig_setup& setup,
                                 const rig_observer& observe, const std::vector<bytes>& bursts,
                                 bool runs) {
    protocol_rig rig(options);
    if (setup) setup(rig);
    rig.sink.shown.clear();
    rig.link.offer_runs(runs);
    run_outcome o;
    o.replies = rig.send_bursts(bursts);
    o.shown = rig.sink.shown;
    o.observed = observe ? observe(rig) : "";
    o.state = rig.assembly.stream.messg_state();
    o.unread = rig.link.pending_input();
    return o;
}

// The case's outcome whole; then the same for every split into two
// bursts and for one byte per burst, as runs and as single bytes.
inline run_outcome expect_same_in_any_bursts(const std::string& what, const bytes& in,
                                             const rig_setup& setup = {},
                                             const rig_observer& observe = {},
                                             const rig_options& options = {}) {
    const run_outcome whole = run_in_bursts(options, setup, observe, {in}, true);
    for (const bool runs : {true, false}) {
        const char* how = runs ? " (runs)" : " (bytes)";
        if (!runs) {
            EXPECT_EQ(run_in_bursts(options, setup, observe, {in}, false).text(), whole.text())
                << what << how;
        }
        for (std::size_t offset = 1; offset < in.size(); ++offset) {
            const bytes head(in.begin(), in.begin() + static_cast<std::ptrdiff_t>(offset));
            const bytes tail(in.begin() + static_cast<std::ptrdiff_t>(offset), in.end());
            EXPECT_EQ(run_in_bursts(options, setup, observe, {head, tail}, runs).text(),
                      whole.text())
                << what << ", split at " << offset << how;
        }
        std::vector<bytes> one_byte_each;
        for (std::uint8_t b : in)
            one_byte_each.push_back({b});
        EXPECT_EQ(run_in_bursts(options, setup, observe, one_byte_each, runs).text(), whole.text())
            << what << ", one byte per burst" << how;
    }
    return whole;
}

} // namespace mk::test
