// The Dragon's end of the cable: one open byte stream (TCP, Unix socket or
// tty) with buffered reads and writes that always give up at a deadline, so
// a broken or silent server can never hang the simulator.
//
// This is the only module of the simulator that talks to the operating system.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "dragon_sim/endpoint.hpp"
#include "dragon_sim/sim_result.hpp"

namespace mk::sim {

using sim_clock = std::chrono::steady_clock;

// The error text of a read or write that reached its deadline.
inline constexpr const char* timed_out_error = "timed out";

class stream_connection {
  public:
    // How long a read looks for a reply before it sleeps in poll.
    static constexpr std::chrono::microseconds reply_look{100};

    stream_connection() = default;
    // Adopts an already connected descriptor (a socketpair end in tests).
    stream_connection(int fd, bool is_socket);
    ~stream_connection();
    stream_connection(stream_connection&& other) noexcept;
    stream_connection& operator=(stream_connection&& other) noexcept;
    stream_connection(const stream_connection&) = delete;
    stream_connection& operator=(const stream_connection&) = delete;

    // Connects, retrying for up to retry_for while the endpoint refuses or
    // does not exist yet (the server may still be starting).
    static result<stream_connection> connect(const endpoint_spec& spec,
                                             std::chrono::milliseconds retry_for);

    bool is_open() const { return fd_ >= 0; }
    // True once the other end has closed the stream (a read saw end of file).
    bool closed_by_peer() const { return eof_; }
    void close();

    // Writes every byte, or fails at the deadline or on a broken stream.
    result<done> write_all(std::span<const std::uint8_t> bytes, sim_clock::time_point deadline);
    // The same for head followed by tail, gathered by the system call
    // itself: a large tail (a data block) is not copied to join its head.
    result<done> write_all(std::span<const std::uint8_t> head, std::span<const std::uint8_t> tail,
                           sim_clock::time_point deadline);
    // Reads exactly out.size() bytes, or fails at the deadline, at end of file
    // or on an error. Reads are buffered: one system call fetches as much as
    // the stream has, whatever the caller asked for.
    result<done> read_exact(std::span<std::uint8_t> out, sim_clock::time_point deadline);
    // Waits until a byte can be read (or end of file seen); false at the deadline.
    result<bool> wait_readable(sim_clock::time_point deadline);
    // Bytes already received and not yet read.
    std::size_t buffered() const { return end_ - begin_; }

  private:
    // Waits until the descriptor is ready for events; false at the deadline.
    result<bool> wait_for(short events, sim_clock::time_point deadline);
    result<done> fill(sim_clock::time_point deadline);

    static constexpr std::size_t buffer_size = 64 * 1024;

    int fd_ = -1;
    bool socket_ = false;
    bool eof_ = false;
    std::vector<std::uint8_t> buffer_ = std::vector<std::uint8_t>(buffer_size);
    std::size_t begin_ = 0;
    std::size_t end_ = 0;
};

} // namespace mk::sim
