// Chooses the service for a request code, in this order:
//   23, 24                          virtual hard disks
//   21, 33                          system services (command line, clock)
//   0-7, 22, 29, 30, 48-255         graphics and video control
//   8-20, 25-28, 31, 32             file service
//   34-47                           nobody: the packet is dropped, no reply
// A service that is not present (nullptr) drops its packets the same way:
// the parameters have been read, so the stream stays in step.
#pragma once

#include <cstdint>

#include "core/request_handler.hpp"

namespace mk {

enum class request_owner { hdisk, misc, video, file, none };

class request_dispatch {
  public:
    struct handlers {
        request_handler* hdisk = nullptr;
        request_handler* misc = nullptr;
        request_handler* video = nullptr;
        request_handler* file = nullptr;
    };

    explicit request_dispatch(handlers h) : handlers_(h) {}

    static request_owner owner_of(std::uint8_t command);
    void dispatch(std::uint8_t command, std::uint8_t* packet, std::uint8_t param_count);
    void set_file_handler(request_handler* file) { handlers_.file = file; }

  private:
    handlers handlers_;
};

} // namespace mk
