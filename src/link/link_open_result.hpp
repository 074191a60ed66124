// What opening a link gives: the link, or one line saying what went wrong and
// what to do; and an optional notice for the user.
#pragma once

#include <memory>
#include <string>

#include "link/link_port.hpp"

namespace mk {

struct link_open_result {
    std::unique_ptr<link_port> link;
    std::string error;  // one line naming the problem and what to do, when link is null
    std::string notice; // for the user, e.g. "listening on 127.0.0.1:6809"
};

} // namespace mk
