// Opens the link a --link=SPEC names, by the row of link_choices() the spec
// is written for; a spec that names none gets one line saying what was
// expected.
//
// base_addr must be the address SET_PORT_BASE will be given (the
// configuration's base_addr): the ppdev and sim back-ends answer there. The
// link owns whatever it was opened over. Nothing is sent on the link here;
// SET_PORT_BASE opens it.
#pragma once

#include <cstdint>
#include <string>

#include "link/link_driver_kind.hpp"
#include "link/link_open_result.hpp"
#include "platform/event_pump.hpp"
#include "platform/host/clock_source.hpp"

namespace mk {

// clock: where a stream link times a Dragon that stops taking its reply.
link_open_result open_link(const std::string& spec, link_driver_kind default_driver,
                           std::uint16_t base_addr, event_pump& pump,
                           const clock_source& clock = system_clocks());

} // namespace mk
