/*
 * Carries the link's bytes over a TCP or Unix-domain stream socket, as a listener, as a client or
 * on a descriptor handed in already connected. Each open function returns an endpoint or an error
 * text. At most one connection is live, in conn_fd_; when it is empty, ensure_connected() fills it
 * by accepting from listen_fd_ or by retrying the stored peer address without blocking. read_some
 * and write_some never connect by themselves: on a dead connection they close it and return -1,
 * and the next ensure_connected() starts again.
 */
#include "link/stream/socket_endpoint.hpp"

#include <cerrno>
#include <cstring>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <charconv>

#include "link/stream/endpoint_fd.hpp"

namespace mk {

namespace {

constexpr int listen_backlog = 4;

void set_nodelay(int fd) {
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

// "6809" -> 6809; -1 unless it is a decimal number from min_port to 65535.
int parse_port(std::string_view text, int min_port) {
    int port = -1;
    // Five digits is the longest port number, so the conversion cannot overflow an int.
    if (text.empty() || text.size() > 5) return -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
    // from_chars stops at the first character it cannot use, so the end test rejects "68x". A
    // minus sign does parse; "-5" falls to the range test below.
    if (ec != std::errc{} || end != text.data() + text.size()) return -1;
    return (port >= min_port && port <= 65535) ? port : -1;
}

// Splits "HOST:PORT" (HOST may be "[v6]") at its last colon.
bool split_host_port(std::string_view text, std::string& host, std::string_view& port) {
    // The last colon is the separator because an IPv6 host has colons of its own: "[::1]:6809"
    // gives host "::1" and port "6809". The port is a view into text, so it lives only as long as
    // text does.
    const auto colon = text.rfind(':');
    if (colon == std::string_view::npos) return false;
    std::string_view h = text.substr(0, colon);
    if (h.size() >= 2 && h.front() == '[' && h.back() == ']') h = h.substr(1, h.size() - 2);
    host.assign(h);
    port = text.substr(colon + 1);
    return true;
}

std::string bad_port(std::string_view port, std::string_view min) {
    return "bad port number '" + std::string(port) + "' (expected " + std::string(min) + "-65535)";
}

std::string host_and_port(const std::string& host, int port) {
    // A colon inside the host marks an IPv6 address, which needs brackets to keep the port apart:
    // "::1" and 6809 give "[::1]:6809".
    const bool v6 = host.find(':') != std::string::npos;
    return (v6 ? "[" + host + "]" : host) + ":" + std::to_string(port);
}

// Owns the list from getaddrinfo, so it is freed on every return path of the open functions.
struct addr_list {
    addrinfo* head = nullptr;
    ~addr_list() {
        if (head) ::freeaddrinfo(head);
    }
};

std::string resolve(const std::string& host, int port, bool passive, addr_list& out) {
    addrinfo hints{};
    // Both IPv4 and IPv6 results are wanted; the callers try them in list order.
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICSERV | (passive ? AI_PASSIVE : 0);
    const std::string service = std::to_string(port);
    const int rc = ::getaddrinfo(host.c_str(), service.c_str(), &hints, &out.head);
    // getaddrinfo returns its own error codes, which gai_strerror turns into text.
    if (rc != 0) return "cannot resolve '" + host + "': " + ::gai_strerror(rc);
    return {};
}

bool fill_unix_addr(std::string_view path, sockaddr_un& addr) {
    addr = sockaddr_un{};
    addr.sun_family = AF_UNIX;
    // One byte must stay free for the terminating zero, which the cleared structure above
    // supplies.
    if (path.empty() || path.size() >= sizeof addr.sun_path) return false;
    std::memcpy(addr.sun_path, path.data(), path.size());
    return true;
}

// A blocking connect; the descriptor, or -1 with errno set.
int connect_to(const sockaddr* addr, socklen_t len, int family) {
    const int fd = ::socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    if (::connect(fd, addr, len) != 0) {
        // close may overwrite errno, and the callers build their message from the connect error.
        const int e = errno;
        ::close(fd);
        errno = e;
        return -1;
    }
    return fd;
}

} // namespace

// Takes over fd: it becomes conn_fd_, which the destructor closes.
std::unique_ptr<socket_endpoint> socket_endpoint::adopt(int fd) {
    std::unique_ptr<socket_endpoint> ep(new socket_endpoint("fd " + std::to_string(fd), false));
    set_nonblocking(fd);
    ep->conn_fd_ = fd;
    return ep;
}

socket_endpoint::open_result socket_endpoint::open_tcp_listen(std::string_view rest) {
    std::string host = "127.0.0.1";
    std::string_view port_text = rest;
    // "6809" alone is all port and keeps the loopback default; ":6809" yields an empty host, which
    // the next line sets back to loopback.
    if (rest.find(':') != std::string_view::npos) split_host_port(rest, host, port_text);
    if (host.empty()) host = "127.0.0.1";
    const int port = parse_port(port_text, 0);
    if (port < 0)
        return {nullptr,
                bad_port(port_text, "0") + " in tcp-listen:" + std::string(rest) +
                    " (0 picks a free port)",
                {}};

    addr_list addrs;
    if (std::string err = resolve(host, port, true, addrs); !err.empty()) return {nullptr, err, {}};
    int fd = -1;
    int last_errno = 0;
    // Stops at the first address that can be bound and listened on. A failed one goes through
    // close_fd, which puts fd back to -1 and so lets the loop go on.
    for (addrinfo* ai = addrs.head; ai && fd < 0; ai = ai->ai_next) {
        fd = ::socket(ai->ai_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            last_errno = errno;
            continue;
        }
        const int one = 1;
        ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(fd, ai->ai_addr, ai->ai_addrlen) != 0 || ::listen(fd, listen_backlog) != 0) {
            last_errno = errno;
            close_fd(fd);
        }
    }
    if (fd < 0) {
        // last_errno is from the last address tried; errors of earlier ones are overwritten.
        if (last_errno == EADDRINUSE)
            return {nullptr,
                    "port " + std::to_string(port) +
                        " is already in use: another server is running? choose another with "
                        "--link=tcp-listen:PORT",
                    {}};
        if (last_errno == EACCES)
            return {nullptr,
                    "no permission to listen on port " + std::to_string(port) +
                        " (ports below 1024 need root): choose another with --link=tcp-listen:PORT",
                    {}};
        if (last_errno == EADDRNOTAVAIL)
            return {nullptr, "cannot listen on " + host + ": not an address of this machine", {}};
        return {nullptr,
                "cannot listen on " + host_and_port(host, port) + ": " + std::strerror(last_errno),
                {}};
    }
    // With port 0 the kernel picks the port, so the real one is read back for the name and notice.
    // If that query fails, the requested number stays.
    int bound_port = port;
    sockaddr_storage bound{};
    socklen_t len = sizeof bound;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&bound), &len) == 0) {
        if (bound.ss_family == AF_INET)
            bound_port = ntohs(reinterpret_cast<sockaddr_in*>(&bound)->sin_port);
        else if (bound.ss_family == AF_INET6)
            bound_port = ntohs(reinterpret_cast<sockaddr_in6*>(&bound)->sin6_port);
    }
    std::unique_ptr<socket_endpoint> ep(new socket_endpoint(host_and_port(host, bound_port), true));
    ep->listen_fd_ = fd;
    ep->bound_port_ = bound_port;
    std::string notice = "listening on " + ep->name();
    return {std::move(ep), {}, notice};
}

