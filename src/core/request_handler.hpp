// A service that the dispatcher hands request packets to. The handler reads
// any further data of its request from the link and writes its reply (if its
// request has one) before it returns. packet holds param_count defined bytes
// of a 256-byte buffer; the rest is whatever an earlier packet left there.
#pragma once

#include <cstdint>

namespace mk {

class request_handler {
  public:
    virtual ~request_handler() = default;
    virtual void handle(std::uint8_t command, std::uint8_t* packet, std::uint8_t param_count) = 0;
};

} // namespace mk
