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
// The waits and the break on a stop or a lost Dragon are register_link's.
#pragma once

#include <cstdint>

#include "link/register_link.hpp"

namespace mk {

class ppi_driver final : public register_link {
  public:
    static constexpr std::uint16_t port_b_offset = 1;
    static constexpr std::uint16_t port_c_offset = 2;
    static constexpr std::uint16_t control_offset = 3;
    static constexpr std::uint8_t mode_1b_input = 0x86;
    static constexpr std::uint8_t mode_1b_output = 0x84;
    static constexpr std::uint8_t port_c_ready = 0x02;

    ppi_driver(port_io& io, event_pump& pump, cable_state* cable = nullptr);

    void SET_PORT_BASE(int port_base, int irq, int dma) override;
    std::uint8_t READ_DATA() override;
    void WRITE_DATA(std::uint8_t data_byte) override;

    void init_in_port() override;
    void init_out_port() override;

  private:
    bool ready_flag() override { return (io_.inb(reg(port_c_offset)) & port_c_ready) != 0; }
};

} // namespace mk
