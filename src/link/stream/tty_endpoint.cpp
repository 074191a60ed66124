/*
 * Drives a serial device, or a terminal descriptor handed in, as a non-blocking byte stream.
 * open() splits the spec, checks the baud rate, opens the device and makes it raw, giving a
 * one-line error at the first step that fails. The endpoint then owns the descriptor until its
 * destructor closes it, and reads and writes go straight to it.
 */
#include "link/stream/tty_endpoint.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>

#include "link/stream/endpoint_fd.hpp"

namespace mk {

namespace {

std::string device_error(const std::string& dev, int e, std::string_view group) {
    switch (e) {
    case ENOENT:
    case ENODEV:
    case ENXIO:
        return "no such device: " + dev;
    case EACCES:
    case EPERM:
        return "permission denied: " + dev + " (add yourself to the " + std::string(group) +
               " group: sudo adduser $USER " + std::string(group) + ", then log in again)";
    case EBUSY:
        return dev + " is busy: another program is using it";
    default:
        return "cannot open " + dev + ": " + std::strerror(e);
    }
}

} // namespace

tty_endpoint::open_result tty_endpoint::open(std::string_view rest) {
    std::string device(rest);
    int baud = default_baud;
    // The last colon splits off the baud rate: "/dev/ttyUSB0:9600" gives the device and 9600.
    // Without a colon the whole text is the device, at default_baud.
    if (const auto colon = rest.rfind(':'); colon != std::string_view::npos) {
        const std::string_view tail = rest.substr(colon + 1);
        int value = 0;
        auto [end, ec] = std::from_chars(tail.data(), tail.data() + tail.size(), value);
        // from_chars stops at the first character that is no digit, so "9600x" parses as 9600 and
        // is caught only by the end check.
        if (ec != std::errc{} || end != tail.data() + tail.size() || tail.empty())
            return {nullptr,
                    "bad baud rate '" + std::string(tail) + "' in tty:" + std::string(rest),
                    {}};
        baud = value;
        device.assign(rest.substr(0, colon));
    }
    if (device.empty())
        return {nullptr, "tty: needs a device, e.g. --link=tty:/dev/ttyUSB0:115200", {}};
    if (!supported_baud(baud))
        return {nullptr, "unsupported baud rate " + std::to_string(baud), {}};
    // O_NOCTTY keeps the device from becoming the process's controlling terminal, and O_NONBLOCK
    // keeps the open from waiting for a carrier.
    int fd = ::open(device.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return {nullptr, device_error(device, errno, "dialout"), {}};
    if (!::isatty(fd)) {
        close_fd(fd);
        return {nullptr, device + " is not a terminal device", {}};
    }
    if (!make_raw(fd, baud)) {
        // Saved first, as closing may overwrite errno.
        const int e = errno;
        close_fd(fd);
        return {nullptr, "cannot set up " + device + ": " + std::strerror(e), {}};
    }
    ::tcflush(fd, TCIOFLUSH);
    return {std::unique_ptr<tty_endpoint>(new tty_endpoint(fd, device)), {}, {}};
}

std::unique_ptr<tty_endpoint> tty_endpoint::adopt(int fd) {
    // Neither raw mode nor a baud rate is set here.
    set_nonblocking(fd);
    return std::unique_ptr<tty_endpoint>(new tty_endpoint(fd, "fd " + std::to_string(fd)));
}

tty_endpoint::~tty_endpoint() {
    close_fd(fd_);
}

long tty_endpoint::read_some(std::uint8_t* buf, std::size_t size) {
    if (fd_ < 0) return 0;
    const ssize_t n = ::read(fd_, buf, size);
    return n > 0 ? static_cast<long>(n) : 0;
}

long tty_endpoint::write_some(const std::uint8_t* buf, std::size_t size) {
    if (fd_ < 0) return -1;
    const ssize_t n = ::write(fd_, buf, size);
    if (n >= 0) return static_cast<long>(n);
    // A full output queue or an interrupted call counts as 0 bytes taken, so the caller waits and
    // tries again; on -1 stream_link gives up the exchange.
    return (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) ? 0 : -1;
}

void tty_endpoint::wait_io(bool for_write, int timeout_ms) const {
    pollfd p{fd_, static_cast<short>(for_write ? POLLOUT : POLLIN), 0};
    ::poll(&p, fd_ >= 0 ? 1 : 0, timeout_ms);
}

} // namespace mk