socket_endpoint::open_result socket_endpoint::open_tcp_connect(std::string_view rest) {
    std::string host;
    std::string_view port_text;
    if (!split_host_port(rest, host, port_text) || host.empty())
        return {nullptr, "tcp: needs HOST:PORT, e.g. --link=tcp:127.0.0.1:6809", {}};
    const int port = parse_port(port_text, 1);
    if (port < 0) return {nullptr, bad_port(port_text, "1") + " in tcp:" + std::string(rest), {}};
    addr_list addrs;
    if (std::string err = resolve(host, port, false, addrs); !err.empty())
        return {nullptr, err, {}};
    int last_errno = 0;
    for (addrinfo* ai = addrs.head; ai; ai = ai->ai_next) {
        // This first connect blocks, so the user learns at once whether it worked; later
        // reconnects do not block.
        const int fd = connect_to(ai->ai_addr, ai->ai_addrlen, ai->ai_family);
        if (fd < 0) {
            last_errno = errno;
            continue;
        }
        std::unique_ptr<socket_endpoint> ep(new socket_endpoint(host_and_port(host, port), true));
        // The address bytes are copied because the list is freed on return. Reconnects then go to
        // the address that answered, with no new name lookup.
        const auto* p = reinterpret_cast<const std::uint8_t*>(ai->ai_addr);
        ep->peer_addr_.assign(p, p + ai->ai_addrlen);
        ep->peer_family_ = ai->ai_family;
        ep->take_connection(fd);
        return {std::move(ep), {}, "connected to " + host_and_port(host, port)};
    }
    return {nullptr,
            "cannot connect to " + host_and_port(host, port) + ": " + std::strerror(last_errno) +
                " (is the Dragon side listening?)",
            {}};
}

