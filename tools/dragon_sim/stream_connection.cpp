// Stream connections over POSIX sockets and ttys, non-blocking, with poll()
// for every wait so that each one ends at its deadline.
#include "dragon_sim/stream_connection.hpp"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace mk::sim {
namespace {

using connect_result = result<stream_connection>;

// Errors that mean "not there yet": worth another try while the server starts.
bool worth_retrying(int err) {
    // ENOENT covers a socket or device path that has not been created yet. An error outside this
    // list, such as the EINVAL that try_tcp sets for an unknown host, makes connect() give up
    // after that attempt.
    return err == ECONNREFUSED || err == ENOENT || err == ECONNRESET || err == ETIMEDOUT ||
           err == EAGAIN || err == ENETUNREACH || err == EHOSTUNREACH || err == EADDRNOTAVAIL;
}

// Success is judged by fd alone: try_tcp can leave an errno value in err even when it connected.
// On success the receiver takes over the open descriptor and must close it.
struct attempt {
    int fd = -1;
    bool is_socket = false;
    int err = 0;      // errno of a failed attempt
    std::string what; // what failed, for the message
};

// The flags are read first so that O_NONBLOCK is added to them and the others stay as they were.
bool set_nonblocking(int fd) {
    const int flags = fcntl(fd, F_GETFL);
    return flags >= 0 && fcntl(fd, F_SETFL, flags | O_NONBLOCK) == 0;
}

// A blocking connect: loopback and local sockets answer at once.
attempt try_tcp(const endpoint_spec& spec) {
    attempt a;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    const std::string port = std::to_string(spec.port);
    const int rc = getaddrinfo(spec.host.c_str(), port.c_str(), &hints, &list);
    if (rc != 0) {
        // getaddrinfo has error codes of its own, which are not errno values. EINVAL stands in for
        // them here and is not worth retrying.
        a.err = EINVAL;
        a.what = std::string("unknown host: ") + gai_strerror(rc);
        return a;
    }
    // Stands if the list gives no error of its own; each address that fails overwrites it.
    a.err = ECONNREFUSED;
    // Addresses are tried in the order of the list until one connects. A host with an IPv6 and an
    // IPv4 address whose server listens on IPv4 only is refused once and then connects. If all
    // fail, the error of the last one is reported.
    for (addrinfo* ai = list; ai; ai = ai->ai_next) {
        const int fd = socket(ai->ai_family, ai->ai_socktype | SOCK_CLOEXEC, ai->ai_protocol);
        if (fd < 0) {
            a.err = errno;
            continue;
        }
        if (::connect(fd, ai->ai_addr, ai->ai_addrlen) == 0) {
            const int one = 1;
            // Requests are small and each waits for its reply: send at once.
            setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            a.fd = fd;
            a.is_socket = true;
            break;
        }
        // Saved before close(), which may change errno.
        a.err = errno;
        ::close(fd);
    }
    freeaddrinfo(list);
    if (a.fd < 0) a.what = std::strerror(a.err);
    return a;
}

attempt try_unix(const std::string& path) {
    attempt a;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The terminating zero must fit too, hence >=: with a sun_path of 108 bytes the longest path
    // is 107 characters.
    if (path.size() >= sizeof addr.sun_path) {
        a.err = ENAMETOOLONG;
        a.what = "socket path too long";
        return a;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    const int fd = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        a.err = errno;
        a.what = std::strerror(a.err);
        return a;
    }
    if (::connect(fd, reinterpret_cast<const sockaddr*>(&addr), sizeof addr) != 0) {
        a.err = errno;
        a.what = std::strerror(a.err);
        ::close(fd);
        return a;
    }
    a.fd = fd;
    a.is_socket = true;
    return a;
}

// termios takes speeds as B constants, so the rate has to match a table entry exactly; there is no
// rounding to a near one. On false, out is left untouched.
bool baud_constant(std::uint32_t baud, speed_t& out) {
    static constexpr struct {
        std::uint32_t rate;
        speed_t code;
    } table[] = {{1200, B1200},     {2400, B2400},     {4800, B4800},    {9600, B9600},
                 {19200, B19200},   {38400, B38400},   {57600, B57600},  {115200, B115200},
                 {230400, B230400}, {460800, B460800}, {921600, B921600}};
    for (const auto& e : table)
        if (e.rate == baud) {
            out = e.code;
            return true;
        }
    return false;
}

attempt try_tty(const std::string& path, std::uint32_t baud) {
    attempt a;
    // O_NOCTTY keeps the line from becoming the controlling terminal of the simulator, where it
    // could send it signals.
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        a.err = errno;
        a.what = std::strerror(a.err);
        return a;
    }
    termios tio{};
    // If the settings cannot be read, as with a path that is no terminal, this whole step is
    // skipped, the baud rate included, and the descriptor is used as opened.
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio); // eight clean bits each way: no echo, no CR/LF mapping
        // CLOCAL ignores the modem control lines, so a cable without carrier detect works; CREAD
        // turns the receiver on.
        tio.c_cflag |= CLOCAL | CREAD;
        // Zero keeps the speed the line already has; this is what any_path asks for.
        if (baud != 0) {
            speed_t code = 0;
            if (!baud_constant(baud, code)) {
                ::close(fd);
                a.err = EINVAL;
                a.what = "unsupported baud rate " + std::to_string(baud);
                return a;
            }
            cfsetispeed(&tio, code);
            cfsetospeed(&tio, code);
        }
        tcsetattr(fd, TCSANOW, &tio);
    }
    a.fd = fd;
    return a;
}

