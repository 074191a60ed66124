// Where the virtual Dragon plugs in: the text form of a stream endpoint, as
// the server's own link specs write it, parsed into its parts.
//
//   tcp:HOST:PORT, tcp:PORT, HOST:PORT, PORT   TCP (HOST defaults to 127.0.0.1;
//                                              an IPv6 host goes in brackets)
//   unix:PATH                                  Unix-domain stream socket
//   tty:DEVICE[:BAUD]                          serial device or pty (raw mode)
//   /PATH or ./PATH                            a socket or a tty, whichever the
//                                              path turns out to be on connect
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "dragon_sim/sim_result.hpp"

namespace mk::sim {

enum class endpoint_kind { tcp, unix_socket, tty, any_path };

struct endpoint_spec {
    endpoint_kind kind = endpoint_kind::tcp;
    std::string host = "127.0.0.1"; // tcp only
    std::uint16_t port = 0;         // tcp only
    std::string path;               // unix_socket, tty, any_path
    std::uint32_t baud = 0;         // tty; 0 leaves the device's speed as it is
};

inline constexpr const char* default_link = "tcp:127.0.0.1:6809";

result<endpoint_spec> parse_endpoint(std::string_view text);

// The endpoint written back in its canonical text form.
std::string describe(const endpoint_spec& spec);

} // namespace mk::sim
