// The --trace log: one line per request packet with its name and decoded
// fields, one line per reply, and runs of terminal text summarised (length
// and the start of the text), so a session can be followed byte for byte
// without drowning in text. A packet with parameters also gets a "header"
// line as soon as its code and count are read, written out at once, so a
// Dragon that stops in the middle of a packet shows where it stopped; the
// packet's own line is written out at once too, before its service runs.
#pragma once

#include <cstdint>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "core/packet_view.hpp"
#include "link/link_port.hpp"

namespace mk {

class trace_log {
  public:
    explicit trace_log(std::ostream& out) : out_(out) {}
    ~trace_log() { end_text_run(); }

    // The name of a request code as the trace shows it.
    static const char* request_name(std::uint8_t command);
    // The decoded fields of a request's parameters, each named as in its
    // layout ("drive 0 lsn 256"); a packet short of its request's fields, or
    // of a request without fields, shows its bytes undecoded.
    static std::string decode_fields(std::uint8_t command, packet_view params);

    void text_byte(std::uint8_t b);
    void text_run(std::span<const std::uint8_t> run) {
        for (std::uint8_t b : run)
            text_byte(b);
    }
    // A packet's code and count have been read; its count parameters are awaited.
    void awaiting_parameters(std::uint8_t command, std::uint8_t count);
    void request(std::uint8_t command, packet_view params);
    // Bytes the PC wrote to the Dragon (reply bytes), gathered until the request ends.
    void reply_byte(std::uint8_t b) { reply_.push_back(b); }
    void end_of_request();
    // The exchange broke: the Dragon disconnected (or the program is
    // stopping). packet_cut_off: a packet had begun (its escape was read);
    // command: its code, when that had arrived too.
    void link_break(bool stopping, bool packet_cut_off, std::optional<std::uint8_t> command);

  private:
    void end_text_run();

    std::ostream& out_;
    std::uint64_t text_count_ = 0;
    std::string text_start_;
    bool in_request_ = false;
    std::uint8_t command_ = 0;
    std::vector<std::uint8_t> reply_;
};

// Passes every operation to the real link and tells the trace what was
// written and read during a request.
class tracing_link final : public link_port {
  public:
    tracing_link(link_port& inner, trace_log& trace) : inner_(inner), trace_(trace) {}

    void SET_PORT_BASE(int port_base, int irq, int dma) override {
        inner_.SET_PORT_BASE(port_base, irq, dma);
    }
    int IN_PORT_STATUS() override { return inner_.IN_PORT_STATUS(); }
    std::uint8_t READ_DATA() override { return inner_.READ_DATA(); }
    void WRITE_DATA(std::uint8_t b) override {
        trace_.reply_byte(b);
        inner_.WRITE_DATA(b);
    }
    int OUT_PORT_STATUS() override { return inner_.OUT_PORT_STATUS(); }
    void CLOSE_IO_PORT() override { inner_.CLOSE_IO_PORT(); }
    void flush() override { inner_.flush(); }
    bool broken() const override { return inner_.broken(); }
    void clear_break() override { inner_.clear_break(); }
    int wait_fd() const override { return inner_.wait_fd(); }
    bool connected() const override { return inner_.connected(); }
    std::span<const std::uint8_t> peek_waiting() override { return inner_.peek_waiting(); }
    void consume(std::size_t n) override { inner_.consume(n); }
    void read_block(std::uint8_t* data, std::size_t n) override { inner_.read_block(data, n); }
    void write_block(const std::uint8_t* data, std::size_t n) override {
        for (std::size_t i = 0; i < n; ++i)
            trace_.reply_byte(data[i]);
        inner_.write_block(data, n);
    }
    void check_peer() override { inner_.check_peer(); }
    bool disconnect_is_new_dragon() const override { return inner_.disconnect_is_new_dragon(); }

  private:
    link_port& inner_;
    trace_log& trace_;
};

} // namespace mk
