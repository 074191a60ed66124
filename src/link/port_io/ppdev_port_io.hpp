// Printer-port registers through Linux ppdev (/dev/parportN), at the
// absolute ports base_addr+0 (data), +1 (status), +2 (control).
//
// The port is claimed exclusively (so no printer driver strobes the Dragon)
// and set to byte mode without IEEE 1284 negotiation, which would itself
// pulse the strobe line. ppdev writes only control bits 0-3 (PPWCONTROL); the
// direction bit 5 goes through PPDATADIR, and its state (with bits 4, 6, 7) is
// kept here so that reading the control register reports what was written.
// Other ports read as 0xFF and ignore writes.
#pragma once

#include <cstdint>
#include <string>

#include "link/port_io/port_io.hpp"
#include "link/port_io/port_io_open_result.hpp"

namespace mk {

class ppdev_port_io final : public port_io {
  public:
    static port_io_open_result open(const std::string& device, std::uint16_t base_addr);
    ~ppdev_port_io() override;
    ppdev_port_io(const ppdev_port_io&) = delete;
    ppdev_port_io& operator=(const ppdev_port_io&) = delete;

    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;

  private:
    ppdev_port_io(int fd, std::uint16_t base_addr) : fd_(fd), base_addr_(base_addr) {}

    int fd_ = -1;
    std::uint16_t base_addr_ = 0;
    std::uint8_t upper_control_ = 0x00; // bits 4-7 as last written
    int data_reverse_ = -1;             // PPDATADIR state, -1 until first set
};

} // namespace mk
