// The link over a byte stream (socket, serial device or pty): no register
// handshake, the bytes themselves are the exchange.
//
// Reads are buffered (up to read_chunk bytes per system call) and
// IN_PORT_STATUS never waits; the buffered bytes are offered as runs
// (peek_waiting, consume). A data block takes what the buffer holds and
// reads the rest of a large block straight into the caller's memory
// (read_block); write_block copies into the reply buffer. Reply bytes are
// gathered and sent in one system call by flush(), or when the link turns
// to input (IN_PORT_STATUS or READ_DATA with output pending), or when the
// buffer grows past max_pending_output. READ_DATA waits in slices of
// wait_slice_ms with event_pump::pump() between them.
//
// IN_PORT_STATUS never waits, with one exception, of at most
// turnaround_spin after a reply went out: a Dragon that keeps the link busy
// (a file copy, sector after sector) sends its next request within tens of
// microseconds of a reply, which is less than a wake-up from the idle
// poll() costs. So when the Dragon's last answer came within
// turnaround_spin of its reply, IN_PORT_STATUS keeps reading until the
// answer comes or that time since the reply is up. A Dragon that answers
// more slowly, or not at all, is not waited for: its next reply is left to
// poll() until it answers quickly again. Text alone, and an idle Dragon,
// never cause it.
//
// A listening link serves one Dragon at a time. While none is attached,
// IN_PORT_STATUS accepts a waiting one (and returns 0). When the Dragon goes
// away the connection is closed and the exchange is broken, so a packet it
// cut off is dropped; the next Dragon is accepted later. A client link
// reconnects from IN_PORT_STATUS about once a second. A Dragon that stops
// taking a reply (stall_limit_ms without one byte going out) counts as gone
// too, so it cannot hold the server for ever; a termination signal still
// ends that wait at once. Whoever connects after a disconnect is a new
// Dragon (disconnect_is_new_dragon).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/link_port.hpp"
#include "link/stream/stream_endpoint.hpp"
#include "platform/event_pump.hpp"
#include "platform/host/clock_source.hpp"

namespace mk {

class stream_link final : public link_port {
  public:
    // Bytes a data block must still have to come to be read straight into
    // it rather than through the input buffer.
    static constexpr std::size_t read_chunk = 4096;
    // The input buffer: one read takes up to this much of a text burst.
    static constexpr std::size_t input_buffer_bytes = 64 * 1024;
    static constexpr std::size_t max_pending_output = 64 * 1024;
    static constexpr int wait_slice_ms = 15;
    static constexpr std::uint64_t stall_limit_ms = 30000;
    // How long IN_PORT_STATUS keeps looking for the Dragon's next request
    // after a reply, when the Dragon answered the reply before within as
    // long (see above).
    static constexpr std::chrono::microseconds turnaround_spin{100};

    // clock: where the stall is timed (the system's steady clock by default).
    stream_link(std::unique_ptr<stream_endpoint> endpoint, event_pump& pump,
                const clock_source& clock = system_clocks());

    void SET_PORT_BASE(int port_base, int irq, int dma) override;
    int IN_PORT_STATUS() override;
    std::uint8_t READ_DATA() override;
    void WRITE_DATA(std::uint8_t data_byte) override;
    int OUT_PORT_STATUS() override;
    // Sends what is pending; the endpoint itself closes with the link.
    void CLOSE_IO_PORT() override;

    void flush() override;
    bool broken() const override { return broken_; }
    void clear_break() override { broken_ = false; }
    int wait_fd() const override { return endpoint_->wait_fd(); }
    bool connected() const override { return endpoint_->connected(); }
    void check_peer() override;
    bool disconnect_is_new_dragon() const override { return true; }

    // The read buffer's bytes; blocks move through the buffers in one go.
    std::span<const std::uint8_t> peek_waiting() override;
    void consume(std::size_t n) override;
    void read_block(std::uint8_t* data, std::size_t n) override;
    void write_block(const std::uint8_t* data, std::size_t n) override;

    stream_endpoint& endpoint() { return *endpoint_; }

  private:
    bool have_input() const { return in_pos_ < in_len_; }
    // One non-blocking read of up to n bytes into data: the count (0 when
    // nothing has come, or the Dragon was found gone).
    std::size_t receive(std::uint8_t* data, std::size_t n);
    // One non-blocking read into the empty input buffer.
    void fill();
    // Sends all pending output, waiting (and pumping) while the peer is slow.
    void send_pending();
    // Waits (pumping) until input has come. With direct null it goes to the
    // read buffer; else straight into direct (at most direct_size bytes,
    // the count returned), which the read buffer must be empty for.
    // Returns 0 for input in the buffer, or once broken.
    std::size_t await_input(std::uint8_t* direct, std::size_t direct_size);
    // Waits (pumping) until the read buffer has a byte; false once broken.
    bool wait_for_input();
    void lose_dragon();

    std::unique_ptr<stream_endpoint> endpoint_;
    event_pump& pump_;
    const clock_source& clock_;
    std::array<std::uint8_t, input_buffer_bytes> in_{};
    std::size_t in_pos_ = 0;
    std::size_t in_len_ = 0;
    std::vector<std::uint8_t> out_;
    bool broken_ = false;
    // Since the last reply went out, nothing has come from the Dragon yet.
    bool awaiting_turn_ = false;
    std::chrono::steady_clock::time_point replied_at_{};
    // The Dragon's last answer came within turnaround_spin of its reply.
    bool quick_dragon_ = false;
};

} // namespace mk
