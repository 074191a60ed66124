// What opening a port_io back-end gives: the back-end, or one line saying
// what went wrong and what to do; and an optional note for the user.
#pragma once

#include <memory>
#include <string>

#include "link/port_io/port_io.hpp"

namespace mk {

struct port_io_open_result {
    std::unique_ptr<port_io> io;
    std::string error;
    std::string notice;
};

} // namespace mk
