/*
 * Stateless wrappers over POSIX and C library calls that turn failures into plain values such as
 * false, an empty string or nullopt.
 */
#include "platform/process_env.hpp"

#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace mk {

bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

bool stdout_terminal_in_background() {
    if (!stdout_is_terminal()) return false;
    const pid_t foreground = tcgetpgrp(STDOUT_FILENO);
    // A failed tcgetpgrp gives -1, which counts as not in the background.
    return foreground >= 0 && foreground != getpgrp();
}

std::string working_directory() {
    std::vector<char> buf(4096);
    while (getcwd(buf.data(), buf.size()) == nullptr) {
        // ERANGE means the path did not fit, so the buffer doubles from 4096 bytes up to 1 MiB.
        if (errno != ERANGE || buf.size() >= (1u << 20)) return {};
        buf.resize(buf.size() * 2);
    }
    return buf.data();
}

std::optional<std::string> environment_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

long process_id() {
    return static_cast<long>(getpid());
}

} // namespace mk
