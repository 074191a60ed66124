// Runs a command line with "/bin/sh -c" and waits for it, keeping the program
// live: the child's standard output and error arrive through one pipe and go
// to the sink as they come, in slices of about 20 ms between which the event
// pump runs. The child gets /dev/null as input, an empty signal mask and
// default signal dispositions, and its own process group (a Ctrl-C at the
// terminal belongs to the server). When the program is asked to stop, the
// child's group gets SIGTERM, then SIGKILL after about a second, and run
// returns -1. The working directory is the process's (which follows the
// current DOS directory).
#pragma once

#include "platform/event_pump.hpp"
#include "platform/host/command_runner.hpp"

namespace mk {

class posix_command_runner final : public command_runner {
  public:
    static constexpr int slice_ms = 20;
    static constexpr int kill_grace_ms = 1000;

    explicit posix_command_runner(event_pump& pump) : pump_(pump) {}

    // The exit status (128 + signal number for a child ended by a signal),
    // or -1 if the shell could not be started or the program is stopping.
    int run(const std::string& command_line, const output_sink& output) override;

  private:
    event_pump& pump_;
};

} // namespace mk
