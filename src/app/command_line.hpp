// The command line of both programs:
//   mikorda-lpt [--link=SPEC] [--ui=terminal|window|headless]
//               [--graphics=auto|sixel|kitty|symbols] [--drive X:DIR]...
//               [--com N:DEVICE]... [--no-commands] [--no-banner]
//               [--trace=FILE] [--version] [--help]
// A mistake is reported as one line naming the problem and exit status 2.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/frontend/frontend_choices.hpp"
#include "platform/frontend/terminal/graphics_choice.hpp"

namespace mk {

enum class program_kind { lpt, pio };
using ui_kind = frontend_kind;

struct command_line {
    std::string link;          // empty: the program's default
    std::optional<ui_kind> ui; // unset: terminal when stdout is a terminal
    graphics_mode graphics = graphics_mode::auto_detect; // pictures in the terminal
    std::map<char, std::string> drives;                  // upper-case letter -> host directory
    std::map<int, std::string> coms;                     // COM number 1-4 -> device
    bool no_commands = false;
    bool no_banner = false;
    std::string trace_file;
};

struct parse_outcome {
    std::optional<command_line> options; // set when the program should run
    int exit_status = 0;                 // otherwise: exit with this
    std::string out;                     // text for stdout (help, version)
    std::string error;                   // one line for stderr
};

const char* program_name(program_kind kind);
const char* default_link(program_kind kind);
parse_outcome parse_command_line(program_kind kind, int argc, const char* const* argv);

} // namespace mk
