// The entry point shared by mikorda-lpt and mikorda-pio: parses the command
// line, builds the system, runs it and returns the exit status.
#pragma once

#include "app/command_line.hpp"

namespace mk {

int server_main(program_kind kind, int argc, char** argv);

} // namespace mk
