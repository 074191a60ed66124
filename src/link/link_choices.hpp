// The kinds of link --link=SPEC can name, one row each: the spec's word, the
// usage the help shows, how it takes its argument (link_spec.hpp), what it
// does, and how it opens. The command line's help lists the usages, and
// open_link (link_factory.hpp) opens the row a spec names:
//
//   lpt:/dev/parportN      the printer-port driver over Linux ppdev
//   io:[raw|devport]       the program's own driver over direct port I/O at
//                          base_addr (ioperm), or through /dev/port
//   sim:ENDPOINT           the program's own driver over a simulated cable
//                          whose Dragon end is the stream ENDPOINT
//   then every stream endpoint (stream_endpoint::choices()): a byte-stream
//   link, no register handshake
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "link/link_driver_kind.hpp"
#include "link/link_open_result.hpp"
#include "link/link_spec.hpp"
#include "platform/event_pump.hpp"
#include "platform/host/clock_source.hpp"

namespace mk {

// What a row opens from: the spec, its argument, and what the link needs.
struct link_request {
    std::string_view spec;
    std::string_view argument; // after "name:", empty for the word alone
    link_driver_kind default_driver;
    std::uint16_t base_addr;
    event_pump& pump;
    const clock_source& clock;
};

struct link_choice {
    std::string_view name;
    std::string_view usage;
    spec_argument argument;
    std::string_view summary; // a phrase after "--link=NAME"
    link_open_result (*open)(const link_request& request);
};

// Every kind of link, in the order the help lists them.
std::span<const link_choice> link_choices();
// The usages as one list, last_separator before the last: ", " for the help,
// " or " for an error line.
std::string link_usages(std::string_view last_separator);

} // namespace mk
