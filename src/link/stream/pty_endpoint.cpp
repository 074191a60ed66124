/*
 * Opens a pseudo-terminal pair, makes it raw and wraps both descriptors in an endpoint, whose
 * notice tells the user which path to open.
 */
#include "link/stream/pty_endpoint.hpp"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <pty.h>

#include "link/stream/endpoint_fd.hpp"

namespace mk {

pty_endpoint::open_result pty_endpoint::open() {
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return {
            nullptr, std::string("cannot create a pseudo-terminal: ") + std::strerror(errno), {}};
    // Raw mode is set through the slave, with rate 0 to keep the terminal's present speed.
    make_raw(slave, 0);
    set_nonblocking(master);
    ::fcntl(slave, F_SETFD, FD_CLOEXEC);
    std::unique_ptr<pty_endpoint> ep(new pty_endpoint(master, slave, name));
    std::string notice = "Dragon link on " + ep->name();
    return {std::move(ep), {}, notice};
}

pty_endpoint::~pty_endpoint() {
    close_fd(slave_fd_);
}

} // namespace mk
