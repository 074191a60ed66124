// Opens the link a --link=SPEC names:
//
//   lpt:/dev/parportN     printer-port driver over Linux ppdev
//   io:  io:raw           the program's own driver over direct port I/O at base_addr
//   io:devport            the same through /dev/port
//   sim:ENDPOINT          the program's own driver over a simulated cable whose
//                         Dragon end is the stream ENDPOINT (one of the below)
//   tcp-listen:[ADDR:]PORT, tcp:HOST:PORT, unix-listen:PATH, unix:PATH,
//   tty:DEVICE[:BAUD], pty
//                         a byte-stream link, no register handshake
//
// base_addr must be the address SET_PORT_BASE will be given (the
// configuration's base_addr): the ppdev and sim back-ends answer there. The
// link owns whatever it was opened over. Nothing is sent on the link here;
// SET_PORT_BASE opens it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "link/link_driver_kind.hpp"
#include "link/link_port.hpp"
#include "platform/event_pump.hpp"
#include "platform/host/clock_source.hpp"

namespace mk {

struct link_open_result {
    std::unique_ptr<link_port> link;
    std::string error;  // one line naming the problem and what to do, when link is null
    std::string notice; // for the user, e.g. "listening on 127.0.0.1:6809"
};

// clock: where a stream link times a Dragon that stops taking its reply.
link_open_result open_link(const std::string& spec, link_driver_kind default_driver,
                           std::uint16_t base_addr, event_pump& pump,
                           const clock_source& clock = system_clocks());

} // namespace mk
