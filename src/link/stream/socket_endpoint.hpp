// A stream endpoint over a socket, in one of three roles:
//
//   listening   tcp-listen:[ADDR:]PORT, unix-listen:PATH: accepts one Dragon
//               at a time; after it leaves, the next one
//   client      tcp:HOST:PORT, unix:PATH: connected at open; a lost
//               connection is retried, without waiting, once per retry interval
//   adopted     a connected socket handed in; never reconnected
//
// A listening unix socket replaces a stale socket file (one no server answers
// on) and removes its file on close, if the file is still the one it made.
// TCP connections send without delay (TCP_NODELAY): replies are written whole.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "link/stream/stream_endpoint.hpp"

namespace mk {

class socket_endpoint final : public stream_endpoint {
  public:
    static open_result open_tcp_listen(std::string_view argument);
    static open_result open_tcp_connect(std::string_view argument);
    static open_result open_unix_listen(std::string_view path);
    static open_result open_unix_connect(std::string_view path);
    static std::unique_ptr<socket_endpoint> adopt(int fd);

    ~socket_endpoint() override;

    bool connected() const override { return conn_fd_ >= 0; }
    int wait_fd() const override;
    bool ensure_connected() override;
    long read_some(std::uint8_t* buf, std::size_t size) override;
    long write_some(const std::uint8_t* buf, std::size_t size) override;
    bool peer_hung_up() const override;
    void wait_io(bool for_write, int timeout_ms) const override;
    void drop_connection() override;
    int bound_port() const override { return bound_port_; }
    void set_retry_interval(std::chrono::milliseconds interval) override {
        retry_interval_ = interval;
    }

  private:
    socket_endpoint(std::string name, bool tcp) : stream_endpoint(std::move(name)), tcp_(tcp) {}

    bool is_client() const { return !peer_addr_.empty(); }
    void accept_waiting();
    void try_reconnect();
    void take_connection(int fd);

    bool tcp_ = false; // connections get TCP_NODELAY
    int listen_fd_ = -1;
    int conn_fd_ = -1;
    int pending_fd_ = -1; // a non-blocking connect in progress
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
};

} // namespace mk