attempt try_once(const endpoint_spec& spec) {
    switch (spec.kind) {
    case endpoint_kind::tcp:
        return try_tcp(spec);
    case endpoint_kind::unix_socket:
        return try_unix(spec.path);
    case endpoint_kind::tty:
        return try_tty(spec.path, spec.baud);
    case endpoint_kind::any_path: {
        // The kind of path is found out anew at each attempt. A path that does not exist yet gives
        // ENOENT, so connect() tries again and may then find a socket or a device there.
        struct stat st {};
        if (stat(spec.path.c_str(), &st) != 0) {
            attempt a;
            a.err = errno;
            a.what = std::strerror(a.err);
            return a;
        }
        return S_ISSOCK(st.st_mode) ? try_unix(spec.path) : try_tty(spec.path, 0);
    }
    }
    return attempt{};
}

} // namespace

// Takes ownership of fd, which the destructor closes. Non-blocking mode matters to every read and
// write below: they must return EAGAIN rather than block, so that the waiting happens in poll,
// where the deadline holds.
stream_connection::stream_connection(int fd, bool is_socket) : fd_(fd), socket_(is_socket) {
    if (fd_ >= 0) set_nonblocking(fd_);
}

stream_connection::~stream_connection() {
    close();
}

// The members have their default values by now, so the close() inside the assignment finds fd_ at
// -1 and does nothing.
stream_connection::stream_connection(stream_connection&& other) noexcept {
    *this = std::move(other);
}

stream_connection& stream_connection::operator=(stream_connection&& other) noexcept {
    if (this != &other) {
        close();
        // The other object is left with -1, so its destructor does not close the descriptor that
        // now belongs here.
        fd_ = std::exchange(other.fd_, -1);
        socket_ = other.socket_;
        eof_ = other.eof_;
        buffer_ = std::move(other.buffer_);
        begin_ = std::exchange(other.begin_, 0);
        end_ = std::exchange(other.end_, 0);
        // Gives the moved-from object a full-sized buffer again. With an empty one, fill() would
        // ask for zero bytes, get 0 and take that for end of file.
        other.buffer_.assign(buffer_size, 0);
    }
    return *this;
}

