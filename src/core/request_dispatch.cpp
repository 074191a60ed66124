/*
 * Maps a request code to at most one synchronous call on its owner, so the packet's view need only
 * last until dispatch returns.
 */
#include "core/request_dispatch.hpp"

namespace mk {

void request_dispatch::dispatch(std::uint8_t command, packet_view packet) {
    request_handler* h = nullptr;
    switch (owner_of(command)) {
    case request_owner::hdisk:
        h = handlers_.hdisk;
        break;
    case request_owner::misc:
        h = handlers_.misc;
        break;
    case request_owner::video:
        h = handlers_.video;
        break;
    case request_owner::file:
        h = handlers_.file;
        break;
    case request_owner::none:
        break;
    }
    // Code 40 has owner none, so h is still null here, just as for an unset handler.
    if (h) h->handle(command, packet);
}

} // namespace mk