socket_endpoint::open_result socket_endpoint::open_unix_listen(std::string_view path_view) {
    const std::string path(path_view);
    sockaddr_un addr{};
    if (!fill_unix_addr(path, addr))
        return {nullptr, "bad socket path '" + path + "' (empty or longer than 107 bytes)", {}};
    struct stat st {};
    // lstat does not follow symbolic links, so a link to a socket counts as something else and is
    // left alone.
    if (::lstat(path.c_str(), &st) == 0) {
        if (!S_ISSOCK(st.st_mode))
            return {nullptr,
                    path +
                        " exists and is not a socket: choose another with --link=unix-listen:PATH",
                    {}};
        // A socket file: in use if a server answers on it, else a stale leftover.
        const int probe = connect_to(reinterpret_cast<sockaddr*>(&addr), sizeof addr, AF_UNIX);
        if (probe >= 0) {
            ::close(probe);
            return {nullptr,
                    path + " is already in use: another server is running? choose another with "
                           "--link=unix-listen:PATH",
                    {}};
        }
        ::unlink(path.c_str());
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, listen_backlog) != 0) {
        // Saved before close_fd, which may change errno. If socket() itself failed, fd is -1 and
        // close_fd closes nothing.
        const int e = errno;
        close_fd(fd);
        return {nullptr, "cannot listen on " + path + ": " + std::strerror(e), {}};
    }
    std::unique_ptr<socket_endpoint> ep(new socket_endpoint(path, false));
    ep->listen_fd_ = fd;
    ep->unix_path_ = path;
    // Device and inode identify the file just made, so the destructor can tell it from a later one
    // at the same path.
    if (::lstat(path.c_str(), &st) == 0) {
        ep->unix_dev_ = st.st_dev;
        ep->unix_ino_ = st.st_ino;
    }
    return {std::move(ep), {}, "listening on " + path};
}

socket_endpoint::open_result socket_endpoint::open_unix_connect(std::string_view path_view) {
    const std::string path(path_view);
    sockaddr_un addr{};
    if (!fill_unix_addr(path, addr))
        return {nullptr, "bad socket path '" + path + "' (empty or longer than 107 bytes)", {}};
    const int fd = connect_to(reinterpret_cast<sockaddr*>(&addr), sizeof addr, AF_UNIX);
    if (fd < 0)
        return {nullptr,
                "cannot connect to " + path + ": " + std::strerror(errno) +
                    " (is the Dragon side listening?)",
                {}};
    std::unique_ptr<socket_endpoint> ep(new socket_endpoint(path, false));
    const auto* p = reinterpret_cast<const std::uint8_t*>(&addr);
    ep->peer_addr_.assign(p, p + sizeof addr);
    ep->peer_family_ = AF_UNIX;
    ep->take_connection(fd);
    return {std::move(ep), {}, "connected to " + path};
}

socket_endpoint::~socket_endpoint() {
    close_fd(conn_fd_);
    close_fd(pending_fd_);
    close_fd(listen_fd_);
    // Only the file this endpoint made is removed. If another server has since put its own socket
    // there, the inode differs and that file stays.
    if (!unix_path_.empty()) {
        struct stat st {};
        if (::lstat(unix_path_.c_str(), &st) == 0 && st.st_dev == unix_dev_ &&
            st.st_ino == unix_ino_)
            ::unlink(unix_path_.c_str());
    }
}

// Sockets from connect_to arrive blocking and are switched here. On TCP, Nagle's delay is turned
// off so that small writes go out without waiting for earlier ones to be acknowledged.
void socket_endpoint::take_connection(int fd) {
    set_nonblocking(fd);
    if (tcp_) set_nodelay(fd);
    conn_fd_ = fd;
}

