// Direct port I/O (inb/outb) at base_addr, after ioperm() has granted the
// range the driver uses. Needs root or CAP_SYS_RAWIO, and a kernel that
// allows it on this machine.
#pragma once

#include <cstdint>

#include "link/port_io/port_io.hpp"
#include "link/port_io/port_io_open_result.hpp"

namespace mk {

class raw_port_io final : public port_io {
  public:
    // Grants count ports from base_addr.
    static port_io_open_result open(std::uint16_t base_addr, int count);
    ~raw_port_io() override;
    raw_port_io(const raw_port_io&) = delete;
    raw_port_io& operator=(const raw_port_io&) = delete;

    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;

  private:
    raw_port_io(std::uint16_t base_addr, int count) : base_addr_(base_addr), count_(count) {}

    std::uint16_t base_addr_ = 0;
    int count_ = 0;
};

} // namespace mk