// May be called repeatedly, since fd_ is -1 after the first call. Bytes still buffered and eof_
// are kept, but read_exact() refuses to run once the descriptor is gone.
void stream_connection::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

result<stream_connection> stream_connection::connect(const endpoint_spec& spec,
                                                     std::chrono::milliseconds retry_for) {
    // At least one attempt is made, even with retry_for at zero. The time is checked after an
    // attempt, so with 250 ms and immediate refusals the tries come at about 0, 100, 200 and 300
    // ms.
    const auto give_up = sim_clock::now() + retry_for;
    for (;;) {
        attempt a = try_once(spec);
        if (a.fd >= 0) return connect_result::success(stream_connection(a.fd, a.is_socket));
        if (!worth_retrying(a.err) || sim_clock::now() >= give_up) {
            std::string msg = "cannot connect to " + describe(spec) + ": " + a.what;
            if (worth_retrying(a.err) && retry_for.count() > 0) {
                char secs[32];
                std::snprintf(secs, sizeof secs, " (tried for %g s)", retry_for.count() / 1000.0);
                msg += secs;
            }
            return connect_result::failure(msg);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

result<bool> stream_connection::wait_for(short events, sim_clock::time_point deadline) {
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - sim_clock::now());
        // Round up so a wait never spins on a sub-millisecond remainder.
        const int wait_ms =
            left.count() <= 0 ? 0 : static_cast<int>(std::min<long long>(left.count() + 1, 60000));
        // A positive result also covers POLLERR and POLLHUP, so true means only that the next read
        // or write will not block; that call then finds the error itself.
        pollfd p{fd_, events, 0};
        const int n = poll(&p, 1, wait_ms);
        if (n > 0) return result<bool>::success(true);
        if (n == 0) {
            // One poll lasts a minute at most, so its running out is not yet the deadline. With
            // 150 s to go, the loop polls for 60 s, 60 s and then the rest.
            if (sim_clock::now() >= deadline) return result<bool>::success(false);
            continue;
        }
        if (errno == EINTR) continue;
        return result<bool>::failure(std::string("poll: ") + std::strerror(errno));
    }
}

result<done> stream_connection::write_all(std::span<const std::uint8_t> bytes,
                                          sim_clock::time_point deadline) {
    return write_all(bytes, {}, deadline);
}

result<done> stream_connection::write_all(std::span<const std::uint8_t> head,
                                          std::span<const std::uint8_t> tail,
                                          sim_clock::time_point deadline) {
    if (fd_ < 0) return result<done>::failure("the link is not open");
    // sent counts over head and tail as if they were one block, and a short write simply resumes
    // from there.
    const std::size_t total = head.size() + tail.size();
    std::size_t sent = 0;
    while (sent < total) {
        // What is still to go: the rest of the head, then the tail.
        iovec parts[2];
        int count = 0;
        if (sent < head.size())
            parts[count++] = {const_cast<std::uint8_t*>(head.data()) + sent, head.size() - sent};
        // With a head of 4 bytes, a tail of 256 and 100 sent, the head is left out and tail_from
        // is 96, leaving 160 bytes to go.
        const std::size_t tail_from = sent > head.size() ? sent - head.size() : 0;
        if (tail_from < tail.size())
            parts[count++] = {const_cast<std::uint8_t*>(tail.data()) + tail_from,
                              tail.size() - tail_from};
        ssize_t n = 0;
        if (socket_) {
            msghdr message{};
            message.msg_iov = parts;
            message.msg_iovlen = static_cast<std::size_t>(count);
            // MSG_NOSIGNAL turns a write to a closed socket into EPIPE; otherwise SIGPIPE would by
            // default end the process. writev has no such flag, and sendmsg works on sockets only,
            // hence the two branches.
            n = sendmsg(fd_, &message, MSG_NOSIGNAL);
        } else {
            n = writev(fd_, parts, count);
        }
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
            continue;
        }
        if (n < 0 && errno == EINTR) continue;
        // The deadline is looked at only here, when the stream takes no more for now. After a
        // timeout part of the data may already have gone out.
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            auto ready = wait_for(POLLOUT, deadline);
            if (!ready.ok()) return pass_error<done>(ready);
            if (!ready.value) return result<done>::failure(timed_out_error);
            continue;
        }
        if (n < 0 && (errno == EPIPE || errno == ECONNRESET)) {
            eof_ = true;
            return result<done>::failure("the server closed the link");
        }
        return result<done>::failure(std::string("sending to the server failed: ") +
                                     (n < 0 ? std::strerror(errno) : "nothing written"));
    }
    return result<done>::success({});
}

