// The framing bytes of the link protocol, written once for the server and
// dragon-sim alike.
//
//   Dragon to PC:  text bytes, in which 0xAA 0xFF 0xFF announces a packet:
//                  escape (3), code (1), param_count (1), parameters
//                  (param_count), then any data its request defines
//   PC to Dragon:  replies only: the reply header 0xAA 0xFF 0xFF, then the
//                  bytes the request defines (no length field)
//
// The three bytes can never be text; a lone 0xAA, or 0xAA 0xFF, is text
// once the next byte shows that no escape follows. Nothing is doubled or
// escaped inside a packet: its bytes are taken by count.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace mk::protocol {

// The first byte of the escape, and the byte that follows it twice.
inline constexpr std::uint8_t escape_lead = 0xAA;
inline constexpr std::uint8_t escape_follow = 0xFF;
// The escape that starts every packet, and the same bytes as the header of
// every reply.
inline constexpr std::array<std::uint8_t, 3> escape = {escape_lead, escape_follow, escape_follow};
inline constexpr std::array<std::uint8_t, 3> reply_header = escape;
// Escape, code and count: the bytes in front of a packet's parameters.
inline constexpr std::size_t packet_header_size = escape.size() + 2;
// The most parameter bytes one packet carries (param_count is one byte).
inline constexpr std::size_t max_params = 255;

} // namespace mk::protocol
