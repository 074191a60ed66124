// The link over a byte stream (socket, serial device or pty): no register
// handshake, the bytes themselves are the exchange.
//
// Reads are buffered (up to read_chunk bytes per system call) and
// IN_PORT_STATUS never waits; the buffered bytes are offered as runs
// (peek_waiting, consume) and data blocks are copied straight between the
// buffers and the caller (read_block, write_block). Reply bytes are gathered and sent in one system
// call by flush(), or when the link turns to input (IN_PORT_STATUS or
// READ_DATA with output pending), or when the buffer grows past
// max_pending_output. READ_DATA waits in slices of wait_slice_ms with
// event_pump::pump() between them.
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
    static constexpr std::size_t read_chunk = 4096;
    static constexpr std::size_t max_pending_output = 64 * 1024;
    static constexpr int wait_slice_ms = 15;
    static constexpr std::uint64_t stall_limit_ms = 30000;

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
    // One non-blocking read into the empty input buffer.
    void fill();
    // Sends all pending output, waiting (and pumping) while the peer is slow.
    void send_pending();
    // Waits (pumping) until the read buffer has a byte; false once broken.
    bool wait_for_input();
    void lose_dragon();

    std::unique_ptr<stream_endpoint> endpoint_;
    event_pump& pump_;
    const clock_source& clock_;
    std::array<std::uint8_t, read_chunk> in_{};
    std::size_t in_pos_ = 0;
    std::size_t in_len_ = 0;
    std::vector<std::uint8_t> out_;
    bool broken_ = false;
};

} // namespace mk
