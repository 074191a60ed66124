// Lines for standard error that have to wait: while the terminal front-end
// draws on the terminal standard error writes to, a line written there would
// land in the middle of the screen. They are written, in order, when this
// object goes; its owner keeps it past the front-end, so that is after the
// terminal has been given back, where the lines stay to be read.
#pragma once

#include <string>
#include <vector>

namespace mk {

class held_notices {
  public:
    held_notices() = default;
    ~held_notices();
    held_notices(const held_notices&) = delete;
    held_notices& operator=(const held_notices&) = delete;

    // Keeps a whole line (without its newline) for later.
    void hold(std::string line);

  private:
    std::vector<std::string> lines_;
};

} // namespace mk
