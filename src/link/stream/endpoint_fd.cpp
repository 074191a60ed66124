/*
 * Prepares descriptors for the stream endpoints: closing, flag set-up and raw terminal mode. The
 * baud table serves both the support check and the terminal set-up, so the two agree on which
 * rates exist.
 */
#include "link/stream/endpoint_fd.hpp"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

namespace mk {

namespace {

speed_t baud_constant(int baud) {
    struct entry {
        int baud;
        speed_t speed;
    };
    static constexpr entry table[] = {
        {1200, B1200},       {2400, B2400},       {4800, B4800},       {9600, B9600},
        {19200, B19200},     {38400, B38400},     {57600, B57600},     {115200, B115200},
        {230400, B230400},   {460800, B460800},   {500000, B500000},   {576000, B576000},
        {921600, B921600},   {1000000, B1000000}, {1152000, B1152000}, {1500000, B1500000},
        {2000000, B2000000}, {3000000, B3000000}, {4000000, B4000000},
    };
    for (const auto& e : table)
        if (e.baud == baud) return e.speed;
    // B0 stands for a rate missing from the table: 9601 ends here, and so does 0, which makes
    // make_raw leave the present speed alone.
    return B0;
}

} // namespace

void close_fd(int& fd) {
    if (fd >= 0) ::close(fd);
    fd = -1;
}

void set_nonblocking(int fd) {
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags >= 0) ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
    ::fcntl(fd, F_SETFD, FD_CLOEXEC);
}

bool supported_baud(int baud) {
    return baud_constant(baud) != B0;
}

bool make_raw(int fd, int baud) {
    termios tio{};
    if (::tcgetattr(fd, &tio) != 0) return false;
    ::cfmakeraw(&tio);
    // CLOCAL ignores the modem control lines and CREAD turns the receiver on.
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    if (const speed_t speed = baud_constant(baud); speed != B0) {
        ::cfsetispeed(&tio, speed);
        ::cfsetospeed(&tio, speed);
    }
    return ::tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace mk
