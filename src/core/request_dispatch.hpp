// Chooses the service for a request code by the owner column of the request
// table (core/request_codes.hpp): the virtual hard disks, the system services
// (command line, clock), graphics and video control, or the file service.
// Codes that nobody owns (34-47) are dropped without a reply, and so are the
// packets of a service that is not present (nullptr): the parameters have
// been read, so the stream stays in step.
#pragma once

#include <cstdint>

#include "core/packet_view.hpp"
#include "core/request_handler.hpp"
#include "core/request_layouts.hpp"

namespace mk {

class request_dispatch {
  public:
    struct handlers {
        request_handler* hdisk = nullptr;
        request_handler* misc = nullptr;
        request_handler* video = nullptr;
        request_handler* file = nullptr;
    };

    explicit request_dispatch(handlers h) : handlers_(h) {}

    static request_owner owner_of(std::uint8_t command) { return request_info_of(command).owner; }
    void dispatch(std::uint8_t command, packet_view packet);

  private:
    handlers handlers_;
};

} // namespace mk
