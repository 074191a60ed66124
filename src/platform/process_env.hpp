// What the program learns of the process it runs in: whether standard output
// is a terminal (and whether the process has that terminal's foreground),
// the directory it was started in, and environment variables.
#pragma once

#include <optional>
#include <string>

namespace mk {

bool stdout_is_terminal();
// True when standard output is a terminal whose foreground process group is
// not ours (a background job): drawing on it would stop the process.
bool stdout_terminal_in_background();
// The working directory as it is now (call it before anything changes it);
// empty if it cannot be told.
std::string working_directory();
std::optional<std::string> environment_value(const char* name);
// This process's id, for the notice that tells the user how to stop it.
long process_id();

} // namespace mk
