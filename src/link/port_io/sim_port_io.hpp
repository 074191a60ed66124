// A simulated cable: the PC side is a set of registers (those of a printer
// port or of an 8255 card, at base_addr), the Dragon side is a byte stream.
// The Dragon's half of each register handshake is modelled here, so the real
// drivers run their exact register sequences end to end against a virtual
// Dragon (dragon-sim) on the other end of a socket.
//
// Printer-port model (+0 data, +1 status, +2 control):
//   - A control write that leaves the strobe (bit 0) as it was sets the
//     direction from bit 5; the next strobe pulse is then a turn-around.
//   - Input (bit 5 = 1): a waiting byte from the stream is put on the data
//     lines and the handshake (status bit 6) goes low; the PC's pulse takes
//     it and the next one is put up.
//   - Output (bit 5 = 0): the byte written right after the turn-around pulse
//     is the first byte; after that the data latched at each pulse is a byte.
//     The handshake shows ready unless too much output is still unsent.
// 8255 model (+1 port B, +2 port C bit 1, +3 control word):
//   - 0x86 selects input: port C bit 1 is input-buffer-full while a byte
//     waits; reading port B takes it.
//   - 0x84 selects output: a write to port B is a byte; port C bit 1 (OBF,
//     active low) shows the Dragon took it.
// A byte is consumed only when the PC takes it, so a mode change never loses
// one. Bytes for the Dragon are gathered and sent in one write when the PC
// turns back to input, or in batches of batch_bytes.
//
// When the Dragon end goes away its input shows as "no byte", writes are
// dropped, and take_disconnect() reports it once; a listening endpoint then
// accepts the next Dragon.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "link/cable_state.hpp"
#include "link/link_driver_kind.hpp"
#include "link/port_io/port_io.hpp"
#include "link/stream/stream_endpoint.hpp"

namespace mk {

class sim_port_io final : public port_io, public cable_state {
  public:
    static constexpr std::size_t batch_bytes = 4096;
    static constexpr std::size_t max_unsent_bytes = 64 * 1024;

    sim_port_io(std::unique_ptr<stream_endpoint> endpoint, link_driver_kind model,
                std::uint16_t base_addr);

    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;

    bool take_disconnect() override;
    int wait_fd() const override;
    bool connected() const override { return endpoint_->connected(); }
    void check_peer() override;

    stream_endpoint& endpoint() { return *endpoint_; }

  private:
    // What the simulated Dragon is doing, as the last turn-around told it.
    enum class dragon_mode { idle, sending, receiving };

    std::uint8_t lpt_in(int offset);
    void lpt_out(int offset, std::uint8_t value);
    void lpt_pulse();
    std::uint8_t ppi_in(int offset);
    void ppi_out(int offset, std::uint8_t value);

    // True if a byte from the Dragon is buffered (reading the stream if needed).
    bool byte_waiting();
    void consume_byte() { ++in_pos_; }
    void to_dragon(std::uint8_t b);
    // Sends what the stream takes now; true if little enough is left unsent.
    bool try_send();
    // Whether the Dragon takes another byte now (false only while much is unsent).
    bool room_for_more();
    void turn_to_input();
    void dragon_gone();

    std::unique_ptr<stream_endpoint> endpoint_;
    link_driver_kind model_ = link_driver_kind::lpt;
    std::uint16_t base_addr_ = 0;

    std::array<std::uint8_t, 4096> in_{};
    std::size_t in_pos_ = 0;
    std::size_t in_len_ = 0;
    std::vector<std::uint8_t> out_;
    std::size_t out_sent_ = 0;
    bool disconnect_pending_ = false;

    dragon_mode mode_ = dragon_mode::idle;
    // Printer port.
    std::uint8_t control_ = 0x00;
    std::uint8_t data_latch_ = 0x00;
    bool direction_set_ = false;     // a direction write since the last pulse
    bool direction_input_ = false;   // the direction it set
    bool presenting_ = false;        // a byte is on the lines, handshake low
    bool expect_first_byte_ = false; // the next data write is the first byte out
    // 8255.
    bool input_buffer_full_ = false;
    std::uint8_t port_b_ = 0xFF;
};

} // namespace mk
