// One end of a byte-stream connection to a Dragon. The endpoints, by spec
// (stream_endpoint::choices(), read by --link, its help and sim:):
//
//   tcp-listen:[ADDR:]PORT   listen (127.0.0.1 unless ADDR is given), one Dragon at a time
//   tcp:HOST:PORT            connect; a lost peer is reconnected about once a second
//   unix-listen:PATH         listen on a unix socket (a stale socket file is replaced,
//                            the file is removed again on close)
//   unix:PATH                connect to a unix socket, reconnecting like tcp:
//   tty:DEVICE[:BAUD]        a serial device in raw mode (default 115200 baud)
//   pty                      a new pseudo-terminal; name() is the slave's path
//
// Sockets are socket_endpoint, serial devices tty_endpoint, the
// pseudo-terminal pty_endpoint; the stream link and the simulated cable see
// only this interface.
//
// Nothing here ever waits except wait_io(): accepting, reconnecting, reading
// and writing are all non-blocking, so callers decide how long to wait and
// keep the program live meanwhile. Writes never raise SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "link/link_spec.hpp"

namespace mk {

class stream_endpoint {
  public:
    struct open_result {
        std::unique_ptr<stream_endpoint> endpoint;
        std::string error;  // one line naming the problem, when endpoint is null
        std::string notice; // e.g. "listening on 127.0.0.1:6809"
    };

    // One kind of endpoint: its spec word, the usage the help shows, how it
    // takes its argument, what it does (a phrase after "--link=NAME"), and
    // how it opens from the argument.
    struct choice {
        std::string_view name;
        std::string_view usage;
        spec_argument argument;
        std::string_view summary;
        open_result (*open)(std::string_view argument);
    };

    // Every kind of endpoint, in the order the help lists them.
    static std::span<const choice> choices();
    // Whether spec names one of the endpoints, written as it takes its argument.
    static bool is_endpoint_spec(std::string_view spec);
    static open_result open(std::string_view spec);
    // Takes over an already connected socket or terminal descriptor (tests,
    // or a Dragon handed in by a parent process). It is never reconnected.
    static std::unique_ptr<stream_endpoint> adopt(int fd);

    virtual ~stream_endpoint() = default;
    stream_endpoint(const stream_endpoint&) = delete;
    stream_endpoint& operator=(const stream_endpoint&) = delete;

    virtual bool connected() const = 0;
    // The connection while connected; else the listening socket, or a
    // connection attempt in progress; -1 if there is nothing to wait on.
    virtual int wait_fd() const = 0;
    // Accepts a waiting Dragon (listening) or retries the connection (client,
    // at most once per retry interval). Never waits. Returns connected().
    virtual bool ensure_connected() = 0;
    // What has arrived, up to size bytes: the count, 0 if nothing is there
    // (or nothing is connected), -1 if the peer has just gone away (the
    // connection is then closed).
    virtual long read_some(std::uint8_t* buf, std::size_t size) = 0;
    // Sends what the connection takes now: the count (possibly 0), or -1 if
    // the peer is gone (the connection is then closed) or nothing is connected.
    virtual long write_some(const std::uint8_t* buf, std::size_t size) = 0;
    // True if a connected socket's peer has hung up (or the connection has
    // failed), seen without reading: the bytes it sent before are still
    // there. Terminals have no peer to lose: false.
    virtual bool peer_hung_up() const = 0;
    // Waits up to timeout_ms until the connection is readable (or writable),
    // a Dragon connects, or a connection attempt completes.
    virtual void wait_io(bool for_write, int timeout_ms) const = 0;
    // Closes the connection; a listening endpoint then waits for the next
    // Dragon, a client one reconnects later. Terminals stay open.
    virtual void drop_connection() = 0;

    // The pty slave's path, the socket path, "ADDR:PORT", or "fd N".
    const std::string& name() const { return name_; }
    // The port a tcp-listen endpoint is bound to (useful with port 0); 0 for
    // every other endpoint.
    virtual int bound_port() const { return 0; }
    // How often a client endpoint retries a lost connection; endpoints that
    // never reconnect ignore it.
    virtual void set_retry_interval(std::chrono::milliseconds) {}

  protected:
    explicit stream_endpoint(std::string name) : name_(std::move(name)) {}

  private:
    std::string name_;
};

} // namespace mk
