/*
 * Passes newline-separated state assignments to the service manager through sd_notify, whose
 * result is ignored.
 */
#include "platform/service_notify.hpp"

#include <systemd/sd-daemon.h>

namespace mk {

void service_notify::ready(const std::string& status) const {
    const std::string message = "READY=1\nSTATUS=" + status;
    sd_notify(0, message.c_str());
}

void service_notify::stopping() const {
    sd_notify(0, "STOPPING=1");
}

} // namespace mk
