// Port I/O through /dev/port: one byte read or written at the file offset
// equal to the port number. Needs root (or read-write access to /dev/port).
#pragma once

#include <cstdint>

#include "link/port_io/port_io.hpp"
#include "link/port_io/port_io_open_result.hpp"

namespace mk {

class devport_port_io final : public port_io {
  public:
    static port_io_open_result open();
    ~devport_port_io() override;
    devport_port_io(const devport_port_io&) = delete;
    devport_port_io& operator=(const devport_port_io&) = delete;

    std::uint8_t inb(std::uint16_t port) override;
    void outb(std::uint16_t port, std::uint8_t value) override;

  private:
    explicit devport_port_io(int fd) : fd_(fd) {}

    int fd_ = -1;
};

} // namespace mk