// Call it only with the buffer used up: the new bytes go in from the start, over whatever was
// there.
result<done> stream_connection::fill(sim_clock::time_point deadline) {
    // A reply is read right after its request went out. A server close by
    // answers within microseconds, sooner than a sleep in poll and its
    // wake-up take, so the connection first looks for it a short while, as
    // the Dragon's own driver polls its handshake line; then it waits.
    const auto look_until = sim_clock::now() + reply_look;
    bool looking = true;
    for (;;) {
        if (looking) {
            // When the time is up this turns false, but the read below still runs once more before
            // the first wait. So bytes that have already arrived are returned even if the deadline
            // has passed.
            looking = sim_clock::now() < look_until && sim_clock::now() < deadline;
        } else {
            auto ready = wait_for(POLLIN, deadline);
            if (!ready.ok()) return pass_error<done>(ready);
            if (!ready.value) return result<done>::failure(timed_out_error);
        }
        // Asks for a whole buffer, so later small reads are served from memory without a system
        // call.
        const ssize_t n = read(fd_, buffer_.data(), buffer_.size());
        if (n > 0) {
            begin_ = 0;
            end_ = static_cast<std::size_t>(n);
            return result<done>::success({});
        }
        if (n == 0) {
            eof_ = true;
            return result<done>::failure("the server closed the link");
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) {
            // While looking, the processor goes to whoever is ready to run:
            // on a machine with one processor that is the server itself.
            if (looking) std::this_thread::yield();
            continue;
        }
        // A reset socket, or a pty whose other side has gone, is a closed link.
        if (errno == ECONNRESET || (!socket_ && errno == EIO)) {
            eof_ = true;
            return result<done>::failure("the server closed the link");
        }
        return result<done>::failure(std::string("reading from the server failed: ") +
                                     std::strerror(errno));
    }
}

result<bool> stream_connection::wait_readable(sim_clock::time_point deadline) {
    if (fd_ < 0) return result<bool>::failure("the link is not open");
    // At end of file the answer is true as well, so that the caller goes on to read and gets the
    // closed link as an error instead of waiting for the deadline.
    if (begin_ != end_ || eof_) return result<bool>::success(true);
    return wait_for(POLLIN, deadline);
}

// On failure, out may be partly filled, and the bytes copied so far have already left the buffer.
// An empty out succeeds at once on an open link.
result<done> stream_connection::read_exact(std::span<std::uint8_t> out,
                                           sim_clock::time_point deadline) {
    if (fd_ < 0) return result<done>::failure("the link is not open");
    std::size_t got = 0;
    while (got < out.size()) {
        if (begin_ == end_) {
            auto f = fill(deadline);
            if (!f.ok()) return f;
        }
        // Takes the smaller of what is there and what is missing: with 10 bytes buffered and 256
        // wanted it copies 10, refills, and then copies up to 246. Any surplus stays for the next
        // call.
        const std::size_t n = std::min(end_ - begin_, out.size() - got);
        std::memcpy(out.data() + got, buffer_.data() + begin_, n);
        begin_ += n;
        got += n;
    }
    return result<done>::success({});
}

} // namespace mk::sim
