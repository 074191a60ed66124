// Access to I/O port registers by absolute port number, as the register-level
// link drivers see them. Back-ends: Linux ppdev, raw port I/O (ioperm),
// /dev/port, a simulated cable, and a recording fake for tests.
#pragma once

#include <cstdint>

namespace mk {

class port_io {
  public:
    virtual ~port_io() = default;
    virtual std::uint8_t inb(std::uint16_t port) = 0;
    virtual void outb(std::uint16_t port, std::uint8_t value) = 0;
};

} // namespace mk