// Picks the descriptor whose activity matters next: the live connection, else the listener, else a
// connect in progress. It is -1 for a client between two attempts.
int socket_endpoint::wait_fd() const {
    if (conn_fd_ >= 0) return conn_fd_;
    if (listen_fd_ >= 0) return listen_fd_;
    return pending_fd_;
}

bool socket_endpoint::ensure_connected() {
    if (conn_fd_ >= 0) return true;
    if (listen_fd_ >= 0)
        accept_waiting();
    else if (is_client())
        try_reconnect();
    return conn_fd_ >= 0;
}

void socket_endpoint::accept_waiting() {
    // The listener is non-blocking, so this returns -1 at once when nobody waits. While one
    // connection is live, ensure_connected() does not get here and further clients stay in the
    // backlog.
    const int fd = ::accept4(listen_fd_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
    if (fd >= 0) take_connection(fd);
}

// Works in two steps over several calls: one starts a non-blocking connect, and later ones check
// pending_fd_ until it has finished.
void socket_endpoint::try_reconnect() {
    if (pending_fd_ >= 0) {
        pollfd p{pending_fd_, POLLOUT, 0};
        if (::poll(&p, 1, 0) <= 0) return; // still connecting
        // A finished connect makes the socket writable whether it succeeded or not; SO_ERROR tells
        // which, with 0 for success.
        int err = 0;
        socklen_t len = sizeof err;
        ::getsockopt(pending_fd_, SOL_SOCKET, SO_ERROR, &err, &len);
        const int fd = pending_fd_;
        pending_fd_ = -1;
        if (err == 0)
            take_connection(fd);
        else
            ::close(fd);
        return;
    }
    const auto now = std::chrono::steady_clock::now();
    if (now - last_attempt_ < retry_interval_) return;
    // Stamped before the attempt, so one that fails at once also waits out the interval.
    last_attempt_ = now;
    const int fd = ::socket(peer_family_, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    const auto* addr = reinterpret_cast<const sockaddr*>(peer_addr_.data());
    if (::connect(fd, addr, static_cast<socklen_t>(peer_addr_.size())) == 0)
        take_connection(fd);
    else if (errno == EINPROGRESS)
        pending_fd_ = fd;
    else
        ::close(fd);
}

// Returns the byte count, 0 for nothing now or no connection, and -1 when the connection has just
// been lost. size must not be 0: recv would return 0, which is taken as a close.
long socket_endpoint::read_some(std::uint8_t* buf, std::size_t size) {
    if (conn_fd_ < 0) return 0;
    const ssize_t n = ::recv(conn_fd_, buf, size, MSG_DONTWAIT);
    if (n > 0) return static_cast<long>(n);
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    drop_connection(); // orderly close or reset
    return -1;
}

long socket_endpoint::write_some(const std::uint8_t* buf, std::size_t size) {
    if (conn_fd_ < 0) return -1;
    // MSG_NOSIGNAL turns a write to a closed peer into an error instead of a SIGPIPE that could
    // end the program. Fewer bytes than size may be taken; the caller keeps the rest.
    const ssize_t n = ::send(conn_fd_, buf, size, MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n >= 0) return static_cast<long>(n);
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return 0;
    drop_connection();
    return -1;
}

// Looks without reading or closing, so bytes that arrived before the hang-up can still be fetched
// with read_some.
bool socket_endpoint::peer_hung_up() const {
    if (conn_fd_ < 0) return false;
    pollfd p{conn_fd_, POLLRDHUP, 0};
    if (::poll(&p, 1, 0) != 1) return false;
    return (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

void socket_endpoint::wait_io(bool for_write, int timeout_ms) const {
    pollfd p{wait_fd(), 0, 0};
    if (conn_fd_ >= 0)
        p.events = for_write ? POLLOUT : POLLIN;
    else
        p.events = pending_fd_ >= 0 && listen_fd_ < 0 ? POLLOUT : POLLIN;
    ::poll(&p, p.fd >= 0 ? 1 : 0, timeout_ms);
}

void socket_endpoint::drop_connection() {
    close_fd(conn_fd_);
    // Starts the retry interval at the loss, so a client does not reconnect immediately.
    last_attempt_ = std::chrono::steady_clock::now();
}

} // namespace mk
