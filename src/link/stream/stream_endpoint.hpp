// One end of a byte-stream connection to a Dragon, by link spec:
//
//   tcp-listen:[ADDR:]PORT   listen (127.0.0.1 unless ADDR is given), one Dragon at a time
//   tcp:HOST:PORT            connect; a lost peer is reconnected about once a second
//   unix-listen:PATH         listen on a unix socket (a stale socket file is replaced,
//                            the file is removed again on close)
//   unix:PATH                connect to a unix socket, reconnecting like tcp:
//   tty:DEVICE[:BAUD]        a serial device in raw mode (default 115200 baud)
//   pty                      a new pseudo-terminal; name() is the slave's path
//
// Nothing here ever waits except wait_io(): accepting, reconnecting, reading
// and writing are all non-blocking, so callers decide how long to wait and
// keep the program live meanwhile. Writes never raise SIGPIPE.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mk {

class stream_endpoint {
  public:
    enum class kind { tcp_listen, tcp_connect, unix_listen, unix_connect, tty, pty, adopted };

    struct open_result {
        std::unique_ptr<stream_endpoint> endpoint;
        std::string error;  // one line naming the problem, when endpoint is null
        std::string notice; // e.g. "listening on 127.0.0.1:6809"
    };

    // Whether spec names one of the endpoints above (by its prefix).
    static bool is_endpoint_spec(std::string_view spec);
    static open_result open(std::string_view spec);
    // Takes over an already connected socket or terminal descriptor (tests,
    // or a Dragon handed in by a parent process). It is never reconnected.
    static std::unique_ptr<stream_endpoint> adopt(int fd);

    ~stream_endpoint();
    stream_endpoint(const stream_endpoint&) = delete;
    stream_endpoint& operator=(const stream_endpoint&) = delete;

    kind endpoint_kind() const { return kind_; }
    bool connected() const { return conn_fd_ >= 0; }
    // The connection while connected; else the listening socket, or a
    // connection attempt in progress; -1 if there is nothing to wait on.
    int wait_fd() const;
    // Accepts a waiting Dragon (listening) or retries the connection (client,
    // at most once per retry interval). Never waits. Returns connected().
    bool ensure_connected();
    // What has arrived, up to size bytes: the count, 0 if nothing is there
    // (or nothing is connected), -1 if the peer has just gone away (the
    // connection is then closed).
    long read_some(std::uint8_t* buf, std::size_t size);
    // Sends what the connection takes now: the count (possibly 0), or -1 if
    // the peer is gone (the connection is then closed) or nothing is connected.
    long write_some(const std::uint8_t* buf, std::size_t size);
    // True if a connected socket's peer has hung up (or the connection has
    // failed), seen without reading: the bytes it sent before are still
    // there. Terminals have no peer to lose: false.
    bool peer_hung_up() const;
    // Waits up to timeout_ms until the connection is readable (or writable),
    // a Dragon connects, or a connection attempt completes.
    void wait_io(bool for_write, int timeout_ms) const;
    // Closes the connection; a listening endpoint then waits for the next
    // Dragon, a client one reconnects later. Terminals stay open.
    void drop_connection();

    // The pty slave's path, the socket path, or "ADDR:PORT".
    const std::string& name() const { return name_; }
    // The port a tcp-listen endpoint is bound to (useful with port 0).
    int bound_port() const { return bound_port_; }
    void set_retry_interval(std::chrono::milliseconds interval) { retry_interval_ = interval; }

  private:
    explicit stream_endpoint(kind k) : kind_(k) {}

    bool is_socket() const { return kind_ != kind::tty && kind_ != kind::pty && !adopted_tty_; }
    bool is_client() const { return kind_ == kind::tcp_connect || kind_ == kind::unix_connect; }
    void accept_waiting();
    void try_reconnect();
    void take_connection(int fd);

    kind kind_ = kind::adopted;
    bool adopted_tty_ = false;
    int listen_fd_ = -1;
    int conn_fd_ = -1;
    int pending_fd_ = -1; // a non-blocking connect in progress
    int pty_slave_fd_ = -1;
    std::string name_;
    int bound_port_ = 0;
    // Client endpoints: the peer's address, kept for reconnecting.
    std::vector<std::uint8_t> peer_addr_;
    int peer_family_ = 0;
    // unix-listen: the socket file we created, removed on close if still ours.
    std::string unix_path_;
    std::uint64_t unix_dev_ = 0;
    std::uint64_t unix_ino_ = 0;
    std::chrono::milliseconds retry_interval_{1000};
    std::chrono::steady_clock::time_point last_attempt_{};

    static open_result open_tcp_listen(std::string_view rest);
    static open_result open_tcp_connect(std::string_view rest);
    static open_result open_unix_listen(std::string_view path);
    static open_result open_unix_connect(std::string_view path);
    static open_result open_tty(std::string_view rest);
    static open_result open_pty();
};

} // namespace mk
