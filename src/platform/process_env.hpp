// What the program learns of the process it runs in: whether standard output
// is a terminal, and environment variables.
#pragma once

#include <optional>
#include <string>

namespace mk {

bool stdout_is_terminal();
std::optional<std::string> environment_value(const char* name);

} // namespace mk
