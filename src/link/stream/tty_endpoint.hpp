// A stream endpoint over a terminal device: tty:DEVICE[:BAUD] opens a serial
// device in raw mode (115200 baud unless BAUD says otherwise); adopt() takes
// over a terminal descriptor handed in.
//
// A terminal has no peer to lose: it is connected for as long as it is open,
// read errors only mean nothing to read now, and dropping the connection
// leaves it open. Writes to a terminal raise no SIGPIPE.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "link/stream/stream_endpoint.hpp"

namespace mk {

class tty_endpoint : public stream_endpoint {
  public:
    static constexpr int default_baud = 115200;

    // argument: DEVICE or DEVICE:BAUD.
    static open_result open(std::string_view argument);
    static std::unique_ptr<tty_endpoint> adopt(int fd);

    ~tty_endpoint() override;

    bool connected() const override { return fd_ >= 0; }
    int wait_fd() const override { return fd_; }
    bool ensure_connected() override { return connected(); }
    long read_some(std::uint8_t* buf, std::size_t size) override;
    long write_some(const std::uint8_t* buf, std::size_t size) override;
    bool peer_hung_up() const override { return false; }
    void wait_io(bool for_write, int timeout_ms) const override;
    void drop_connection() override {}

  protected:
    // Takes fd (open, non-blocking) as the terminal to read and write.
    tty_endpoint(int fd, std::string name) : stream_endpoint(std::move(name)), fd_(fd) {}

  private:
    int fd_ = -1;
};

} // namespace mk
