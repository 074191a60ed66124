// A stream endpoint over a new pseudo-terminal (pty): the program keeps the
// master, a Dragon program opens the slave, whose path is name() and is told
// to the user. Both ends are raw.
//
// The slave stays open here too, so the master never sees a hang-up while no
// Dragon program has the slave open: Dragon programs may come and go.
#pragma once

#include "link/stream/tty_endpoint.hpp"

namespace mk {

class pty_endpoint final : public tty_endpoint {
  public:
    static open_result open();

    ~pty_endpoint() override;

  private:
    pty_endpoint(int master_fd, int slave_fd, std::string slave_name)
        : tty_endpoint(master_fd, std::move(slave_name)), slave_fd_(slave_fd) {}

    int slave_fd_ = -1;
};

} // namespace mk
