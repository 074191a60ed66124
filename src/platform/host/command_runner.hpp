// Runs one command line through the host's command interpreter and waits for
// it, handing its output (standard output and error together) to a sink as
// it comes and keeping the program live meanwhile.
#pragma once

#include <cstdint>
#include <functional>
#include <span>
#include <string>

namespace mk {

class event_pump;

class command_runner {
  public:
    using output_sink = std::function<void(std::span<const std::uint8_t>)>;
    virtual ~command_runner() = default;
    // Returns the command's exit status, or -1 if it could not be started or
    // was stopped because the program is ending.
    virtual int run(const std::string& command_line, const output_sink& output) = 0;
};

} // namespace mk
