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
// The waits and the break on a stop or a lost Dragon are register_link's.
#pragma once

#include <cstdint>

#include "link/register_link.hpp"

namespace mk {

class lpt_driver final : public register_link {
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
    std::uint8_t READ_DATA() override;
    void WRITE_DATA(std::uint8_t data_byte) override;

    void init_in_port() override;
    void init_out_port() override;
    void send_strobe();

  private:
    bool ready_flag() override { return (io_.inb(reg(status_offset)) & status_handshake) == 0; }
};

} // namespace mk
