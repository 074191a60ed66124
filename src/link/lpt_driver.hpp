// The link over a bidirectional (PS/2 or IEEE 1284 byte mode) printer port.
//
// Registers, by offset from base_addr:
//   +0 data     the byte written (output) or the Dragon's levels (input)
//   +1 status   bit 6 (0x40): the Dragon's handshake line, 0 = ready
//               (input: a byte is waiting; output: the byte was taken)
//   +2 control  bit 0 (0x01): strobe, 1 while the pulse is on
//               bit 5 (0x20): data direction, 1 = input
// Every control change is read-modify-write; other control bits keep their
// value. Every turn-around sends exactly one strobe pulse; a turn to output
// puts 0x00 on the lines during it, and that pulse also announces the first
// byte written after it (which gets no pulse of its own). Every further byte
// written, and every byte read, gets one pulse.
//
// The waits for the Dragon poll the status register without a time-out, but
// keep the program live (event_pump::pump() on every poll) and give up when
// the program is stopping or the cable reports the Dragon gone: then the
// exchange is broken until clear_break(), READ_DATA returns 0 and WRITE_DATA
// drops its byte, touching no register.
// IN_PORT_STATUS and OUT_PORT_STATUS still run their register sequence but
// answer 0 while broken.
#pragma once

#include <cstdint>

#include "link/cable_state.hpp"
#include "link/link_port.hpp"
#include "link/port_io.hpp"
#include "platform/event_pump.hpp"

namespace mk {

class lpt_driver final : public link_port {
  public:
    static constexpr std::uint16_t data_offset = 0;
    static constexpr std::uint16_t status_offset = 1;
    static constexpr std::uint16_t control_offset = 2;
    static constexpr std::uint8_t status_handshake = 0x40; // 0 = ready
    static constexpr std::uint8_t control_strobe = 0x01;
    static constexpr std::uint8_t control_input = 0x20;

    // cable, when given, may report a Dragon that went away (simulated cable).
    lpt_driver(port_io& io, event_pump& pump, cable_state* cable = nullptr);

    void SET_PORT_BASE(int port_base, int irq, int dma) override;
    int IN_PORT_STATUS() override;
    std::uint8_t READ_DATA() override;
    void WRITE_DATA(std::uint8_t data_byte) override;
    int OUT_PORT_STATUS() override;
    void CLOSE_IO_PORT() override {}

    bool broken() const override { return broken_; }
    void clear_break() override { broken_ = false; }
    int wait_fd() const override { return cable_ ? cable_->wait_fd() : -1; }
    bool connected() const override { return cable_ ? cable_->connected() : true; }

    void init_in_port();
    void init_out_port();
    void send_strobe();

    int current_dir() const { return current_dir_; }
    std::uint16_t base_addr() const { return base_addr_; }

  private:
    std::uint16_t reg(std::uint16_t offset) const {
        return static_cast<std::uint16_t>(base_addr_ + offset);
    }
    bool handshake_ready() { return (io_.inb(reg(status_offset)) & status_handshake) == 0; }
    // Polls until the handshake line shows ready; false if the wait was given up.
    bool wait_ready();
    void check_cable();

    port_io& io_;
    event_pump& pump_;
    cable_state* cable_ = nullptr;
    std::uint16_t base_addr_ = 0;
    int current_dir_ = 0;
    bool broken_ = false;
};

} // namespace mk
