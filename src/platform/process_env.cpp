#include "platform/process_env.hpp"

#include <cstdlib>
#include <unistd.h>

namespace mk {

bool stdout_is_terminal() {
    return isatty(STDOUT_FILENO) == 1;
}

std::optional<std::string> environment_value(const char* name) {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
}

} // namespace mk
