// A service that the dispatcher hands request packets to. packet is exactly
// the parameter bytes that arrived with the request; the handler reads any
// further data of its request from the link and writes its reply (if its
// request has one) before it returns. What a packet too short for the
// request's fields does is each service's own decision.
#pragma once

#include <cstdint>

#include "core/packet_view.hpp"

namespace mk {

class request_handler {
  public:
    virtual ~request_handler() = default;
    virtual void handle(std::uint8_t command, packet_view packet) = 0;
};

} // namespace mk
