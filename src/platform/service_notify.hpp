// Tells the service manager how the server is doing, when one started it
// (systemd with Type=notify sets NOTIFY_SOCKET): ready once the disks are
// open and the link is served, stopping when the shut-down begins. Outside
// a service each call does nothing.
#pragma once

#include <string>

namespace mk {

class service_notify {
  public:
    // status: one line that `systemctl status` shows beside the unit.
    void ready(const std::string& status) const;
    void stopping() const;
};

} // namespace mk
