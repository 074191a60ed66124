// The link over an interface card built around an Intel 8255 PPI, port B in
// strobed mode 1: the 8255 does the byte handshake itself, so this driver
// sends no pulses.
//
// Registers, by offset from base_addr:
//   +0 port A        not used (an output in both control words)
//   +1 port B        the data byte, both directions
//   +2 port C        bit 1 (0x02): input: input buffer full (a byte waits);
//                    output: OBF, active low (1 = the Dragon took the byte)
//   +3 control word  0x86 = port B mode 1 input, 0x84 = port B mode 1 output
//                    (written at every change of direction, which also resets
//                    the 8255's handshake flags)
// Reading port B clears the input-buffer-full flag; writing it tells the
// Dragon a byte waits. The first byte after a turn to output is handled like
// every other byte.
//
// Waits behave as the printer-port driver's: pump() on every poll, a break
// when the program stops or the cable reports the Dragon gone.
// IN_PORT_STATUS and OUT_PORT_STATUS still run their register sequence but
// answer 0 while broken.
#pragma once

#include <cstdint>

#include "link/cable_state.hpp"
#include "link/link_port.hpp"
#include "link/port_io.hpp"
#include "platform/event_pump.hpp"

namespace mk {

class ppi_driver final : public link_port {
  public:
    static constexpr std::uint16_t port_b_offset = 1;
    static constexpr std::uint16_t port_c_offset = 2;
    static constexpr std::uint16_t control_offset = 3;
    static constexpr std::uint8_t mode_1b_input = 0x86;
    static constexpr std::uint8_t mode_1b_output = 0x84;
    static constexpr std::uint8_t port_c_ready = 0x02;

    ppi_driver(port_io& io, event_pump& pump, cable_state* cable = nullptr);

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

    int current_dir() const { return current_dir_; }
    std::uint16_t base_addr() const { return base_addr_; }

  private:
    std::uint16_t reg(std::uint16_t offset) const {
        return static_cast<std::uint16_t>(base_addr_ + offset);
    }
    bool port_c_flag() { return (io_.inb(reg(port_c_offset)) & port_c_ready) != 0; }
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
